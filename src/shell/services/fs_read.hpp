#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/services/file_grant.hpp"
#include "support/result.hpp"

namespace qm::services {

// The largest file that is read, far above the 1 MiB that the page imports, so that the page's
// own size message still appears for ordinary large files while a huge one cannot exhaust memory.
inline constexpr std::uint64_t max_read_bytes = 64u * 1024u * 1024u;

// Reads the granted file at `path` (as the page sent it) whole and returns its bytes, unchanged,
// as standard base64. The error is the full answer text.
qm::result<std::string> read_granted_file(const file_grant& grant, std::string_view path);

} // namespace qm::services
