#include "shell/protocol/content_type.hpp"

#include <cstddef>

namespace qm::protocol {
namespace {

using namespace std::string_view_literals;

// Bytes expected at `offset`; with a `window`, anywhere in the `window` bytes from there.
struct pattern {
    std::size_t offset = 0;
    std::string_view bytes;
    std::size_t window = 0;
};

// A file signature: every non-empty pattern must match. Rows are tried in order, so a narrower
// row comes before a wider one with the same start (WebM before Matroska).
struct signature {
    std::string_view type;
    pattern first;
    pattern second = {};
};

// Binary signatures only: each starts with bytes that no style sheet or script of the page can
// begin with, or is pinned by a second pattern (BMP's zero reserved fields, bzip2's block magic)
// so that text starting with the same two or three letters is not taken for it.
constexpr signature binary_signatures[] = {
    {"image/png", {0, "\x89PNG\r\n\x1A\n"sv}},
    {"image/jpeg", {0, "\xFF\xD8\xFF"sv}},
    {"image/gif", {0, "GIF87a"sv}},
    {"image/gif", {0, "GIF89a"sv}},
    {"image/webp", {0, "RIFF"sv}, {8, "WEBP"sv}},
    {"image/bmp", {0, "BM"sv}, {6, "\0\0\0\0"sv}},
    {"image/vnd.microsoft.icon", {0, "\0\0\1\0"sv}},
    {"image/tiff", {0, "II*\0"sv}},
    {"image/tiff", {0, "MM\0*"sv}},
    {"image/avif", {4, "ftypavif"sv}},
    {"image/heic", {4, "ftypheic"sv}},
    {"video/mp4", {4, "ftypisom"sv}},
    {"video/mp4", {4, "ftypiso2"sv}},
    {"video/mp4", {4, "ftypmp41"sv}},
    {"video/mp4", {4, "ftypmp42"sv}},
    {"video/mp4", {4, "ftypavc1"sv}},
    {"video/mp4", {4, "ftypdash"sv}},
    {"video/quicktime", {4, "ftypqt  "sv}},
    {"audio/mp4", {4, "ftypM4A "sv}},
    {"video/webm", {0, "\x1A\x45\xDF\xA3"sv}, {4, "webm"sv, 60}},
    {"video/x-matroska", {0, "\x1A\x45\xDF\xA3"sv}},
    {"video/x-msvideo", {0, "RIFF"sv}, {8, "AVI "sv}},
    {"audio/x-wav", {0, "RIFF"sv}, {8, "WAVE"sv}},
    {"audio/mpeg", {0, "ID3"sv}},
    {"audio/mpeg", {0, "\xFF\xFB"sv}},
    {"audio/mpeg", {0, "\xFF\xF3"sv}},
    {"audio/mpeg", {0, "\xFF\xF2"sv}},
    {"audio/ogg", {0, "OggS"sv}},
    {"audio/x-flac", {0, "fLaC"sv}},
    {"audio/midi", {0, "MThd"sv}},
    {"application/pdf", {0, "%PDF-"sv}},
    {"application/zip", {0, "PK\x03\x04"sv}},
    {"application/zip", {0, "PK\x05\x06"sv}},
    {"application/zip", {0, "PK\x07\x08"sv}},
    {"application/gzip", {0, "\x1F\x8B\x08"sv}},
    {"application/x-bzip2", {0, "BZh"sv}, {4, "1AY&SY"sv}},
    {"application/x-7z-compressed", {0, "7z\xBC\xAF\x27\x1C"sv}},
    {"application/x-xz",
     {0, "\xFD"
         "7zXZ\0"sv}},
    {"application/vnd.rar", {0, "Rar!\x1A\x07"sv}},
    {"application/x-tar", {257, "ustar"sv}},
    {"application/wasm", {0, "\0asm"sv}},
    {"font/woff", {0, "wOFF"sv}},
    {"font/woff2", {0, "wOF2"sv}},
    {"font/ttf", {0, "\0\1\0\0\0"sv}},
    {"font/otf", {0, "OTTO"sv}},
};

// HTML is recognised as browsers sniff it: after leading white space, one of these tags (ASCII
// case-insensitively) followed by a space or ">". The terminator matters: "<a" alone, "<br/>",
// "<bx" or "<p-" do not count. A minified script or style sheet cannot begin with "<" at all.
constexpr std::string_view html_openings[] = {
    "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
    "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--",
};
constexpr std::string_view xml_opening = "<?xml";
constexpr std::string_view shebang = "#!";

struct extension_type {
    std::string_view extension;
    std::string_view type;
};

constexpr extension_type extension_types[] = {
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"bin", "application/octet-stream"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
};
constexpr std::string_view default_type = "text/html";

bool matches(std::string_view bytes, const pattern& p) {
    if (p.bytes.empty()) return true;
    if (p.offset >= bytes.size()) return false;
    if (p.window == 0) return bytes.substr(p.offset, p.bytes.size()) == p.bytes;
    return bytes.substr(p.offset, p.window).find(p.bytes) != std::string_view::npos;
}

bool is_html_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view upper_prefix) {
    if (text.size() < upper_prefix.size()) return false;
    for (std::size_t i = 0; i < upper_prefix.size(); ++i)
        if (ascii_upper(text[i]) != upper_prefix[i]) return false;
    return true;
}

std::string_view skip_html_space(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && is_html_space(bytes[i])) ++i;
    return bytes.substr(i);
}

bool is_html(std::string_view bytes) {
    const std::string_view text = skip_html_space(bytes);
    for (const std::string_view opening : html_openings) {
        if (text.size() > opening.size() && starts_with_ignoring_case(text, opening) &&
            (text[opening.size()] == ' ' || text[opening.size()] == '>')) {
            return true;
        }
    }
    return false;
}

bool is_xml(std::string_view bytes) {
    return skip_html_space(bytes).starts_with(xml_opening);
}

} // namespace

std::optional<std::string_view> sniff_content_type(std::string_view bytes) {
    for (const signature& s : binary_signatures)
        if (matches(bytes, s.first) && matches(bytes, s.second)) return s.type;
    if (is_html(bytes)) return "text/html";
    if (is_xml(bytes)) return "text/xml";
    if (bytes.starts_with(shebang)) return "text/x-shellscript";
    return std::nullopt;
}

std::string_view content_type_for_extension(std::string_view request_path) {
    const std::size_t dot = request_path.rfind('.');
    if (dot == std::string_view::npos) return default_type;
    const std::string_view extension = request_path.substr(dot + 1);
    for (const extension_type& row : extension_types)
        if (row.extension == extension) return row.type;
    return default_type;
}

std::string_view content_type(std::string_view bytes, std::string_view request_path) {
    // The sniffer never answers "text/plain", so any type it recognises takes precedence.
    if (!request_path.ends_with(".svg")) {
        if (const auto sniffed = sniff_content_type(bytes)) return *sniffed;
    }
    return content_type_for_extension(request_path);
}

} // namespace qm::protocol
