/*
 * Tests serve, which answers a request string from an asset table, and normalize_request_path,
 * which it relies on. A request is cut at its first ? or #, then percent-decoded and split on /
 * and \, giving a key in which empty and . segments are dropped and .. is kept. A key that misses
 * is tried with .html appended and as a folder's index.html; after that, /index.html answers. Each
 * answer has exactly a Content-Type and an Access-Control-Allow-Origin header. The type comes from
 * the request path, with sniffing winning. Markup that is missing or fails to decode gives 500.
 */
#include "shell/protocol/serve.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "fixture_tables.hpp"
#include "printable.hpp"
#include "test_table.hpp"

namespace {

namespace fs = std::filesystem;
using qm::protocol::normalize_request_path;
using qm::protocol::response;
using qm::protocol::serve;
using qm::test::test_table;

// Expected back unchanged as the Access-Control-Allow-Origin value.
constexpr std::string_view origin = "quillmarquee://localhost";
constexpr std::string_view css_path = "/assets/index-RbUMMuHF.css";
const fs::path fixture_dir = QM_PAGE_FIXTURE_DIR;

std::string fixture(const std::string& relative) {
    std::ifstream in(fixture_dir / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string header(const response& r, std::string_view name) {
    for (const auto& [n, v] : r.headers)
        if (n == name) return v;
    return "<none>";
}

response serve_fixture(std::string_view request) {
    return serve(qm::test::page_fixture_table(), request, origin);
}

// A 200 answer with this body and type, and exactly the two headers in their order.
void expect_answer(const response& r, const std::string& body, std::string_view type) {
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, body);
    // ASSERT leaves the helper before the two headers are indexed when they are not there.
    ASSERT_EQ(r.headers.size(), 2u);
    EXPECT_EQ(r.headers[0].name, "Content-Type");
    EXPECT_EQ(r.headers[0].value, type);
    EXPECT_EQ(r.headers[1].name, "Access-Control-Allow-Origin");
    EXPECT_EQ(r.headers[1].value, origin);
}

void expect_markup(const response& r) {
    expect_answer(r, fixture("index.html"), "text/html");
}

} // namespace

// An empty path, a lone slash, or only a query or fragment all normalize to the key /index.html.
TEST(serve, bare_origin_is_answered_with_the_markup) {
    expect_markup(serve_fixture(""));
    expect_markup(serve_fixture("/"));
    expect_markup(serve_fixture("?x=1"));
    expect_markup(serve_fixture("#top"));
}

TEST(serve, index_is_answered_through_the_html_fallback) {
    // /index misses, then finds /index.html once .html is appended.
    expect_markup(serve_fixture("/index"));
}

TEST(serve, query_and_fragment_are_ignored) {
    const response plain = serve_fixture("/index.html");
    expect_markup(plain);
    // The cut comes at whichever of ? and # appears first, so both orders leave the path
    // unchanged.
    const response with_query = serve_fixture("/index.html?x=1#y");
    EXPECT_EQ(with_query.status, plain.status);
    EXPECT_EQ(with_query.body, plain.body);
    EXPECT_EQ(with_query.headers.size(), plain.headers.size());
    expect_answer(serve_fixture(std::string(css_path) + "#a?b"), fixture("assets/index-RbUMMuHF.css"), "text/css");
}

TEST(serve, percent_encoded_hyphen_finds_the_style_sheet) {
    // Escapes are decoded in either letter case before lookup: %2D and %2d give a hyphen, and %2E
    // gives a dot.
    expect_answer(serve_fixture("/assets/index%2DRbUMMuHF.css"), fixture("assets/index-RbUMMuHF.css"), "text/css");
    expect_answer(serve_fixture("/assets/index%2dRbUMMuHF%2Ecss"), fixture("assets/index-RbUMMuHF.css"), "text/css");
}

TEST(serve, encoded_question_mark_is_part_of_the_path_not_a_query) {
    // The query is cut before decoding, so %3F becomes part of the key: the style sheet path
    // followed by ?x=1, which misses and gets the markup.
    expect_markup(serve_fixture(std::string(css_path) + "%3Fx=1"));
}

TEST(serve, folder_request_is_answered_with_the_markup) {
    // /assets is a folder without an index.html, so both forms fall through to the markup.
    expect_markup(serve_fixture("/assets/"));
    expect_markup(serve_fixture("/assets"));
}

TEST(serve, missing_script_is_answered_with_the_markup_typed_html) {
    // The markup sniffs as HTML, which wins over the ".js" of the request: the page's import fails
    // on the type, not the shell.
    expect_markup(serve_fixture("/assets/missing-AAAAAAAA.js"));
    // The markup sniffs as HTML here too, so a .css request gets text/html.
    expect_markup(serve_fixture("/assets/missing.css"));
}

TEST(serve, upper_case_path_falls_through_to_the_markup) {
    EXPECT_FALSE(qm::test::page_fixture_table().lookup("/INDEX.HTML"));
    // With no upper-case entry the request misses every fallback and gets the markup.
    expect_markup(serve_fixture("/INDEX.HTML"));
}

TEST(serve, folder_index_is_found_through_the_index_fallback) {
    // /help and /help/ both give the key /help, which misses, then finds /help/index.html through
    // the index fallback.
    expect_answer(serve_fixture("/help"), fixture("help/index.html"), "text/html");
    expect_answer(serve_fixture("/help/"), fixture("help/index.html"), "text/html");
    expect_answer(serve_fixture("/help/index.html"), fixture("help/index.html"), "text/html");
}

TEST(serve, page_files_have_their_types) {
    expect_answer(serve_fixture(css_path), fixture("assets/index-RbUMMuHF.css"), "text/css");
    for (const char* script : {"assets/index-DDKR8dL4.js", "assets/index-RMtjDaoV.js", "assets/index-CWHpfirC.js",
                               "assets/window-Do2FWP85.js"}) {
        expect_answer(serve_fixture(std::string("/") + script), fixture(script), "text/javascript");
    }
}

TEST(serve, svg_is_typed_by_its_extension_and_png_by_sniffing) {
    // The SVG starts with an XML declaration; sniffing would have called it text/xml.
    expect_answer(serve_fixture("/assets/icon.svg"), fixture("assets/icon.svg"), "image/svg+xml");
    // The extension table has no .png entry, so image/png can only come from sniffing the file's
    // signature.
    expect_answer(serve_fixture("/assets/pixel.png"), fixture("assets/pixel.png"), "image/png");
}

TEST(serve, dot_dot_segments_are_never_resolved) {
    EXPECT_EQ(normalize_request_path("/help/../assets/index-RbUMMuHF.css").key, "/help/../assets/index-RbUMMuHF.css");
    // Resolved, this would be the style sheet; kept, it matches nothing and the markup answers.
    expect_markup(serve_fixture("/help/../assets/index-RbUMMuHF.css"));
    // Decoding comes before splitting, so %2E%2E forms a .. segment; it is kept, and the key
    // misses.
    expect_markup(serve_fixture("/assets/%2E%2E/help/index.html"));
    // Climbing above the root only yields a key that matches nothing, so the markup answers.
    expect_markup(serve_fixture("/../../etc/passwd"));
}

TEST(serve, backslash_separates_segments) {
    const std::string css = fixture("assets/index-RbUMMuHF.css");
    // A backslash, literal or decoded from %5C, splits segments just like a slash, so each of
    // these gives the style sheet's key.
    expect_answer(serve_fixture("/assets\\index-RbUMMuHF.css"), css, "text/css");
    expect_answer(serve_fixture("\\assets\\index-RbUMMuHF.css"), css, "text/css");
    expect_answer(serve_fixture("/assets%5Cindex-RbUMMuHF.css"), css, "text/css");
    expect_answer(serve_fixture("/help\\"), fixture("help/index.html"), "text/html");
}

TEST(serve, empty_and_dot_segments_are_dropped) {
    const std::string css = fixture("assets/index-RbUMMuHF.css");
    // Repeated slashes and . segments vanish from the key, and the request path still ends in
    // .css, so the type stays text/css.
    expect_answer(serve_fixture("//assets///index-RbUMMuHF.css"), css, "text/css");
    expect_answer(serve_fixture("/./assets/./index-RbUMMuHF.css"), css, "text/css");
    // Only one trailing "/" goes before the type is chosen: the request path's extension is then
    // "css/", which the table does not know, so the style sheet comes back typed as HTML.
    expect_answer(serve_fixture(std::string(css_path) + "//"), css, "text/html");
}

TEST(serve, no_response_carries_a_content_security_policy) {
    // A table without /index.html sends every miss to the 500 branch, so error responses are
    // checked for the same two headers.
    const test_table no_markup({{"/a.js", "1"}});
    for (const char* request :
         {"", "/", "/index.html", "/index", "/assets/", "/assets/index-DDKR8dL4.js", "/assets/index-RbUMMuHF.css",
          "/assets/icon.svg", "/assets/pixel.png", "/help", "/missing.js", "/INDEX.HTML"}) {
        for (const response& r : {serve_fixture(request), serve(no_markup.table(), request, origin)}) {
            ASSERT_EQ(r.headers.size(), 2u) << request;
            for (const auto& [name, value] : r.headers) {
                EXPECT_NE(name, "Content-Security-Policy") << request;
                EXPECT_TRUE(name == "Content-Type" || name == "Access-Control-Allow-Origin") << name;
            }
        }
    }
}

TEST(serve, without_the_markup_a_missing_path_is500) {
    const test_table no_markup({{"/assets/app.js", "export default 1;"}});
    // A miss with no markup to fall back on gives a plain-text body naming the missing path.
    const response r = serve(no_markup.table(), "/nothing", origin);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, "asset not found: /nothing");
    EXPECT_EQ(header(r, "Content-Type"), "text/plain");
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), origin);
    // Files that are there are still served.
    expect_answer(serve(no_markup.table(), "/assets/app.js", origin), "export default 1;", "text/javascript");
}

