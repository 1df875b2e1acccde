#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/manifest.hpp"

namespace qm::acl {

// "allow-" or "deny-" followed by the command with every "_" written as "-".
std::string per_command_identifier(std::string_view prefix, std::string_view command);

// A permission that allows the given commands, in order, and denies none.
permission allowing(std::string identifier, std::span<const std::string_view> commands);

// A permission that denies the given commands, in order, and allows none.
permission denying(std::string identifier, std::span<const std::string_view> commands);

// Adds "allow-<command>" and "deny-<command>", each naming that one command.
void add_per_command_permissions(permission_manifest& manifest, std::string_view command);

// Inserts under the permission's identifier, replacing an earlier entry of that name.
void add_permission(permission_manifest& manifest, permission entry);
void add_permission_set(permission_manifest& manifest, permission_set entry);

std::vector<std::string> to_strings(std::span<const std::string_view> names);

} // namespace qm::acl
