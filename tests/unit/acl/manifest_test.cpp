/*
 * Checks the permission manifests built into the program, and the byte order of the map that holds
 * them. The core umbrella must hold only its nine default members; each core service must hold
 * exactly one allow and one deny permission per command, and the test sums them across services.
 * Separate tests pin the dialog and fs manifests: command lists, scope paths, sets and default
 * sets, in the order in which they are stored.
 */
#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/acl/manifests.hpp"
#include "shell/acl/permission_rules.hpp"

namespace qm::acl {
namespace {

// Built once and shared by every test below.
const manifest_map& manifests() {
    static const manifest_map built = build_manifest_map();
    return built;
}

// at() throws when the key is absent; gtest reports the throw as a failure of the calling test.
const permission_manifest& manifest(const std::string& key) {
    return manifests().at(key);
}

std::vector<std::string> keys_of(const manifest_map& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) keys.push_back(key);
    return keys;
}

// Byte order puts "core" before "core:app" because a prefix sorts first, and every "core:" key
// before "dialog".
TEST(manifest_map, keys_iterate_in_byte_order_with_core_first) {
    EXPECT_EQ(keys_of(manifests()),
              (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                        "core:resources", "core:tray", "core:webview", "core:window", "dialog", "fs"}));
}

// Worked: 'Z' is 0x5A, 'c' is 0x63 and 'z' is 0x7A, so upper case comes before lower case.
TEST(manifest_map, comparison_is_plain_unsigned_bytes) {
    // A prefix sorts first, and bytes above 0x7F sort after ASCII, as they would with memcmp.
    byte_ordered_map<int> map{{"\xC3\xA9", 0}, {"z", 0}, {"core:app", 0}, {"core", 0}, {"Z", 0}};
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"Z", "core", "core:app", "z", "\xC3\xA9"}));
}

// The umbrella carries no permissions of its own, only a default set of the nine services'
// defaults.
TEST(manifest_map, core_umbrella_holds_only_its_nine_default_sets) {
    const permission_manifest& core = manifest("core");
    EXPECT_TRUE(core.permissions.empty());
    EXPECT_TRUE(core.permission_sets.empty());
    EXPECT_FALSE(core.global_scope_schema);
    ASSERT_TRUE(core.default_set);
    EXPECT_EQ(core.default_set->identifier, "default");
    EXPECT_EQ(core.default_set->description, "");
    EXPECT_EQ(core.default_set->members,
              (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                        "core:webview:default", "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default", "core:tray:default"}));
    // Cutting at the last colon maps "core:path:default" to "core:path", so each member must name
    // a manifest that exists.
    for (const std::string& member : core.default_set->members) {
        const std::string key = member.substr(0, member.rfind(':'));
        EXPECT_TRUE(manifests().contains(key)) << member;
    }
}

// commands is the number of distinct commands in a service; default_members is the size of its
// default set.
struct service_case {
    std::string key;
    std::size_t commands;
    std::size_t default_members;
};

void PrintTo(const service_case& c, std::ostream* out) {
    *out << c.key;
}

class core_service : public ::testing::TestWithParam<service_case> {};

