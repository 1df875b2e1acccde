#pragma once

#include <string>
#include <string_view>

namespace qm::shell {

// The page origin: one custom scheme and host, served from the compiled-in asset table.
inline constexpr std::string_view page_scheme = "quillmarquee";
inline constexpr std::string_view page_host = "localhost";
inline constexpr std::string_view page_origin = "quillmarquee://localhost";

// True when the URI is at the page origin: the origin text ends where its path, query or fragment
// begins, so "quillmarquee://localhost.evil" is not the origin.
inline bool is_page_origin(std::string_view uri) {
    if (uri.substr(0, page_origin.size()) != page_origin) return false;
    if (uri.size() == page_origin.size()) return true;
    const char next = uri[page_origin.size()];
    return next == '/' || next == '?' || next == '#';
}

} // namespace qm::shell
