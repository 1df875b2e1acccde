/*
 * Builds manifest entries. per_command_identifier forms names, and allowing and denying wrap
 * command lists into permissions. add_permission and add_permission_set store entries keyed by
 * identifier, and a repeated identifier replaces the earlier entry.
 */
#include "shell/acl/permission_rules.hpp"

#include <algorithm>

namespace qm::acl {

std::string per_command_identifier(std::string_view prefix, std::string_view command) {
    std::string identifier{prefix};
    identifier += '-';
    identifier += command;
    // Only the command part is rewritten and the prefix is skipped, so "allow" with "set_title"
    // gives "allow-set-title".
    std::replace(identifier.begin() + static_cast<std::ptrdiff_t>(prefix.size()), identifier.end(), '_', '-');
    return identifier;
}

std::vector<std::string> to_strings(std::span<const std::string_view> names) {
    return {names.begin(), names.end()};
}

permission allowing(std::string identifier, std::span<const std::string_view> commands) {
    permission entry;
    entry.identifier = std::move(identifier);
    entry.allowed_commands = to_strings(commands);
    return entry;
}

permission denying(std::string identifier, std::span<const std::string_view> commands) {
    permission entry;
    entry.identifier = std::move(identifier);
    entry.denied_commands = to_strings(commands);
    return entry;
}

void add_per_command_permissions(permission_manifest& manifest, std::string_view command) {
    // A one-element array, so the single command can be passed as a span to both allowing and
    // denying.
    const std::string_view only[] = {command};
    add_permission(manifest, allowing(per_command_identifier("allow", command), only));
    add_permission(manifest, denying(per_command_identifier("deny", command), only));
}

void add_permission(permission_manifest& manifest, permission entry) {
    // The key is a separate copy, so the identifier also stays inside the entry stored as the
    // value.
    std::string key = entry.identifier;
    manifest.permissions.insert_or_assign(std::move(key), std::move(entry));
}

void add_permission_set(permission_manifest& manifest, permission_set entry) {
    std::string key = entry.identifier;
    manifest.permission_sets.insert_or_assign(std::move(key), std::move(entry));
}

} // namespace qm::acl