// Each service entry is exactly the per-command pair of each of its commands, nothing else.
TEST_P(core_service, holds_the_per_command_pair_of_every_command) {
    const service_case& c = GetParam();
    const permission_manifest& m = manifest(c.key);
    EXPECT_EQ(m.permissions.size(), 2 * c.commands);
    EXPECT_TRUE(m.permission_sets.empty());
    EXPECT_FALSE(m.global_scope_schema);

    std::multiset<std::string> allowed, denied;
    bool seen_deny = false;
    std::string previous_command;
    for (const auto& [id, p] : m.permissions) {
        EXPECT_EQ(id, p.identifier);
        EXPECT_EQ(p.allowed_commands.size() + p.denied_commands.size(), 1u) << id;
        EXPECT_FALSE(p.description || p.scope_allow || p.scope_deny || p.platforms || p.version) << id;
        // A per-command permission has exactly one command in its two lists together, so the
        // non-empty list decides the kind.
        const bool is_allow = !p.allowed_commands.empty();
        const std::string& command = is_allow ? p.allowed_commands[0] : p.denied_commands[0];
        EXPECT_EQ(id, per_command_identifier(is_allow ? "allow" : "deny", command));
        // All allow- identifiers come out of the map before every deny- identifier.
        if (!is_allow) seen_deny = true;
        // This holds because the map iterates in byte order and "allow-" sorts before "deny-".
        EXPECT_FALSE(is_allow && seen_deny) << id;
        // The command lists are stored in byte order, so the derived identifiers follow it too.
        if (is_allow) {
            // previous_command starts empty, below any command, and must strictly rise, which also
            // rules out repeats.
            EXPECT_LT(previous_command, command);
            previous_command = command;
        }
        (is_allow ? allowed : denied).insert(command);
    }
    // Equal counts and an equal-sized set mean distinct commands, and allowed == denied means each
    // command has both kinds.
    EXPECT_EQ(allowed.size(), c.commands);
    EXPECT_EQ(std::set<std::string>(allowed.begin(), allowed.end()).size(), c.commands);
    EXPECT_EQ(allowed, denied);

    ASSERT_TRUE(m.default_set);
    EXPECT_EQ(m.default_set->identifier, "default");
    EXPECT_EQ(m.default_set->description, "");
    EXPECT_EQ(m.default_set->members.size(), c.default_members);
    // Default members may only be allow- permissions that this same manifest holds.
    for (const std::string& member : m.default_set->members) {
        EXPECT_TRUE(member.starts_with("allow-")) << member;
        EXPECT_TRUE(m.permissions.contains(member)) << member;
    }
}

// substr(5) drops the "core:" prefix, so "core:app" names its case "app".
INSTANTIATE_TEST_SUITE_P(core_manifests, core_service,
                         ::testing::Values(service_case{"core:app", 15, 8}, service_case{"core:event", 4, 4},
                                           service_case{"core:image", 5, 5}, service_case{"core:menu", 22, 22},
                                           service_case{"core:path", 8, 8}, service_case{"core:resources", 1, 1},
                                           service_case{"core:tray", 12, 12}, service_case{"core:webview", 18, 4},
                                           service_case{"core:window", 78, 28}),
                         [](const auto& info) { return info.param.key.substr(5); });

// Worked: the commands per service sum to 163, so 326 permissions; default members sum to 92, plus
// the umbrella's 9 gives 101.
TEST(core_manifests, totals_over_all_ten_entries) {
    std::size_t permissions = 0, sets = 0, members = 0;
    for (const auto& [key, m] : manifests()) {
        // Keeps "core" and the "core:" services, and skips dialog and fs.
        if (key != "core" && !key.starts_with("core:")) continue;
        permissions += m.permissions.size();
        sets += m.permission_sets.size();
        members += m.default_set->members.size();
    }
    EXPECT_EQ(permissions, 326u);
    EXPECT_EQ(sets, 0u);
    EXPECT_EQ(members, 101u);
}

