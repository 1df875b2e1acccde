/*
 * Holds the resolved access table behind a mutex and answers the access decision's questions from
 * it, while build_access_authority assembles it once from the manifests and the compiled-in
 * capability. Each query takes the lock, then either defers to matching_grant or reads the table's
 * gate flag.
 */
#include "shell/acl/access_authority.hpp"

#include <stdexcept>

#include "embedded/files.hpp"
#include "shell/acl/capability_grant.hpp"
#include "shell/acl/manifests.hpp"
#include "shell/acl/resolve.hpp"

namespace qm::acl {

access_authority::access_authority(manifest_map manifests, resolved_access_table table)
    : m_manifests(std::move(manifests)), m_table(std::move(table)) {}

std::optional<std::vector<grant_entry>> access_authority::resolve_access(std::string_view command,
                                                                         std::string_view window_label,
                                                                         std::string_view webview_label,
                                                                         const request_origin& origin) const {
    std::lock_guard hold(m_lock);
    return matching_grant(m_table, command, window_label, webview_label, origin);
}

bool access_authority::app_commands_need_grant() const {
    std::lock_guard hold(m_lock);
    return m_table.app_commands_need_grant;
}

access_lookup access_authority::lookup(std::string_view command, std::string_view window_label,
                                       std::string_view webview_label, const request_origin& origin) const {
    std::lock_guard hold(m_lock);
    // Both fields come from this single hold, so a caller that needs the pair never combines
    // answers from two separate acquisitions of the lock.
    return {matching_grant(m_table, command, window_label, webview_label, origin), m_table.app_commands_need_grant};
}

std::unique_ptr<access_authority> build_access_authority() {
    // The manifests are built before resolve_grant, which resolves the grant's permission names
    // through them. They are then moved into the authority together with the table.
    manifest_map manifests = build_manifest_map();
    auto grant = parse_capability_grant(embedded::capability_grant_json);
    // A parse failure throws rather than returning an empty authority, and so does the resolve
    // failure below.
    if (!grant) throw std::runtime_error("compiled-in " + grant.error_message());
    auto table = resolve_grant(*grant, manifests);
    if (!table) throw std::runtime_error("compiled-in capability: " + table.error_message());
    return std::make_unique<access_authority>(std::move(manifests), std::move(*table));
}

} // namespace qm::acl
