/*
 * Decides whether a page may run a command. decide looks up the grant through the authority and
 * splits a "plugin:" name into plugin and command. It refuses with not_allowed_message when
 * needs_grant requires a grant and the lookup found none. Otherwise it returns the split name
 * together with any grant found.
 */
#include "shell/acl/gate.hpp"

namespace qm::acl {

std::optional<plugin_command> split_plugin_command(std::string_view name) {
    constexpr std::string_view prefix = "plugin:";
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    const std::size_t bar = name.find('|');
    // With no "|", the whole remainder is the plugin and the command stays empty, so "plugin:fs"
    // gives {"fs", ""}.
    if (bar == std::string_view::npos) return plugin_command{std::string{name}, {}};
    const std::string_view rest = name.substr(bar + 1);
    // Text after a second "|" is dropped, so "plugin:fs|read|x" gives {"fs", "read"}; with no
    // second "|", find returns npos and the whole rest is kept.
    return plugin_command{std::string{name.substr(0, bar)}, std::string{rest.substr(0, rest.find('|'))}};
}

bool needs_grant(bool is_plugin, const request_origin& origin, bool app_commands_need_grant) {
    return is_plugin || origin.is_remote() || app_commands_need_grant;
}

std::string not_allowed_message(std::string_view command) {
    return "Command " + std::string{command} + " not allowed by ACL";
}

qm::result<admitted_call> decide(const access_authority& authority, std::string_view command,
                                 std::string_view window_label, std::string_view webview_label,
                                 const request_origin& origin) {
    access_lookup found = authority.lookup(command, window_label, webview_label, origin);
    admitted_call call{split_plugin_command(command), {}};
    const bool granted = found.grant.has_value();
    if (needs_grant(call.plugin.has_value(), origin, found.app_commands_need_grant) && !granted)
        return qm::error{not_allowed_message(command)};
    // A grant that was found is kept even when none was required, so an own command also carries
    // its entries.
    if (granted) call.grant = std::move(*found.grant);
    return call;
}

} // namespace qm::acl
