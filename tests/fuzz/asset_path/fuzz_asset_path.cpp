// Any request path: normalisation keeps its promises and serving always answers, without ever
// reaching outside the table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/protocol/serve.hpp"
#include "support/utf8.hpp"

namespace qm::test {
protocol::asset_table page_fixture_table();
}

namespace {

constexpr std::string_view origin = "quillmarquee://localhost";

void require(bool holds) {
    if (!holds) std::abort();
}

bool has_segment(std::string_view key, std::string_view segment) {
    std::size_t start = 1;
    while (start <= key.size()) {
        std::size_t end = key.find('/', start);
        if (end == std::string_view::npos) end = key.size();
        if (key.substr(start, end - start) == segment) return true;
        start = end + 1;
    }
    return false;
}

bool has_the_two_headers(const qm::protocol::response& r) {
    return r.headers.size() == 2 && r.headers[0].name == "Content-Type" &&
           r.headers[1].name == "Access-Control-Allow-Origin" && r.headers[1].value == origin;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qm::protocol::asset_table table = qm::test::page_fixture_table();
    static const std::string markup = table.lookup("/index.html").value();
    const std::string_view request(reinterpret_cast<const char*>(data), size);

    const qm::protocol::normalized_path normalized = qm::protocol::normalize_request_path(request);
    const std::string_view key = normalized.key;
    require(key.starts_with('/'));
    require(key == "/" || (!key.ends_with('/') && key.find("//") == std::string_view::npos));
    require(key.find('\\') == std::string_view::npos);
    require(key == "/" || (!has_segment(key, "") && !has_segment(key, ".")));
    require(qm::is_utf8(normalized.path) && qm::is_utf8(key));

    const qm::protocol::response r = qm::protocol::serve(table, request, origin);
    // The fixture holds its markup, so every request is answered.
    require(r.status == 200 && has_the_two_headers(r));
    if (const auto exact = table.lookup(normalized.key))
        require(r.body == (key.ends_with(".html") ? qm::utf8_lossy(*exact) : *exact));
    // A ".." segment is never resolved, so such a request can only get the markup.
    if (has_segment(key, "..")) require(r.body == markup);

    // Without any files every request is the error answer, never a crash.
    const qm::protocol::response missing = qm::protocol::serve(qm::protocol::asset_table{}, request, origin);
    require(missing.status == 500 && has_the_two_headers(missing));
    return 0;
}
