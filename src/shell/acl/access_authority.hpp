#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "shell/acl/access_table.hpp"
#include "shell/acl/manifest.hpp"
#include "shell/acl/request_origin.hpp"

namespace qm::acl {

// The grant found for one page message and the gate flag, read together under one lock.
struct access_lookup {
    std::optional<std::vector<grant_entry>> grant;
    bool app_commands_need_grant = false;
};

// Owns the manifests and the resolved access table for the whole run. Decisions read the table
// alone, under one lock; the manifests travel with it unchanged and decide nothing. The authority
// is neither copied nor moved: it is handed out in a unique_ptr, so the lock never moves.
class access_authority {
public:
    access_authority(manifest_map manifests, resolved_access_table table);
    access_authority(const access_authority&) = delete;
    access_authority& operator=(const access_authority&) = delete;

    // The grant lookup of the access decision by full command name ("plugin:dialog|open", "exit_app"):
    // copies of the matching entries, or nothing when the name is denied, has no key, or no entry
    // admits the sending window, web view and origin.
    [[nodiscard]] std::optional<std::vector<grant_entry>> resolve_access(std::string_view command,
                                                                         std::string_view window_label,
                                                                         std::string_view webview_label,
                                                                         const request_origin& origin) const;

    [[nodiscard]] bool app_commands_need_grant() const;

    // resolve_access and app_commands_need_grant under a single hold of the lock.
    [[nodiscard]] access_lookup lookup(std::string_view command, std::string_view window_label,
                                       std::string_view webview_label, const request_origin& origin) const;

    // Never changed after construction, so read without the lock.
    [[nodiscard]] const manifest_map& manifests() const noexcept { return m_manifests; }
    [[nodiscard]] const resolved_access_table& table() const noexcept { return m_table; }

private:
    mutable std::mutex m_lock;
    const manifest_map m_manifests;
    const resolved_access_table m_table;
};

// Builds the manifests, resolves the compiled-in capability through them and returns the authority.
// Runs once, on the configuration thread. Throws std::runtime_error when the compiled-in capability
// does not parse or does not resolve: nothing can go on without the tables.
std::unique_ptr<access_authority> build_access_authority();

} // namespace qm::acl
