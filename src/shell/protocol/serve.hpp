#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/protocol/asset_table.hpp"

namespace qm::protocol {

struct header {
    std::string name;
    std::string value;
};

// A complete answer to one request, independent of any web view's types.
struct response {
    int status = 200;
    std::vector<header> headers; // in the order they are to be sent
    std::string body;
};

// A request path after normalisation.
struct normalized_path {
    // Percent-decoded, without query, fragment, one trailing "/" and one leading "/";
    // "index.html" when nothing is left. Its extension decides the content type.
    std::string path;
    // "/" followed by the non-empty segments of `path` other than ".", joined with "/";
    // "/" and "\" both separate segments, and ".." stays as it is.
    std::string key;
};

// Normalises the part of a request URI after the origin (path, optional query and fragment).
[[nodiscard]] normalized_path normalize_request_path(std::string_view path_and_query);

// Answers one request to the page origin from the table. `origin` is the page origin's text,
// sent back as Access-Control-Allow-Origin. A missing path is answered with the markup; only a
// table without a decodable "/index.html" yields status 500.
[[nodiscard]] response serve(const asset_table& assets, std::string_view path_and_query, std::string_view origin);

} // namespace qm::protocol
