/*
 * Checks the access authority built from the compiled-in tables, and the gate that sits in front
 * of it. A parameterised table sends command, window and origin through decide, expecting either a
 * grant of a given size or an exact refusal text. Further tests cover resolve_access, lookup, the
 * kept manifests, the plugin-name splitter and needs_grant, all against one authority that every
 * test shares.
 */
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/acl/access_authority.hpp"
#include "shell/acl/gate.hpp"

namespace qm::acl {
namespace {

// Built on first use and kept for the whole test run, so every case reads the same authority.
const access_authority& authority() {
    static const std::unique_ptr<access_authority> built = build_access_authority();
    return *built;
}

// A local page and a remote page, which are the two origins the cases below compare.
const request_origin page = request_origin::local();
const request_origin remote_page = request_origin::remote("https://example.com/index.html");

struct gate_case {
    std::string name;
    std::string command;
    std::string window;
    request_origin origin;
    // Empty when the call passes; otherwise the exact answer.
    std::string refusal;
    // How many grant entries an admitted call should carry; a refused case ignores it.
    std::size_t entries = 0;
};

// Lets gtest show a failing case by its command and window rather than by raw bytes.
void PrintTo(const gate_case& c, std::ostream* out) {
    *out << c.command << " from window " << c.window;
}

class gate : public ::testing::TestWithParam<gate_case> {};

// An empty refusal means decide must succeed with exactly c.entries grant entries; otherwise it
// must fail with exactly that message.
TEST_P(gate, decides_as_the_table_says) {
    const gate_case& c = GetParam();
    const auto decided = decide(authority(), c.command, c.window, "main", c.origin);
    if (c.refusal.empty()) {
        ASSERT_TRUE(decided) << decided.error_message();
        EXPECT_EQ(decided->grant.size(), c.entries);
    } else {
        ASSERT_FALSE(decided);
        EXPECT_EQ(decided.error_message(), c.refusal);
    }
}

// Window labels must match exactly in case and length, and a remote page is refused even a granted
// command. Own commands pass locally with no entries, and "Plugin:" with a capital letter counts
// as an own command, because the splitter rejects it.
INSTANTIATE_TEST_SUITE_P(
    access_decision, gate,
    ::testing::Values(
        gate_case{"dialog_open", "plugin:dialog|open", "main", page, "", 1},
        gate_case{"fs_read_text_file_has_two_entries", "plugin:fs|read_text_file", "main", page, "", 2},
        gate_case{"window_set_always_on_top", "plugin:window|set_always_on_top", "main", page, "", 1},
        gate_case{"window_internal_toggle_maximize", "plugin:window|internal_toggle_maximize", "main", page, "", 1},
        // A scope permission's name stands in the table like a command; dispatch answers it.
        gate_case{"fs_scope_app_index", "plugin:fs|scope-app-index", "main", page, "", 1},
        gate_case{"window_start_dragging", "plugin:window|start_dragging", "main", page,
                  "Command plugin:window|start_dragging not allowed by ACL"},
        gate_case{"window_set_always_on_bottom", "plugin:window|set_always_on_bottom", "main", page,
                  "Command plugin:window|set_always_on_bottom not allowed by ACL"},
        gate_case{"fs_write_text_file", "plugin:fs|write_text_file", "main", page,
                  "Command plugin:fs|write_text_file not allowed by ACL"},
        gate_case{"fs_remove", "plugin:fs|remove", "main", page, "Command plugin:fs|remove not allowed by ACL"},
        gate_case{"other_window", "plugin:dialog|open", "other", page, "Command plugin:dialog|open not allowed by ACL"},
        gate_case{"window_label_differs_in_case", "plugin:dialog|open", "Main", page,
                  "Command plugin:dialog|open not allowed by ACL"},
        gate_case{"window_label_with_suffix", "plugin:dialog|open", "main2", page,
                  "Command plugin:dialog|open not allowed by ACL"},
        gate_case{"granted_command_from_remote_page", "plugin:dialog|open", "main", remote_page,
                  "Command plugin:dialog|open not allowed by ACL"},
        gate_case{"exit_app_from_local_page", "exit_app", "main", page, "", 0},
        gate_case{"floating_bridge_from_local_page", "floating_bridge", "main", page, "", 0},
        // The gate lets an unknown own command through; the dispatcher answers it "not found".
        gate_case{"unknown_own_command_from_local_page", "Exit_app", "main", page, "", 0},
        gate_case{"exit_app_from_remote_page", "exit_app", "main", remote_page, "Command exit_app not allowed by ACL"},
        gate_case{"extra_bar_is_not_the_granted_key", "plugin:fs|read_text_file|x", "main", page,
                  "Command plugin:fs|read_text_file|x not allowed by ACL"},
        gate_case{"plugin_without_command", "plugin:dialog", "main", page, "Command plugin:dialog not allowed by ACL"},
        gate_case{"prefix_is_case_sensitive", "Plugin:dialog|open", "main", page, "", 0}),
    [](const auto& info) { return info.param.name; });

// The two read_text_file entries compare equal, and each names window "main" with a local context.
// exit_app and start_dragging get no grant here, and no own command needs one.
TEST(access_authority, resolve_access_returns_copies_of_the_matching_entries) {
    const auto grant = authority().resolve_access("plugin:fs|read_text_file", "main", "main", page);
    ASSERT_TRUE(grant);
    ASSERT_EQ(grant->size(), 2u);
    EXPECT_EQ((*grant)[0], (*grant)[1]);
    EXPECT_EQ((*grant)[0].window_patterns.at(0).text(), "main");
    EXPECT_TRUE((*grant)[0].context.is_local());
    EXPECT_FALSE(authority().resolve_access("exit_app", "main", "main", page));
    EXPECT_FALSE(authority().resolve_access("plugin:window|start_dragging", "main", "main", page));
    EXPECT_FALSE(authority().app_commands_need_grant());
}

// lookup returns the grant and the app-commands flag in a single answer, even when its fourth
// argument is empty.
TEST(access_authority, lookup_reads_grant_and_flag_together) {
    const access_lookup found = authority().lookup("plugin:dialog|open", "main", "", page);
    EXPECT_TRUE(found.grant);
    EXPECT_FALSE(found.app_commands_need_grant);
}

// Twelve manifests, matching the key list in the manifest tests. start-dragging exists as a
// permission even though the gate refuses it.
TEST(access_authority, keeps_the_manifests_it_was_built_with) {
    EXPECT_EQ(authority().manifests().size(), 12u);
    EXPECT_TRUE(authority().manifests().at("core:window").permissions.contains("allow-start-dragging"));
}

// Only the first two bar-separated parts count, so "|more" is dropped. An empty plugin or command
// name still splits, and only the exact lower-case "plugin:" prefix is recognised.
TEST(split_plugin_command, takes_the_plugin_up_to_the_first_bar_and_the_command_up_to_the_next) {
    const std::vector<std::pair<std::string, std::optional<plugin_command>>> cases = {
        {"plugin:dialog|open", plugin_command{"dialog", "open"}},
        {"plugin:fs|scope-app-index", plugin_command{"fs", "scope-app-index"}},
        {"plugin:fs|read|more", plugin_command{"fs", "read"}},
        {"plugin:dialog", plugin_command{"dialog", ""}},
        {"plugin:|open", plugin_command{"", "open"}},
        {"plugin:", plugin_command{"", ""}},
        {"exit_app", std::nullopt},
        {"plugin", std::nullopt},
        {"Plugin:dialog|open", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(split_plugin_command(name), expected) << name;
}

// A true first argument always needs a grant. Otherwise a grant is needed only for a remote origin
// or when the third argument is true.
TEST(needs_grant, plugin_commands_always_own_commands_only_remotely_or_when_the_table_says_so) {
    EXPECT_TRUE(needs_grant(true, page, false));
    EXPECT_TRUE(needs_grant(true, remote_page, false));
    EXPECT_FALSE(needs_grant(false, page, false));
    EXPECT_TRUE(needs_grant(false, remote_page, false));
    EXPECT_TRUE(needs_grant(false, page, true));
}

// An admitted plugin call reports how it was split. An own command reports no plugin and an empty
// grant.
TEST(decide, reports_the_split_plugin_command_of_an_admitted_call) {
    const auto decided = decide(authority(), "plugin:fs|scope-app-index", "main", "main", page);
    ASSERT_TRUE(decided);
    EXPECT_EQ(decided->plugin, (plugin_command{"fs", "scope-app-index"}));
    const auto own = decide(authority(), "exit_app", "main", "main", page);
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->plugin);
    EXPECT_TRUE(own->grant.empty());
}

} // namespace
} // namespace qm::acl
