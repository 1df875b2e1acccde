#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace qm::assetgen {

// One file of the built page: its request path ("/" and the path inside the page folder, with
// "/" separators) and its bytes.
struct page_file {
    std::string path;
    std::string bytes;
};

// Every regular file under `page_dir`, ordered by request path.
[[nodiscard]] result<std::vector<page_file>> read_page(const std::filesystem::path& page_dir);

// The bytes compressed with Brotli at the highest quality.
[[nodiscard]] result<std::string> compress(std::string_view bytes);

// "'sha256-" + padded Base64 of the SHA-256 digest of `bytes` + "'" (53 characters).
[[nodiscard]] std::string script_hash(std::string_view bytes);

// Whether a request path names a script asset, whose hash the table lists.
[[nodiscard]] bool is_script(std::string_view path);

// A C++ source that defines `function` (a qualified name such as "qm::generated::page_asset_table")
// returning the table of `files`. The same files give the same text whatever their order.
[[nodiscard]] result<std::string> table_source(std::vector<page_file> files, std::string_view function);

// Writes `text` to `file` unless the file already holds exactly that, so that dependants are not
// rebuilt needlessly. True when the file was written.
[[nodiscard]] result<bool> write_if_changed(const std::filesystem::path& file, std::string_view text);

} // namespace qm::assetgen
