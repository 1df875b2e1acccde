#pragma once

#include <string>
#include <string_view>

#include "shell/acl/access_table.hpp"
#include "shell/acl/capability_grant.hpp"
#include "shell/acl/manifest.hpp"
#include "support/result.hpp"

namespace qm::acl {

// "plugin:" + plugin + "|" + command, the plugin being the manifest key without a leading "core:".
std::string command_key(std::string_view manifest_key, std::string_view command);

// Resolves every permission the grant names through the manifests into the access table. Fails on a
// name that no manifest defines, a malformed name, a set that includes itself, or a label or URL
// pattern that does not parse: the grant is compiled in, so any of these is a build mistake.
qm::result<resolved_access_table> resolve_grant(const capability_grant& grant, const manifest_map& manifests);

} // namespace qm::acl