// Default members stay in stored order rather than sorted order: "allow-version" comes before
// "allow-name".
TEST(core_manifests, default_sets_keep_their_stored_member_order) {
    EXPECT_EQ(manifest("core:app").default_set->members,
              (std::vector<std::string>{"allow-version", "allow-name", "allow-shell-version", "allow-identifier",
                                        "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                                        "allow-supports-multiple-windows"}));
    EXPECT_EQ(manifest("core:webview").default_set->members,
              (std::vector<std::string>{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                                        "allow-internal-toggle-devtools"}));
    const auto& window = manifest("core:window").default_set->members;
    EXPECT_EQ(window.front(), "allow-get-all-windows");
    EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
}

// Query commands are in the default set, while start-dragging, set-always-on-top and close are
// left out.
TEST(core_manifests, window_default_set_queries_but_does_not_pin_drag_or_close) {
    const auto& members = manifest("core:window").default_set->members;
    const auto has = [&](const char* id) { return std::find(members.begin(), members.end(), id) != members.end(); };
    EXPECT_TRUE(has("allow-is-always-on-top"));
    EXPECT_TRUE(has("allow-internal-toggle-maximize"));
    EXPECT_FALSE(has("allow-set-always-on-top"));
    EXPECT_FALSE(has("allow-start-dragging"));
    EXPECT_FALSE(has("allow-close"));
    // The permissions exist all the same; only the grant decides whether they are reached.
    EXPECT_TRUE(manifest("core:window").permissions.contains("allow-start-dragging"));
    EXPECT_TRUE(manifest("core:window").permissions.contains("allow-set-always-on-top"));
}

// The expected identifier together with its exact allow and deny command lists.
struct command_lists {
    std::string identifier;
    std::vector<std::string> allowed;
    std::vector<std::string> denied;
};

// ask and confirm both map to the "message" command. The expected list follows the map's byte
// order, so the two can be walked in step.
TEST(dialog_manifest, ten_permissions_no_sets_and_message_for_ask_and_confirm) {
    const permission_manifest& dialog = manifest("dialog");
    const std::vector<command_lists> expected = {
        {"allow-ask", {"message"}, {}},    {"allow-confirm", {"message"}, {}}, {"allow-message", {"message"}, {}},
        {"allow-open", {"open"}, {}},      {"allow-save", {"save"}, {}},       {"deny-ask", {}, {"message"}},
        {"deny-confirm", {}, {"message"}}, {"deny-message", {}, {"message"}},  {"deny-open", {}, {"open"}},
        {"deny-save", {}, {"save"}},
    };
    // The sizes must match first, or the iterator below could run past the end.
    ASSERT_EQ(dialog.permissions.size(), expected.size());
    auto it = dialog.permissions.begin();
    for (const command_lists& e : expected) {
        const permission& p = (it++)->second;
        EXPECT_EQ(p.identifier, e.identifier);
        EXPECT_EQ(p.allowed_commands, e.allowed) << e.identifier;
        EXPECT_EQ(p.denied_commands, e.denied) << e.identifier;
        EXPECT_FALSE(p.description || p.scope_allow || p.scope_deny || p.platforms || p.version) << e.identifier;
    }
    EXPECT_TRUE(dialog.permission_sets.empty());
    EXPECT_FALSE(dialog.global_scope_schema);
    ASSERT_TRUE(dialog.default_set);
    EXPECT_EQ(dialog.default_set->identifier, "default");
    EXPECT_EQ(dialog.default_set->description, "");
    // The default set is stored as message, save, open, not in sorted order.
    EXPECT_EQ(dialog.default_set->members, (std::vector<std::string>{"allow-message", "allow-save", "allow-open"}));
}

// Each plugin keeps its own names, so a name from one plugin is not found in the other.
TEST(plugin_manifests, names_of_one_plugin_are_unknown_to_the_other) {
    EXPECT_FALSE(manifest("fs").permissions.contains("allow-ask"));
    EXPECT_FALSE(manifest("fs").permission_sets.contains("allow-ask"));
    EXPECT_FALSE(manifest("dialog").permissions.contains("read-all"));
    EXPECT_FALSE(manifest("dialog").permission_sets.contains("read-all"));
}

// Each scope entry must hold one member, "path", and its string is collected in order.
std::vector<std::string> paths_of(const permission& p) {
    std::vector<std::string> paths;
    for (const scope_entry& entry : p.scope_allow.value()) {
        EXPECT_EQ(entry.size(), 1u);
        paths.push_back(entry.at("path").get<std::string>());
    }
    return paths;
}

// 75 scope and 56 allow- or deny- permissions leave nine, as many as the eight command groups
// below plus the empty "scope".
TEST(fs_manifest, counts_of_permissions_sets_and_scope_entries) {
    const permission_manifest& fs = manifest("fs");
    EXPECT_EQ(fs.permissions.size(), 140u);
    EXPECT_EQ(fs.permission_sets.size(), 151u);
    EXPECT_FALSE(fs.global_scope_schema);

    std::size_t scope_permissions = 0, scope_entries = 0, per_command = 0;
    for (const auto& [id, p] : fs.permissions) {
        EXPECT_EQ(id, p.identifier);
        EXPECT_FALSE(p.description || p.scope_deny || p.platforms || p.version) << id;
        if (p.scope_allow) {
            EXPECT_TRUE(id.starts_with("scope-")) << id;
            EXPECT_TRUE(p.allowed_commands.empty() && p.denied_commands.empty()) << id;
            ++scope_permissions;
            scope_entries += p.scope_allow->size();
        }
        if (id.starts_with("allow-") || id.starts_with("deny-")) ++per_command;
    }
    EXPECT_EQ(scope_permissions, 75u);
    EXPECT_EQ(scope_entries, 145u);
    // 27 allow and 27 deny permissions; "deny-webview-data-*" are empty permissions, not per-command ones.
    EXPECT_EQ(per_command, 54u + 2u);
}

// Two allows are widened: the lines allow also allows the _next command, and the write allow also
// allows open and write. Their deny counterparts name only their own command.
TEST(fs_manifest, per_command_permissions_with_the_two_widened_allows) {
    const permission_manifest& fs = manifest("fs");
    const std::vector<command_lists> expected = {
        {"allow-read-text-file", {"read_text_file"}, {}},
        {"deny-read-text-file", {}, {"read_text_file"}},
        {"allow-read-text-file-lines", {"read_text_file_lines", "read_text_file_lines_next"}, {}},
        {"deny-read-text-file-lines", {}, {"read_text_file_lines"}},
        {"allow-read-text-file-lines-next", {"read_text_file_lines_next"}, {}},
        {"allow-write-file", {"write_file", "open", "write"}, {}},
        {"deny-write-file", {}, {"write_file"}},
        {"allow-start-accessing-security-scoped-resource", {"start_accessing_security_scoped_resource"}, {}},
        {"deny-copy-file", {}, {"copy_file"}},
    };
    for (const command_lists& e : expected) {
        const permission& p = fs.permissions.at(e.identifier);
        EXPECT_EQ(p.allowed_commands, e.allowed) << e.identifier;
        EXPECT_EQ(p.denied_commands, e.denied) << e.identifier;
    }
}

// A command group can name a scope permission among its commands, as with "scope-app-index" and
// "scope-app-recursive" here.
TEST(fs_manifest, command_groups_that_the_default_set_reaches) {
    const permission_manifest& fs = manifest("fs");
    EXPECT_EQ(fs.permissions.at("create-app-specific-dirs").allowed_commands,
              (std::vector<std::string>{"mkdir", "scope-app-index"}));
    EXPECT_EQ(fs.permissions.at("read-app-specific-dirs-recursive").allowed_commands,
              (std::vector<std::string>{"read_dir", "read_file", "read_text_file", "read_text_file_lines",
                                        "read_text_file_lines_next", "exists", "scope-app-recursive"}));
    for (const char* group : {"create-app-specific-dirs", "read-all", "read-app-specific-dirs-recursive", "read-dirs",
                              "read-files", "read-meta", "write-all", "write-files"}) {
        const permission& p = fs.permissions.at(group);
        EXPECT_FALSE(p.allowed_commands.empty()) << group;
        EXPECT_TRUE(p.denied_commands.empty()) << group;
        EXPECT_FALSE(p.scope_allow) << group;
    }
    // Fourteen read commands and ten write commands in the two broadest groups.
    EXPECT_EQ(fs.permissions.at("read-all").allowed_commands.size(), 14u);
    EXPECT_EQ(fs.permissions.at("write-all").allowed_commands.size(), 10u);
}

// These three have no commands and no scope, yet deny-default still lists two of them as members.
TEST(fs_manifest, empty_permissions_have_no_commands_and_no_scope_lists) {
    for (const char* id : {"scope", "deny-webview-data-linux", "deny-webview-data-windows"}) {
        const permission& p = manifest("fs").permissions.at(id);
        EXPECT_TRUE(p.allowed_commands.empty()) << id;
        EXPECT_TRUE(p.denied_commands.empty()) << id;
        EXPECT_FALSE(p.scope_allow || p.scope_deny) << id;
    }
    EXPECT_EQ(manifest("fs").permission_sets.at("deny-default").members,
              (std::vector<std::string>{"deny-webview-data-linux", "deny-webview-data-windows"}));
}

struct scope_case {
    std::string identifier;
    std::vector<std::string> paths;
};

TEST(fs_manifest, scope_permissions_list_their_paths_in_order) {
    const std::vector<scope_case> cases = {
        {"scope-audio", {"$AUDIO", "$AUDIO/*"}},
        {"scope-audio-index", {"$AUDIO"}},
        {"scope-audio-recursive", {"$AUDIO", "$AUDIO/**"}},
        {"scope-localdata-recursive", {"$LOCALDATA", "$LOCALDATA/**"}},
        {"scope-exe-index", {"$EXE"}},
        {"scope-app-index", {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}},
        {"scope-app",
         {"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA", "$APPLOCALDATA/*", "$APPCACHE",
          "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}},
        {"scope-app-recursive",
         {"$APPCONFIG", "$APPCONFIG/**", "$APPDATA", "$APPDATA/**", "$APPLOCALDATA", "$APPLOCALDATA/**", "$APPCACHE",
          "$APPCACHE/**", "$APPLOG", "$APPLOG/**"}},
    };
    for (const scope_case& c : cases)
        EXPECT_EQ(paths_of(manifest("fs").permissions.at(c.identifier)), c.paths) << c.identifier;
}

// The sample sets each pair a read, meta or write group with the scope named by the folder word in
// the set's name.
TEST(fs_manifest, directory_sets_pair_a_command_group_with_a_scope_of_their_word) {
    const permission_manifest& fs = manifest("fs");
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"allow-app-read", {"read-all", "scope-app"}},
        {"allow-exe-meta", {"read-meta", "scope-exe-index"}},
        {"allow-audio-meta-recursive", {"read-meta", "scope-audio-recursive"}},
        {"allow-video-write", {"write-all", "scope-video"}},
        {"allow-appcache-write-recursive", {"write-all", "scope-appcache-recursive"}},
        {"allow-temp-read-recursive", {"read-all", "scope-temp-recursive"}},
    };
    for (const auto& [id, members] : cases) EXPECT_EQ(fs.permission_sets.at(id).members, members) << id;

    // Every set member must resolve, within fs, to a permission or to another set.
    for (const auto& [id, set] : fs.permission_sets) {
        EXPECT_EQ(id, set.identifier);
        EXPECT_EQ(set.description, "") << id;
        for (const std::string& member : set.members)
            EXPECT_TRUE(fs.permissions.contains(member) || fs.permission_sets.contains(member)) << id << " " << member;
    }
}

// The default set keeps its stored order, ending with deny-default.
TEST(fs_manifest, default_set_in_stored_order) {
    const permission_manifest& fs = manifest("fs");
    ASSERT_TRUE(fs.default_set);
    EXPECT_EQ(fs.default_set->identifier, "default");
    EXPECT_EQ(fs.default_set->description, "");
    EXPECT_EQ(fs.default_set->members, (std::vector<std::string>{"create-app-specific-dirs",
                                                                 "read-app-specific-dirs-recursive", "deny-default"}));
}

} // namespace
} // namespace qm::acl
