/*
 * Drives app::run through startup_hooks that give an empty asset table, the real thread spawner
 * and context builder, and a backend that records the window count, start scripts and handler name
 * it is given, then returns a chosen outcome. The passing cases check the status and what reached
 * the backend, including the run's key in the first start script. Death tests swap one hook at a
 * time to fail the thread, the context build, the backend's run or its creation, and expect exit
 * code 101 with the fatal line.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/context.hpp"
#include "app/startup.hpp"
#include "embedded/scripts.hpp"
#include "idle_ports.hpp"

namespace {

using namespace qm;

// Stands in for the platform: records what it was handed and ends with a chosen outcome.
class fake_backend final : public shell::backend {
public:
    explicit fake_backend(result<int> outcome) : m_outcome(std::move(outcome)) {}
    // Copies what the run received into the static fields, so a case can read them after app::run
    // returns without holding the backend object.
    result<int> run(const shell::app_context& context, shell::page_channel channel) override {
        windows = context.config.app.windows.size();
        scripts = channel.start_scripts;
        handler = channel.message_handler_name;
        return m_outcome;
    }
    void request_exit(int) override {}
    // Hands back the idle dialog and window ports, which answer nothing, and a default-built third
    // member.
    services::platform_ports ports() override { return {m_dialogs, m_windows, {}}; }

    // Static so they outlive each backend; each run overwrites them, so a case reads them only
    // after its own run.
    static inline std::size_t windows = 0;
    static inline std::vector<std::string> scripts;
    static inline std::string handler;

private:
    result<int> m_outcome;
    app::testing::idle_dialogs m_dialogs;
    app::testing::idle_windows m_windows;
};

// The outcome is captured by value, and each make_backend call builds a new backend that ends its
// run with a copy of it.
app::startup_hooks hooks_with(result<int> outcome) {
    app::startup_hooks hooks;
    hooks.assets = [] { return protocol::asset_table{}; };
    hooks.spawn = app::config_thread::spawn;
    hooks.build = app::build_context;
    hooks.make_backend = [outcome] { return std::make_unique<fake_backend>(outcome); };
    return hooks;
}

TEST(startup, runs_the_shell_with_the_context_and_returns_its_status) {
    EXPECT_EQ(app::run(hooks_with(0)), 0);
    EXPECT_EQ(fake_backend::windows, 1u);
    EXPECT_EQ(fake_backend::handler, "quillmarquee");
    // The channel core comes first and carries this run's key instead of the placeholder.
    ASSERT_FALSE(fake_backend::scripts.empty());
    // No placeholder left in the first script, while the channel core's internals name is still
    // there, shows that the key was put in.
    EXPECT_EQ(fake_backend::scripts.front().find("@QUILLMARQUEE_INVOKE_KEY@"), std::string::npos);
    EXPECT_NE(fake_backend::scripts.front().find("__QUILLMARQUEE_INTERNALS__"), std::string::npos);
}

TEST(startup, start_scripts_run_in_the_order_of_the_embedded_list) {
    ASSERT_EQ(app::run(hooks_with(0)), 0);
    const auto listed = embedded::start_scripts();
    ASSERT_EQ(fake_backend::scripts.size(), listed.size());
    // The channel core differs from its file only where this run's key replaced the placeholder.
    const std::string_view channel = listed.front();
    const std::size_t key_at = channel.find("@QUILLMARQUEE_INVOKE_KEY@");
    ASSERT_NE(key_at, std::string_view::npos);
    // Only the text before the placeholder is compared: the key put in its place may differ in
    // length, so everything after it sits at another offset.
    EXPECT_EQ(std::string_view(fake_backend::scripts.front()).substr(0, key_at), channel.substr(0, key_at));
    for (std::size_t i = 1; i < listed.size(); ++i) EXPECT_EQ(fake_backend::scripts[i], listed[i]) << "script " << i;
}

TEST(startup_DeathTest, thread_that_cannot_be_created) {
    auto hooks = hooks_with(0);
    hooks.spawn = [](std::string, std::size_t, std::function<void()>) -> result<app::config_thread> {
        return error{"Resource temporarily unavailable (os error 11)"};
    };
    // Wrapping the call in std::exit makes the exit code 101 hold whether run returns that status
    // or ends the process itself.
    EXPECT_EXIT(std::exit(app::run(hooks)), testing::ExitedWithCode(101),
                "fatal error on thread 'main': unable to create thread with 8MiB stack: Resource temporarily "
                "unavailable \\(os error 11\\)");
}

TEST(startup_DeathTest, context_construction_that_fails) {
    auto hooks = hooks_with(0);
    bool shell_built = false;
    hooks.build = [](protocol::asset_table) -> shell::app_context { throw std::runtime_error("bad version"); };
    hooks.make_backend = [&shell_built] {
        shell_built = true;
        return std::make_unique<fake_backend>(0);
    };
    // The thread's own report comes first, then exactly one summary line; the shell is never built.
    EXPECT_EXIT(app::run(hooks), testing::ExitedWithCode(101),
                "fatal error on thread 'context construction': bad version\n"
                "\\[quillmarquee\\] the application context could not be constructed during creation\n$");
    EXPECT_FALSE(shell_built);
}

TEST(startup_DeathTest, shell_that_cannot_be_built) {
    auto hooks = hooks_with(error{"error while running application: cannot open the display"});
    EXPECT_EXIT(std::exit(app::run(hooks)), testing::ExitedWithCode(101),
                "fatal error on thread 'main': error while running application: cannot open the display");
}

TEST(startup_DeathTest, window_that_cannot_be_set_up) {
    auto hooks = hooks_with(error{"Failed to setup app: cannot create the web view data folder"});
    // EXPECT_EXIT searches the output for its pattern, so only the prefix up to the colon is
    // required and the detail after it is not checked.
    EXPECT_EXIT(std::exit(app::run(hooks)), testing::ExitedWithCode(101), "Failed to setup app: ");
}

TEST(startup_DeathTest, any_other_fatal_error_on_the_main_thread) {
    auto hooks = hooks_with(0);
    hooks.make_backend = []() -> std::unique_ptr<shell::backend> { throw std::logic_error("broken"); };
    // An exception that leaves the main thread unhandled reaches std::terminate, as in the program.
    EXPECT_EXIT([&]() noexcept { app::run(hooks); }(), testing::ExitedWithCode(101),
                "fatal error on thread 'main': broken");
}

} // namespace