TEST(serve, markup_that_fails_to_decode_is500) {
    // The markup entry exists but fails to decode, so it counts as missing and the fallback cannot
    // answer.
    const test_table broken({{"/index.html", "not brotli", true}});
    const response r = serve(broken.table(), "/", origin);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), origin);
}

TEST(serve, corrupt_entry_falls_through_to_the_markup) {
    // The corrupt script counts as missing, so the request gets the markup, which sniffs as HTML.
    const test_table t({{"/index.html", "<!doctype html><p>markup"}, {"/app.js", "garbage", true}});
    expect_answer(serve(t.table(), "/app.js", origin), "<!doctype html><p>markup", "text/html");
}

TEST(serve, html_assets_are_taken_as_utf8_text) {
    const test_table t({{"/index.html", "<!doctype html><p>a\xFF"
                                        "b\xE2\x82</p>"},
                        {"/raw.js", "x\xFFy"}});
    // In the markup, the lone 0xFF byte and the two-byte start of a three-byte sequence each
    // become one U+FFFD; the script keeps its raw bytes.
    expect_answer(serve(t.table(), "/", origin),
                  "<!doctype html><p>a\xEF\xBF\xBD"
                  "b\xEF\xBF\xBD</p>",
                  "text/html");
    // Other assets keep their bytes.
    expect_answer(serve(t.table(), "/raw.js", origin), "x\xFFy", "text/javascript");
}

