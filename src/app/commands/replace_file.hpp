#pragma once

#include <filesystem>
#include <string_view>

#include "support/result.hpp"

namespace qm::app {

// Replaces the file at `path` with exactly `content`, all or nothing. The bytes go to a new
// temporary file in the same folder, which is flushed to disk and then renamed over `path`, so a
// reader opening `path` at any moment finds either the previous content or the new one, never an
// empty or half-written file, and a failed write leaves the previous content in place. The
// temporary file is removed on every failure.
//
// An existing file at `path` that this process may not write is left alone and reported as an
// error, as truncating it in place would have failed too.
qm::result<void> replace_file(const std::filesystem::path& path, std::string_view content);

} // namespace qm::app
