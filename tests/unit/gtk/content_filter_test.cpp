#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "shell/core/page_origin.hpp"
#include "shell/gtk/content_filter.hpp"
#include "temp_folder.hpp"

namespace {

using namespace qm;
using shell::page_origin;

// The rules block everything, then let the page origin through again: a rule added after the
// last one would be exempt from the block, so the exemption must stay last and exact.
TEST(page_origin_rules, block_everything_but_the_page_origin) {
    const auto rules = nlohmann::json::parse(gtk::page_origin_rules());
    ASSERT_TRUE(rules.is_array());
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0]["trigger"], nlohmann::json({{"url-filter", ".*"}}));
    EXPECT_EQ(rules[0]["action"], nlohmann::json({{"type", "block"}}));
    const std::string origin_filter = "^" + std::string(page_origin) + "/";
    EXPECT_EQ(rules[1]["trigger"],
              nlohmann::json({{"url-filter", origin_filter}, {"url-filter-is-case-sensitive", true}}));
    EXPECT_EQ(rules[1]["action"], nlohmann::json({{"type", "ignore-previous-rules"}}));
}

TEST(page_origin_rules, web_kit_compiles_them_and_the_folder_goes_with_the_compiler) {
    // The compiler works in the runtime folder first; a private one shows what it leaves.
    const qm::test::temp_folder runtime_folder;
    const std::string runtime = runtime_folder.path().string();
    // A crashed run's folder, whose lock nobody holds: the next run removes it.
    std::filesystem::create_directory(runtime_folder.path() / "quillmarquee-filter-ended");
    qm::test::write_bytes(runtime_folder.path() / "quillmarquee-filter-ended" / "ContentRuleList-page-origin", "x");
    const std::string saved = g_getenv("XDG_RUNTIME_DIR") ? g_getenv("XDG_RUNTIME_DIR") : "";
    g_setenv("XDG_RUNTIME_DIR", runtime.c_str(), TRUE);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    bool compiled = false;
    bool kept_while_running = false;
    std::string failure;
    {
        gtk::origin_filter_compiler compiler;
        compiler.start([&](qm::result<gtk::content_filter_ptr> filter) {
            compiled = filter.ok() && filter.value() != nullptr;
            kept_while_running = !std::filesystem::is_empty(runtime);
            if (!filter) failure = filter.error_message();
            g_main_loop_quit(loop);
        });
        g_main_loop_run(loop);
    }
    g_main_loop_unref(loop);
    EXPECT_TRUE(compiled) << failure;
    EXPECT_TRUE(kept_while_running);
    EXPECT_TRUE(std::filesystem::is_empty(runtime));
    if (saved.empty()) g_unsetenv("XDG_RUNTIME_DIR");
    else g_setenv("XDG_RUNTIME_DIR", saved.c_str(), TRUE);
}

} // namespace
