/*
 * Checks that shell::builder calls its service factories only once run is called, gives each
 * factory the backend's own ports, and builds services in the order they were added. It also
 * checks that their page scripts reach the backend in that order, after the channel's core script.
 * recording_backend records what was built and the start scripts when run is reached. named_plugin
 * declines every invocation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/context.hpp"
#include "idle_ports.hpp"
#include "shell/core/builder.hpp"

namespace {

using namespace qm;

// A platform that notes what the builder had done by the time the event loop would start.
class recording_backend final : public shell::backend {
public:
    // Holds a reference to the test's vector, which must outlive this backend.
    explicit recording_backend(const std::vector<std::string>& built) : m_built(built) {}
    // Takes a snapshot of what was built at this moment and of the channel's start scripts, then
    // returns 0 instead of entering an event loop.
    result<int> run(const shell::app_context&, shell::page_channel channel) override {
        built_before_run = m_built;
        scripts = channel.start_scripts;
        return 0;
    }
    void request_exit(int) override {}
    // Hands out its own idle dialogs and windows so the factories' ports can be checked by address
    // against these very objects.
    services::platform_ports ports() override { return {dialogs, windows, {}}; }

    app::testing::idle_dialogs dialogs;
    app::testing::idle_windows windows;
    std::vector<std::string> built_before_run;
    std::vector<std::string> scripts;

private:
    const std::vector<std::string>& m_built;
};

class named_plugin final : public channel::plugin {
public:
    explicit named_plugin(std::string name) : m_name(std::move(name)) {}
    [[nodiscard]] std::string_view name() const override { return m_name; }
    bool handle(channel::invocation&) override { return false; }

private:
    std::string m_name;
};

TEST(builder, builds_the_services_from_the_backends_ports_in_the_order_added) {
    std::vector<std::string> built;
    recording_backend platform(built);
    shell::builder builder;
    bool saw_the_backends_ports = true;
    for (std::string name : {"first", "second"}) {
        // name is captured by value so that each factory keeps its own label after the loop moves
        // on.
        builder.add_service([&, name](const services::platform_ports& ports) {
            saw_the_backends_ports =
                saw_the_backends_ports && &ports.dialogs == &platform.dialogs && &ports.windows == &platform.windows;
            built.push_back(name);
            return services::service{std::make_unique<named_plugin>(name), "/* " + name + " */"};
        });
    }
    // Nothing is built before the backend is there to give its ports.
    EXPECT_TRUE(built.empty());

    const result<int> status = builder.run(app::build_context(protocol::asset_table{}), platform);
    ASSERT_TRUE(status) << status.error_message();
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(platform.built_before_run, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(saw_the_backends_ports);
    // Their page scripts run in the same order, after the channel's core.
    const auto first = std::find(platform.scripts.begin(), platform.scripts.end(), "/* first */");
    const auto second = std::find(platform.scripts.begin(), platform.scripts.end(), "/* second */");
    ASSERT_NE(first, platform.scripts.end());
    ASSERT_NE(second, platform.scripts.end());
    // The first service script must not open the list, because the channel's core script comes
    // before it.
    EXPECT_NE(first, platform.scripts.begin());
    EXPECT_LT(first, second);
}

} // namespace