TEST(serve, type_comes_from_the_request_path_not_the_served_asset) {
    // The fallback markup here does not sniff as anything, so the request's extension decides.
    const test_table t({{"/index.html", "plain words"}, {"/page.html", "more words"}});
    expect_answer(serve(t.table(), "/missing.css", origin), "plain words", "text/css");
    expect_answer(serve(t.table(), "/data.json", origin), "plain words", "application/json");
    // /page finds /page.html through the .html fallback; a path with no dot types as text/html.
    expect_answer(serve(t.table(), "/page", origin), "more words", "text/html");
    expect_answer(serve(t.table(), "/notes.txt", origin), "plain words", "text/plain");
}

TEST(serve, origin_is_echoed_as_given) {
    // Any origin string is echoed, not only the quillmarquee one.
    const response r = serve(qm::test::page_fixture_table(), "/", "http://tauri.localhost");
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "http://tauri.localhost");
}

// A request, the path normalize_request_path must give (decoded, with query, fragment and a
// leading slash removed), and the key used for lookup.
struct normalization_case {
    const char* request;
    const char* path;
    const char* key;
};

void PrintTo(const normalization_case& c, std::ostream* os) {
    *os << qm::test::printable(c.request);
}

class normalize_request_path_test : public testing::TestWithParam<normalization_case> {};

TEST_P(normalize_request_path_test, gives_path_and_key) {
    const auto& c = GetParam();
    const auto normalized = normalize_request_path(c.request);
    EXPECT_EQ(normalized.path, c.path) << c.request;
    EXPECT_EQ(normalized.key, c.key) << c.request;
}

// For example, /assets// loses one trailing slash, leaving the path assets/. Splitting gives
// assets and an empty segment, which is dropped, so the key is /assets. In /%zz%41 the invalid
// escape stays as written while %41 decodes to A.
INSTANTIATE_TEST_SUITE_P(
    cases, normalize_request_path_test,
    testing::Values(normalization_case{"", "index.html", "/index.html"},
                    normalization_case{"/", "index.html", "/index.html"},
                    normalization_case{"/index.html", "index.html", "/index.html"},
                    normalization_case{"/index.html?x=1#y", "index.html", "/index.html"},
                    normalization_case{"/a#b?c", "a", "/a"}, normalization_case{"/assets/", "assets", "/assets"},
                    // Only one trailing "/" is removed before the segments are formed.
                    normalization_case{"/assets//", "assets/", "/assets"}, normalization_case{"//", "", "/"},
                    normalization_case{"/a%2Db", "a-b", "/a-b"}, normalization_case{"/a%2fb", "a/b", "/a/b"},
                    normalization_case{"/%", "%", "/%"}, normalization_case{"/%4", "%4", "/%4"},
                    normalization_case{"/%zz%41", "%zzA", "/%zzA"},
                    normalization_case{"/%E5%A2%A8", "\xE5\xA2\xA8", "/\xE5\xA2\xA8"},
                    // Invalid UTF-8 after decoding becomes U+FFFD.
                    normalization_case{"/%FF", "\xEF\xBF\xBD", "/\xEF\xBF\xBD"},
                    normalization_case{"/a%E2%82", "a\xEF\xBF\xBD", "/a\xEF\xBF\xBD"},
                    normalization_case{"/./a/./b/.", "./a/./b/.", "/a/b"},
                    normalization_case{"/a/../b", "a/../b", "/a/../b"}, normalization_case{"/..", "..", "/.."},
                    normalization_case{"/a\\b\\\\c", "a\\b\\\\c", "/a/b/c"}, normalization_case{"\\a", "\\a", "/a"},
                    // A leading "/" that an encoded slash produced is removed too: decoding comes first.
                    normalization_case{"%2Findex.html", "index.html", "/index.html"},
                    normalization_case{"/INDEX.HTML", "INDEX.HTML", "/INDEX.HTML"}));
