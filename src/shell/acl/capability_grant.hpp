#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace qm::acl {

// The build-time capability: which pages may use which permissions. The program resolves it once
// at start-up into the access table and does not keep it.
struct capability_grant {
    std::string identifier;
    std::string description;
    // Label patterns of the windows and web views the grant applies to.
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    // Whether pages the shell serves itself are granted.
    bool local = true;
    // URL patterns of remote pages that are granted.
    std::vector<std::string> remote;
    // Qualified permission names ("fs:default", "core:window:allow-set-always-on-top"), in order.
    std::vector<std::string> permissions;
};

// Reads a capability from JSON text. "identifier", "windows" and "permissions" are required;
// "description", "webviews" and "remote" default to empty and "local" to true. An unknown member is
// an error, so that a misspelt member cannot silently widen or narrow the grant.
qm::result<capability_grant> parse_capability_grant(std::string_view json_text);

} // namespace qm::acl
