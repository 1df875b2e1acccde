#pragma once

#include <string>
#include <utility>

namespace qm::acl {

// Where a page message came from: a page the shell serves itself (local), or any other page, known
// by its whole URL (remote). The shell classifies the sending page's URL; this type only carries it.
class request_origin {
public:
    static request_origin local() { return request_origin{true, {}}; }
    static request_origin remote(std::string url) { return request_origin{false, std::move(url)}; }

    [[nodiscard]] bool is_local() const noexcept { return m_local; }
    [[nodiscard]] bool is_remote() const noexcept { return !m_local; }
    // The page's URL; empty for a local origin.
    [[nodiscard]] const std::string& url() const noexcept { return m_url; }

    bool operator==(const request_origin&) const = default;

private:
    request_origin(bool local, std::string url) : m_local(local), m_url(std::move(url)) {}

    bool m_local;
    std::string m_url;
};

} // namespace qm::acl
