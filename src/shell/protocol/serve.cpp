#include "shell/protocol/serve.hpp"

#include <array>
#include <optional>
#include <utility>

#include "shell/protocol/content_type.hpp"
#include "support/utf8.hpp"

namespace qm::protocol {
namespace {

// The page's markup, the answer of last resort. The fallback names the file "index.html"; as
// every lookup key begins with "/", it is looked up as the key that "index.html" forms.
constexpr std::string_view markup_key = "/index.html";
constexpr std::string_view empty_path = "index.html";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%" and two hex digits become that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string make_key(std::string_view path) {
    std::string key;
    key.reserve(path.size() + 1);
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        // ".." is kept, not resolved: it matches no entry, so no request can climb out of the table.
        if (!segment.empty() && segment != ".") {
            key.push_back('/');
            key.append(segment);
        }
        start = end + 1;
    }
    if (key.empty()) key.push_back('/');
    return key;
}

response answer(int status, std::string_view type, std::string_view origin, std::string body) {
    // Exactly these two headers: no response headers are configured, and no content-security
    // policy is sent because none is configured.
    return {status,
            {{"Content-Type", std::string(type)}, {"Access-Control-Allow-Origin", std::string(origin)}},
            std::move(body)};
}

} // namespace

normalized_path normalize_request_path(std::string_view path_and_query) {
    std::string_view path = path_and_query.substr(0, path_and_query.find_first_of("?#"));
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = utf8_lossy(percent_decode(path));
    if (decoded.empty()) decoded = empty_path;
    else if (decoded.front() == '/') decoded.erase(0, 1);
    std::string key = make_key(decoded);
    return {std::move(decoded), std::move(key)};
}

response serve(const asset_table& assets, std::string_view path_and_query, std::string_view origin) {
    const normalized_path request = normalize_request_path(path_and_query);
    const std::array<std::string, 4> choices = {request.key, request.key + ".html", request.key + "/index.html",
                                                std::string(markup_key)};
    for (const std::string& choice : choices) {
        std::optional<std::string> bytes = assets.lookup(choice);
        if (!bytes) continue;
        std::string body = choice.ends_with(".html") ? utf8_lossy(*bytes) : std::move(*bytes);
        const std::string_view type = content_type(body, request.path);
        return answer(200, type, origin, std::move(body));
    }
    return answer(500, "text/plain", origin, "asset not found: " + request.key);
}

} // namespace qm::protocol
