/*
 * Checks the access table resolved from the real grant, then the rules of resolve_grant on small
 * fixture manifests. The resolved_table tests share one table from table() and read its allowed,
 * denied and scope maps. The per-plugin suite collects the commands under each "plugin:<name>|"
 * prefix and compares them, in order, against a listed vector. The resolve_grant tests pair
 * fixture_grant, which names only window "main", with fixture_manifests. They check entry counts,
 * command and global scopes, deny precedence in matching_grant, remote contexts and the exact
 * error text for each bad permission name.
 */
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/acl/access_authority.hpp"
#include "shell/acl/manifests.hpp"
#include "shell/acl/permission_rules.hpp"
#include "shell/acl/resolve.hpp"

namespace qm::acl {
namespace {

// The authority is built on the first call and kept in a function-local static, so every test
// reads the same table and only the first call pays for building it.
const resolved_access_table& table() {
    static const std::unique_ptr<access_authority> authority = build_access_authority();
    return authority->table();
}

// The entry every real key is expected to hold: no scope id, the single window pattern "main", an
// empty third member and a local execution context.
grant_entry main_window_local_entry() {
    return grant_entry{std::nullopt, {parse_label_pattern("main").value()}, {}, execution_context::local()};
}

// 105 keys holding 106 entries means exactly one key is reached twice, and the last check pins it
// to fs read_text_file. Since every entry must equal the main-window local entry, the real grant
// attaches no scope id to any command.
TEST(resolved_table, has_105_keys_and_106_equal_entries) {
    EXPECT_EQ(table().allowed_grants.size(), 105u);
    std::size_t entries = 0;
    for (const auto& [key, list] : table().allowed_grants) {
        EXPECT_FALSE(list.empty()) << key;
        for (const grant_entry& entry : list) EXPECT_EQ(entry, main_window_local_entry()) << key;
        entries += list.size();
    }
    EXPECT_EQ(entries, 106u);
    EXPECT_EQ(table().allowed_grants.at("plugin:fs|read_text_file").size(), 2u);
}

// The real grant has no deny permissions and no scoped command permissions. Its one scope is an fs
// global scope whose allow and deny lists are both empty, and app commands need no grant of their
// own.
TEST(resolved_table, denies_nothing_and_only_fs_has_a_global_scope) {
    EXPECT_TRUE(table().denied_grants.empty());
    EXPECT_TRUE(table().command_scopes.empty());
    ASSERT_EQ(table().global_scopes.size(), 1u);
    const resolved_scope& fs = table().global_scopes.at("fs");
    EXPECT_TRUE(fs.allow.empty());
    EXPECT_TRUE(fs.deny.empty());
    EXPECT_FALSE(table().app_commands_need_grant);
}

// One parameter of the per-plugin suite: a plugin name and the command names expected under it, in
// table order.
struct plugin_keys {
    std::string plugin;
    std::vector<std::string> commands;
};

// gtest prints parameters through PrintTo in failure output; printing only the plugin name keeps
// those messages short.
void PrintTo(const plugin_keys& c, std::ostream* out) {
    *out << c.plugin;
}

class resolved_plugin : public ::testing::TestWithParam<plugin_keys> {};

TEST_P(resolved_plugin, holds_exactly_these_commands_in_byte_order) {
    // The trailing "|" keeps one plugin's prefix from also matching a longer plugin name that
    // starts the same way.
    const std::string prefix = "plugin:" + GetParam().plugin + "|";
    std::vector<std::string> commands;
    for (const auto& [key, list] : table().allowed_grants)
        if (key.starts_with(prefix)) commands.push_back(key.substr(prefix.size()));
    // Comparing whole vectors makes a missing, extra or reordered command fail. The lists follow
    // byte order, e.g. "scope-app-index" before "scope-app-recursive", so the test relies on the
    // table yielding keys sorted.
    EXPECT_EQ(commands, GetParam().commands);
}

// The eleven lists hold 8+3+4+9+5+22+8+1+12+4+29 = 105 commands, the same as the key count above.
// The lambda names each instance after its plugin, so a failure reads as resolved_plugin.fs and
// the like.
INSTANTIATE_TEST_SUITE_P(
    resolved_table, resolved_plugin,
    ::testing::Values(plugin_keys{"app",
                                  {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                                   "shell_version", "supports_multiple_windows", "version"}},
                      plugin_keys{"dialog", {"message", "open", "save"}},
                      plugin_keys{"event", {"emit", "emit_to", "listen", "unlisten"}},
                      plugin_keys{"fs",
                                  {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
                                   "read_text_file_lines_next", "scope-app-index", "scope-app-recursive"}},
                      plugin_keys{"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
                      plugin_keys{"menu",
                                  {"append",
                                   "create_default",
                                   "get",
                                   "insert",
                                   "is_checked",
                                   "is_enabled",
                                   "items",
                                   "new",
                                   "popup",
                                   "prepend",
                                   "remove",
                                   "remove_at",
                                   "set_accelerator",
                                   "set_as_app_menu",
                                   "set_as_help_menu_for_nsapp",
                                   "set_as_window_menu",
                                   "set_as_windows_menu_for_nsapp",
                                   "set_checked",
                                   "set_enabled",
                                   "set_icon",
                                   "set_text",
                                   "text"}},
                      plugin_keys{"path",
                                  {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                                   "resolve_directory"}},
                      plugin_keys{"resources", {"close"}},
                      plugin_keys{"tray",
                                  {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                                   "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                                   "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
                      plugin_keys{"webview",
                                  {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
                      plugin_keys{"window",
                                  {"activity_name",
                                   "available_monitors",
                                   "current_monitor",
                                   "cursor_position",
                                   "get_all_windows",
                                   "inner_position",
                                   "inner_size",
                                   "internal_toggle_maximize",
                                   "is_always_on_top",
                                   "is_closable",
                                   "is_decorated",
                                   "is_enabled",
                                   "is_focused",
                                   "is_fullscreen",
                                   "is_maximizable",
                                   "is_maximized",
                                   "is_minimizable",
                                   "is_minimized",
                                   "is_resizable",
                                   "is_visible",
                                   "monitor_from_point",
                                   "outer_position",
                                   "outer_size",
                                   "primary_monitor",
                                   "scale_factor",
                                   "scene_identifier",
                                   "set_always_on_top",
                                   "theme",
                                   "title"}}),
    [](const auto& info) { return info.param.plugin; });

// Every key must carry the "plugin:" prefix, and the keys outside dialog and fs must number 93:
// the 105 listed commands minus 3 dialog and 9 fs commands.
TEST(resolved_table, every_key_belongs_to_one_of_the_listed_plugins) {
    std::size_t core_keys = 0;
    for (const auto& [key, list] : table().allowed_grants) {
        EXPECT_TRUE(key.starts_with("plugin:")) << key;
        if (!key.starts_with("plugin:dialog|") && !key.starts_with("plugin:fs|")) ++core_keys;
    }
    EXPECT_EQ(core_keys, 93u);
}

// Small manifests to exercise the resolution rules that the real grant does not reach.
manifest_map fixture_manifests() {
    // "tools" holds two permissions on run, a deny and an allow on stop, a scoped run permission,
    // a commandless permission with a deny scope, two sets that include each other, and a default
    // set. "core:shell" is left empty so that it has no default set.
    manifest_map map;
    permission_manifest tools;
    const std::string_view run[] = {"run"};
    const std::string_view stop[] = {"stop"};
    add_permission(tools, allowing("allow-run", run));
    add_permission(tools, allowing("also-run", run));
    add_permission(tools, denying("deny-stop", stop));
    add_permission(tools, allowing("allow-stop", stop));
    // allow-run-scoped also allows run but carries an allow scope entry, so resolution must give
    // its entry a command scope.
    permission scoped = allowing("allow-run-scoped", run);
    scoped.scope_allow = std::vector<scope_entry>{{{"path", "$HOME/*"}}};
    add_permission(tools, scoped);
    // With no commands, this permission adds no key; its deny scope goes to the tools plugin's
    // global scope.
    permission global = allowing("global", {});
    global.scope_deny = std::vector<scope_entry>{{{"path", "$HOME/.ssh/**"}}};
    add_permission(tools, global);
    // loop-a includes loop-b, which includes loop-a again, so expanding loop-a must be reported as
    // self-inclusion instead of recursing.
    add_permission_set(tools, {"loop-a", "", {"loop-b"}});
    add_permission_set(tools, {"loop-b", "", {"allow-run", "loop-a"}});
    // The default set reaches run through two different permissions, which is what gives run two
    // entries.
    tools.default_set = permission_set{"default", "", {"allow-run", "also-run"}};
    map.insert_or_assign("tools", std::move(tools));
    map.insert_or_assign("core:shell", permission_manifest{});
    return map;
}

// Local is left at its default, which must admit a local context, because the tests that never set
// it still get keys.
capability_grant fixture_grant(std::vector<std::string> permissions) {
    capability_grant grant;
    grant.identifier = "fixture";
    grant.windows = {"main"};
    grant.permissions = std::move(permissions);
    return grant;
}

// tools:default expands to allow-run and also-run, each adding one entry under plugin:tools|run,
// so the key holds two entries rather than one.
TEST(resolve_grant, a_command_reached_twice_gets_two_entries_in_order) {
    const auto resolved = resolve_grant(fixture_grant({"tools:default"}), fixture_manifests());
    ASSERT_TRUE(resolved) << resolved.error_message();
    EXPECT_EQ(resolved->allowed_grants.at("plugin:tools|run").size(), 2u);
}

// Neither permission is commandless, so no global scope appears. entries[1] is expected to carry
// the scope, so the test relies on entries following the order of the grant's permissions.
TEST(resolve_grant, scoped_command_permission_gets_a_command_scope) {
    const auto resolved =
        resolve_grant(fixture_grant({"tools:allow-run", "tools:allow-run-scoped"}), fixture_manifests());
    ASSERT_TRUE(resolved) << resolved.error_message();
    const auto& entries = resolved->allowed_grants.at("plugin:tools|run");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0].scope_id);
    ASSERT_TRUE(entries[1].scope_id);
    // The entry's scope id looks up the command scope, whose allow list must equal the fixture's
    // single path entry.
    const resolved_scope& scope = resolved->command_scopes.at(*entries[1].scope_id);
    EXPECT_EQ(scope.allow, (std::vector<scope_entry>{{{"path", "$HOME/*"}}}));
    EXPECT_TRUE(scope.deny.empty());
    EXPECT_TRUE(resolved->global_scopes.empty());
}

// A commandless permission adds no key, and its deny entry lands under global_scopes["tools"].
TEST(resolve_grant, commandless_permission_feeds_the_global_scope_of_its_plugin) {
    const auto resolved = resolve_grant(fixture_grant({"tools:global"}), fixture_manifests());
    ASSERT_TRUE(resolved) << resolved.error_message();
    EXPECT_TRUE(resolved->allowed_grants.empty());
    EXPECT_EQ(resolved->global_scopes.at("tools").deny, (std::vector<scope_entry>{{{"path", "$HOME/.ssh/**"}}}));
}

// Both maps hold the stop key, yet matching_grant returns nothing for a local request labelled
// main, so a deny outweighs any allow.
TEST(resolve_grant, a_denied_command_is_refused_even_when_also_allowed) {
    const auto resolved = resolve_grant(fixture_grant({"tools:allow-stop", "tools:deny-stop"}), fixture_manifests());
    ASSERT_TRUE(resolved) << resolved.error_message();
    EXPECT_TRUE(resolved->allowed_grants.contains("plugin:tools|stop"));
    EXPECT_TRUE(resolved->denied_grants.contains("plugin:tools|stop"));
    EXPECT_FALSE(matching_grant(*resolved, "plugin:tools|stop", "main", "main", request_origin::local()));
}

// With local off and one remote URL pattern, the one entry is remote. The host * covers
// docs.example.com, but a "?" before ".example.com" starts the query, so that host does not match.
// A local request fails because the entry is remote only.
TEST(resolve_grant, remote_contexts_make_remote_entries) {
    capability_grant grant = fixture_grant({"tools:allow-run"});
    grant.local = false;
    grant.remote = {"https://*.example.com/**"};
    const auto resolved = resolve_grant(grant, fixture_manifests());
    ASSERT_TRUE(resolved) << resolved.error_message();
    const auto& entries = resolved->allowed_grants.at("plugin:tools|run");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].context.is_local());
    const auto admitted = [&](const request_origin& origin) {
        return matching_grant(*resolved, "plugin:tools|run", "main", "main", origin).has_value();
    };
    EXPECT_TRUE(admitted(request_origin::remote("https://docs.example.com/a/b")));
    EXPECT_FALSE(admitted(request_origin::remote("https://evil.test?.example.com/")));
    EXPECT_FALSE(admitted(request_origin::local()));
}

// With local off and no remote patterns there is no context to attach entries to, so the
// permission adds no key while resolution still succeeds.
TEST(resolve_grant, a_grant_without_any_context_adds_no_keys) {
    capability_grant grant = fixture_grant({"tools:allow-run"});
    grant.local = false;
    const auto resolved = resolve_grant(grant, fixture_manifests());
    ASSERT_TRUE(resolved) << resolved.error_message();
    EXPECT_TRUE(resolved->allowed_grants.empty());
}

struct failure_case {
    std::vector<std::string> permissions;
    std::vector<std::string> windows;
    std::string error;
};

// Names take the form manifest:name, with core:shell as a two-part manifest. That is why "tools",
// "tools:", ":default", "tools:a:b" and "core:shell:a:b" are malformed, while core:shell:default
// parses and fails only for lack of a default set. An unknown manifest and a missing permission
// give separate messages. A bad window pattern gives the pattern parser's message behind
// "capability window".
TEST(resolve_grant, failures_name_the_cause) {
    const std::vector<failure_case> cases = {
        {{"tools:nothing"}, {"main"}, "permission `tools:nothing` not found"},
        {{"nope:default"}, {"main"}, "permission `nope:default` names no known manifest"},
        {{"core:shell:default"}, {"main"}, "manifest `core:shell` has no default set"},
        {{"tools"}, {"main"}, "invalid permission name `tools`"},
        {{"tools:"}, {"main"}, "invalid permission name `tools:`"},
        {{":default"}, {"main"}, "invalid permission name `:default`"},
        {{"tools:a:b"}, {"main"}, "invalid permission name `tools:a:b`"},
        {{"core:shell:a:b"}, {"main"}, "invalid permission name `core:shell:a:b`"},
        {{"tools:loop-a"}, {"main"}, "permission set `tools:loop-a` includes itself"},
        {{"tools:allow-run"}, {"ma[in"}, "capability window invalid pattern `ma[in`: unterminated bracket class"},
    };
    for (const failure_case& c : cases) {
        capability_grant grant = fixture_grant(c.permissions);
        grant.windows = c.windows;
        const auto resolved = resolve_grant(grant, fixture_manifests());
        // ASSERT ends the test at the first case that wrongly resolves, before its error message
        // is read.
        ASSERT_FALSE(resolved) << c.error;
        EXPECT_EQ(resolved.error_message(), c.error);
    }
}

// command_key strips a leading "core:" from the manifest name and forms "plugin:<name>|<command>".
// Other manifest names and hyphenated command names pass through unchanged.
TEST(resolve_grant, command_key_drops_the_core_prefix_only) {
    EXPECT_EQ(command_key("core:window", "set_always_on_top"), "plugin:window|set_always_on_top");
    EXPECT_EQ(command_key("fs", "scope-app-index"), "plugin:fs|scope-app-index");
    EXPECT_EQ(command_key("dialog", "open"), "plugin:dialog|open");
}

} // namespace
} // namespace qm::acl
