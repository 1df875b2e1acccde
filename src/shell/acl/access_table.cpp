/*
 * Implements the entry test and the lookup step of the access decision. An entry admits a call
 * through its execution context and its label patterns. matching_grant applies that test to a
 * command's allowed entries, but only after the deny check.
 */
#include "shell/acl/access_table.hpp"

#include <algorithm>

namespace qm::acl {

bool execution_context::admits(const request_origin& origin) const {
    // The origin's kind must agree with the context, so a local entry refuses every remote origin.
    // A remote entry refuses local origins before its URL pattern is consulted.
    if (!m_remote_url) return origin.is_local();
    return origin.is_remote() && m_remote_url->matches(origin.url());
}

bool grant_entry::admits(std::string_view window_label, std::string_view webview_label,
                         const request_origin& origin) const {
    if (!context.admits(origin)) return false;
    const auto fits = [](const std::vector<wildcard_pattern>& patterns, std::string_view label) {
        return std::any_of(patterns.begin(), patterns.end(), [label](const auto& p) { return p.matches(label); });
    };
    // A fit on either label is enough. An entry whose two pattern lists are both empty admits
    // nothing, because any_of over an empty list is false.
    return fits(webview_patterns, webview_label) || fits(window_patterns, window_label);
}

std::optional<std::vector<grant_entry>> matching_grant(const resolved_access_table& table, std::string_view command,
                                                       std::string_view window_label, std::string_view webview_label,
                                                       const request_origin& origin) {
    // A denied name is refused whatever its allowed entries say, so a deny can never be widened.
    if (table.denied_grants.find(command) != table.denied_grants.end()) return std::nullopt;
    const auto found = table.allowed_grants.find(command);
    if (found == table.allowed_grants.end()) return std::nullopt;
    std::vector<grant_entry> matching;
    // Matching entries are copied in stored order.
    for (const grant_entry& entry : found->second)
        if (entry.admits(window_label, webview_label, origin)) matching.push_back(entry);
    if (matching.empty()) return std::nullopt;
    return matching;
}

} // namespace qm::acl
