/*
 * Turns a capability grant into a resolved access table. resolve_grant runs a single-use resolver.
 * It first parses the grant's window, web-view and remote URL patterns and builds the list of
 * execution contexts. It then resolves each named permission through the manifest map, following
 * sets recursively, and applies each permission it reaches. A permission naming no commands
 * extends its plugin's global scope; otherwise each of its commands gets grant entries keyed by
 * command_key. Any failure ends the run with an error message.
 */
#include "shell/acl/resolve.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace qm::acl {
namespace {

constexpr std::string_view core_prefix = "core:";

// The plugin a manifest's commands belong to: "core:window" gives "window", "fs" gives "fs".
std::string plugin_name(std::string_view manifest_key) {
    // Only a leading "core:" is stripped; the umbrella key "core" has no colon and stays "core".
    if (manifest_key.starts_with(core_prefix)) manifest_key.remove_prefix(core_prefix.size());
    return std::string{manifest_key};
}

struct qualified_name {
    std::string manifest_key;
    std::string local_name;
};

// "core:<service>:<name>" names a permission of a core service; "<key>:<name>" one of any manifest.
qm::result<qualified_name> split_qualified_name(std::string_view name) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = name.find(':', start);
        // The last part runs to the end of the name, so "core:window:allow-close" gives three
        // parts and "fs:" gives "fs" and an empty part.
        parts.push_back(name.substr(start, colon == std::string_view::npos ? colon : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    // An empty part, from a leading, trailing or doubled colon, makes the name malformed.
    const bool well_formed = std::none_of(parts.begin(), parts.end(), [](auto part) { return part.empty(); });
    // Three parts are accepted only under "core": the first two rejoin as the manifest key, such
    // as "core:window", and the third is the local name.
    if (well_formed && parts.size() == 3 && parts[0] == "core")
        return qualified_name{std::string{parts[0]} + ":" + std::string{parts[1]}, std::string{parts[2]}};
    // With two parts, "fs:allow-read" gives manifest "fs" and local name "allow-read";
    // "core:default" also takes this path.
    if (well_formed && parts.size() == 2) return qualified_name{std::string{parts[0]}, std::string{parts[1]}};
    return qm::error{"invalid permission name `" + std::string{name} + "`"};
}

class resolver {
public:
    resolver(const capability_grant& grant, const manifest_map& manifests) : m_grant(grant), m_manifests(manifests) {}

    qm::result<resolved_access_table> run() {
        // Patterns must be compiled before any permission is applied, because add_entries copies
        // the windows, web views and contexts into every entry.
        if (auto compiled = compile_patterns(); !compiled) return qm::error{compiled.error_message()};
        for (const std::string& name : m_grant.permissions)
            if (auto done = resolve_qualified(name); !done) return qm::error{done.error_message()};
        // The program declares no permissions for its own two commands, so they need no grant from
        // a local page; a remote page is still refused them by the gate.
        m_table.app_commands_need_grant = false;
        // The resolver is used once, so its table is moved out rather than copied.
        return std::move(m_table);
    }

private:
    // Patterns are parsed once here, so that a bad pattern stops start-up instead of failing later.
    qm::result<void> compile_patterns() {
        for (const std::string& text : m_grant.windows) {
            auto pattern = parse_label_pattern(text);
            if (!pattern) return qm::error{"capability window " + pattern.error_message()};
            m_windows.push_back(std::move(*pattern));
        }
        for (const std::string& text : m_grant.webviews) {
            auto pattern = parse_label_pattern(text);
            if (!pattern) return qm::error{"capability web view " + pattern.error_message()};
            m_webviews.push_back(std::move(*pattern));
        }
        // A local context, when granted, comes first in each entry list, followed by the remote
        // ones in grant order.
        if (m_grant.local) m_contexts.push_back(execution_context::local());
        for (const std::string& text : m_grant.remote) {
            auto pattern = parse_url_pattern(text);
            if (!pattern) return qm::error{"capability remote URL " + pattern.error_message()};
            m_contexts.push_back(execution_context::remote(std::move(*pattern)));
        }
        return {};
    }

    qm::result<void> resolve_qualified(std::string_view name) {
        auto split = split_qualified_name(name);
        if (!split) return qm::error{split.error_message()};
        const auto manifest = m_manifests.find(split->manifest_key);
        if (manifest == m_manifests.end())
            return qm::error{"permission `" + std::string{name} + "` names no known manifest"};
        return resolve_local(manifest->first, manifest->second, split->local_name);
    }

    qm::result<void> resolve_local(const std::string& key, const permission_manifest& manifest, std::string_view name) {
        // "default" is checked before sets and permissions, so a set or permission with that local
        // name is never reached this way.
        if (name == "default") {
            if (!manifest.default_set) return qm::error{"manifest `" + key + "` has no default set"};
            return resolve_set(key, manifest, *manifest.default_set);
        }
        // Sets are looked up before single permissions, so a set shadows a permission of the same
        // local name.
        if (const auto set = manifest.permission_sets.find(name); set != manifest.permission_sets.end())
            return resolve_set(key, manifest, set->second);
        if (const auto entry = manifest.permissions.find(name); entry != manifest.permissions.end()) {
            apply(key, entry->second);
            return {};
        }
        return qm::error{"permission `" + key + ":" + std::string{name} + "` not found"};
    }

    qm::result<void> resolve_set(const std::string& key, const permission_manifest& manifest,
                                 const permission_set& set) {
        // A set that reaches itself would never finish; the data has none, but a mistake must not hang start-up.
        const std::string qualified = key + ":" + set.identifier;
        // m_open_sets holds the sets on the current resolution path; finding this one already
        // there means a cycle.
        if (std::find(m_open_sets.begin(), m_open_sets.end(), qualified) != m_open_sets.end())
            return qm::error{"permission set `" + qualified + "` includes itself"};
        m_open_sets.push_back(qualified);
        for (const std::string& member : set.members) {
            // Members of the umbrella "core" set are qualified names of other manifests.
            auto done = key == "core" ? resolve_qualified(member) : resolve_local(key, manifest, member);
            // An error is returned at once, and the remaining members stay unresolved.
            if (!done) return done;
        }
        // The set is popped only after all its members are done. A set reached again later through
        // another, non-nested path is therefore resolved again instead of being reported as a
        // cycle.
        m_open_sets.pop_back();
        return {};
    }

    void apply(const std::string& key, const permission& entry) {
        // A permission naming no commands is taken as a global scope for its plugin. It is merged
        // into whatever earlier permissions added for that plugin.
        if (entry.allowed_commands.empty() && entry.denied_commands.empty()) {
            resolved_scope& scope = m_table.global_scopes[plugin_name(key)];
            append_scope(scope, entry);
            return;
        }
        std::optional<std::uint64_t> scope_id;
        // Each scoped permission gets a fresh id and all its commands point to that one scope. A
        // permission without scope lists leaves scope_id empty.
        if (entry.scope_allow || entry.scope_deny) {
            scope_id = m_next_scope_id++;
            append_scope(m_table.command_scopes[*scope_id], entry);
        }
        for (const std::string& command : entry.allowed_commands)
            add_entries(m_table.allowed_grants, key, command, scope_id);
        for (const std::string& command : entry.denied_commands)
            add_entries(m_table.denied_grants, key, command, scope_id);
    }

    static void append_scope(resolved_scope& scope, const permission& entry) {
        if (entry.scope_allow)
            scope.allow.insert(scope.allow.end(), entry.scope_allow->begin(), entry.scope_allow->end());
        if (entry.scope_deny) scope.deny.insert(scope.deny.end(), entry.scope_deny->begin(), entry.scope_deny->end());
    }

    // One entry per context the grant admits; a grant that admits no context adds no key at all,
    // so that every key in the table has at least one entry.
    void add_entries(byte_ordered_map<std::vector<grant_entry>>& grants, const std::string& key,
                     const std::string& command, std::optional<std::uint64_t> scope_id) {
        if (m_contexts.empty()) return;
        // For manifest "core:window" and command "close" the key is "plugin:window|close". Later
        // permissions for the same command append to the same list.
        std::vector<grant_entry>& entries = grants[command_key(key, command)];
        for (const execution_context& context : m_contexts)
            entries.push_back(grant_entry{scope_id, m_windows, m_webviews, context});
    }

    const capability_grant& m_grant;
    const manifest_map& m_manifests;
    std::vector<wildcard_pattern> m_windows;
    std::vector<wildcard_pattern> m_webviews;
    std::vector<execution_context> m_contexts;
    std::vector<std::string> m_open_sets;
    // Ids start at 1 and are handed out in the order permissions are applied.
    std::uint64_t m_next_scope_id = 1;
    resolved_access_table m_table;
};

} // namespace

// ("core:window", "close") gives "plugin:window|close" and ("fs", "read") gives "plugin:fs|read",
// the form that split_plugin_command takes apart.
std::string command_key(std::string_view manifest_key, std::string_view command) {
    return "plugin:" + plugin_name(manifest_key) + "|" + std::string{command};
}

qm::result<resolved_access_table> resolve_grant(const capability_grant& grant, const manifest_map& manifests) {
    return resolver{grant, manifests}.run();
}

} // namespace qm::acl
