#include "assetgen.hpp"

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "shell/protocol/perfect_hash.hpp"

namespace qm::assetgen {
namespace {

namespace fs = std::filesystem;
namespace ph = qm::protocol::perfect_hash;

constexpr std::size_t bytes_per_line = 16;

result<std::string> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return error{"cannot read " + file.string()};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return error{"cannot read " + file.string()};
    return bytes;
}

// A C++ string literal of any bytes: printable ASCII stays, everything else becomes a
// three-digit octal escape, which (unlike "\x") can never swallow the character after it.
// "?" is escaped too, so that no "??" sequence reads as a trigraph to older compilers.
std::string literal(std::string_view bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '?') {
            out.push_back(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", byte);
            out += escape;
        }
    }
    out.push_back('"');
    return out;
}

std::string view_literal(std::string_view bytes) {
    return "std::string_view{" + literal(bytes) + ", " + std::to_string(bytes.size()) + "}";
}

bool is_identifier(std::string_view name) {
    if (name.empty() || (name.front() >= '0' && name.front() <= '9')) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// "a::b::f" as the namespace "a::b" and the name "f"; nothing when it is not such a name.
result<std::pair<std::string, std::string>> split_function(std::string_view function) {
    const std::size_t colons = function.rfind("::");
    const std::string_view scope = colons == std::string_view::npos ? std::string_view{} : function.substr(0, colons);
    const std::string_view name = colons == std::string_view::npos ? function : function.substr(colons + 2);
    bool valid = is_identifier(name);
    for (std::size_t start = 0; valid && !scope.empty() && start <= scope.size();) {
        std::size_t end = scope.find("::", start);
        if (end == std::string_view::npos) end = scope.size();
        valid = is_identifier(scope.substr(start, end - start));
        start = end + 2;
    }
    if (!valid) return error{"not a qualified function name: " + std::string(function)};
    return std::pair{std::string(scope), std::string(name)};
}

void write_bytes(std::ostringstream& out, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << (i % bytes_per_line == 0 ? "\n    " : " ");
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02x,", static_cast<unsigned char>(bytes[i]));
        out << hex;
    }
    out << "\n";
}

} // namespace

result<std::vector<page_file>> read_page(const fs::path& page_dir) {
    std::error_code ec;
    if (!fs::is_directory(page_dir, ec)) return error{"not a folder: " + page_dir.string()};
    std::vector<page_file> files;
    fs::recursive_directory_iterator it(page_dir, fs::directory_options::follow_directory_symlink, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        auto bytes = read_file(it->path());
        if (!bytes) return error{bytes.error_message()};
        files.push_back({"/" + it->path().lexically_relative(page_dir).generic_string(), std::move(*bytes)});
    }
    if (ec) return error{"cannot list " + page_dir.string() + ": " + ec.message()};
    std::sort(files.begin(), files.end(), [](const page_file& a, const page_file& b) { return a.path < b.path; });
    return files;
}

result<std::string> compress(std::string_view bytes) {
    std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    if (size == 0) return error{"input too large to compress"};
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data()))) {
        return error{"Brotli compression failed"};
    }
    out.resize(size);
    return out;
}

std::string script_hash(std::string_view bytes) {
    const std::unique_ptr<GChecksum, decltype(&g_checksum_free)> sum(g_checksum_new(G_CHECKSUM_SHA256),
                                                                     &g_checksum_free);
    g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(sum.get(), digest, &length);
    const std::unique_ptr<gchar, decltype(&g_free)> base64(g_base64_encode(digest, length), &g_free);
    return "'sha256-" + std::string(base64.get()) + "'";
}

bool is_script(std::string_view path) {
    return path.ends_with(".js") || path.ends_with(".mjs");
}

result<std::string> table_source(std::vector<page_file> files, std::string_view function) {
    auto names = split_function(function);
    if (!names) return error{names.error_message()};
    const auto& [scope, name] = *names;

    std::sort(files.begin(), files.end(), [](const page_file& a, const page_file& b) { return a.path < b.path; });
    std::vector<std::string_view> keys;
    for (const page_file& file : files) keys.push_back(file.path);
    const auto layout = ph::build(keys);
    if (!layout) return error{"no perfect hash for these paths (is one path listed twice?)"};

    std::ostringstream out;
    out << "// Generated by qm_assetgen; do not edit.\n"
           "#include <array>\n#include <string_view>\n\n#include \"shell/protocol/asset_table.hpp\"\n\n"
           "namespace {\n\n";

    for (std::size_t i = 0; i < files.size(); ++i) {
        auto stored = compress(files[i].bytes);
        if (!stored) return error{files[i].path + ": " + stored.error_message()};
        out << "// " << literal(files[i].path) << ": " << files[i].bytes.size() << " bytes, " << stored->size()
            << " stored\nconstexpr std::array<unsigned char, " << stored->size() << "> asset_" << i << " = {";
        write_bytes(out, *stored);
        out << "};\n\n";
    }

    // Entries in slot order, so that the slot the hash names is the entry's index.
    out << "constexpr std::array<qm::protocol::asset_entry, " << files.size() << "> entries = {{\n";
    for (const std::size_t i : layout->slots)
        out << "    {" << view_literal(files[i].path) << ", asset_" << i << "},\n";
    out << "}};\n\n";

    out << "constexpr std::array<qm::protocol::perfect_hash::displacement, " << layout->displacements.size()
        << "> displacements = {{\n";
    for (const auto& d : layout->displacements) out << "    {" << d.d1 << "u, " << d.d2 << "u},\n";
    out << "}};\n\n";

    std::vector<std::string> hashes;
    for (const page_file& file : files)
        if (is_script(file.path)) hashes.push_back(script_hash(file.bytes));
    out << "constexpr std::array<std::string_view, " << hashes.size() << "> script_hashes = {{\n";
    for (const std::string& hash : hashes) out << "    " << view_literal(hash) << ",\n";
    out << "}};\n\n";

    out << "constexpr qm::protocol::asset_table table{{" << layout->seed
        << "ull, displacements, entries}, script_hashes, {}};\n\n} // namespace\n\n";
    if (!scope.empty()) out << "namespace " << scope << " {\n\n";
    out << "qm::protocol::asset_table " << name << "() {\n    return table;\n}\n";
    if (!scope.empty()) out << "\n} // namespace " << scope << "\n";
    return out.str();
}

result<bool> write_if_changed(const fs::path& file, std::string_view text) {
    if (auto previous = read_file(file); previous && *previous == text) return false;
    // Written beside the target and renamed over it, so that no reader sees half a file.
    fs::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out) return error{"cannot write " + temporary.string()};
    }
    std::error_code ec;
    fs::rename(temporary, file, ec);
    if (ec) return error{"cannot replace " + file.string() + ": " + ec.message()};
    return true;
}

} // namespace qm::assetgen
