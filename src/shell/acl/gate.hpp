#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/access_authority.hpp"
#include "shell/acl/access_table.hpp"
#include "shell/acl/request_origin.hpp"
#include "support/result.hpp"

namespace qm::acl {

// A name of the form "plugin:<plugin>|<command>", taken apart.
struct plugin_command {
    std::string plugin;
    std::string command;

    bool operator==(const plugin_command&) const = default;
};

// Nothing for a name that does not begin with "plugin:" (an own command). Otherwise the plugin is
// the text up to the first "|", the command the text after it up to the next "|", or empty when
// there is no "|": "plugin:fs|read_text_file" gives {"fs", "read_text_file"}.
std::optional<plugin_command> split_plugin_command(std::string_view name);

// Plugin commands always need a grant. Own commands need one from a remote page, or when the
// table says own commands need grants.
bool needs_grant(bool is_plugin, const request_origin& origin, bool app_commands_need_grant);

// "Command {} not allowed by ACL" with the full command name.
std::string not_allowed_message(std::string_view command);

// A call that passed the gate: its plugin and command when it is a plugin command, and the grant
// entries that admitted it (empty for an own command that needs no grant and has none).
struct admitted_call {
    std::optional<plugin_command> plugin;
    std::vector<grant_entry> grant;
};

// Grant lookup, splitting and gate in one step, the lookup under a single hold of the authority's
// lock, which is released on return, before the command runs. A refusal is the error
// "Command {} not allowed by ACL" with the full name. The platform's channel-data fetch command,
// if the channel has one, is exempt and must be let through before calling this.
qm::result<admitted_call> decide(const access_authority& authority, std::string_view command,
                                 std::string_view window_label, std::string_view webview_label,
                                 const request_origin& origin);

} // namespace qm::acl
