#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/manifest.hpp"
#include "shell/acl/request_origin.hpp"
#include "shell/acl/wildcard_pattern.hpp"

namespace qm::acl {

// The kind of page a grant entry admits: local pages, or remote pages whose URL fits a pattern.
class execution_context {
public:
    static execution_context local() { return execution_context{}; }
    static execution_context remote(wildcard_pattern url) { return execution_context{std::move(url)}; }

    [[nodiscard]] bool is_local() const noexcept { return !m_remote_url.has_value(); }
    [[nodiscard]] const std::optional<wildcard_pattern>& remote_url() const noexcept { return m_remote_url; }

    // A local entry admits local origins only; a remote entry only remote origins whose URL fits.
    [[nodiscard]] bool admits(const request_origin& origin) const;

    bool operator==(const execution_context&) const = default;

private:
    execution_context() = default;
    explicit execution_context(wildcard_pattern url) : m_remote_url(std::move(url)) {}

    std::optional<wildcard_pattern> m_remote_url;
};

struct grant_entry {
    // Key into `command_scopes` when the granting permission carried scope lists of its own.
    std::optional<std::uint64_t> scope_id;
    std::vector<wildcard_pattern> window_patterns;
    std::vector<wildcard_pattern> webview_patterns;
    execution_context context = execution_context::local();

    // The entry admits the call when the origin fits its context and either label fits a pattern.
    [[nodiscard]] bool admits(std::string_view window_label, std::string_view webview_label,
                              const request_origin& origin) const;

    bool operator==(const grant_entry&) const = default;
};

struct resolved_scope {
    std::vector<scope_entry> allow;
    std::vector<scope_entry> deny;

    bool operator==(const resolved_scope&) const = default;
};

// What the capability grant resolves to; the access decision reads nothing else.
struct resolved_access_table {
    // Command key ("plugin:fs|read_text_file", or a bare own-command name) to its grant entries.
    byte_ordered_map<std::vector<grant_entry>> allowed_grants;
    byte_ordered_map<std::vector<grant_entry>> denied_grants;
    std::map<std::uint64_t, resolved_scope> command_scopes;
    // Plugin name ("fs") to the scope its commandless permissions give it.
    byte_ordered_map<resolved_scope> global_scopes;
    bool app_commands_need_grant = false;
};

// The lookup step of the access decision: nothing for a denied name, otherwise copies of the allowed
// entries that admit the call, or nothing when none does or the name has no key.
std::optional<std::vector<grant_entry>> matching_grant(const resolved_access_table& table, std::string_view command,
                                                       std::string_view window_label, std::string_view webview_label,
                                                       const request_origin& origin);

} // namespace qm::acl
