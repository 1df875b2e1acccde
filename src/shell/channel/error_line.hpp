#pragma once

#include <string_view>

namespace qm::channel {

// Writes the bytes (the caller includes the line feed) to standard error in as few writes as the
// system allows. A missing, closed or refusing standard error drops the line without an error and
// without a SIGPIPE ending the process: a windowed program usually has no standard error at all.
void write_error_line(std::string_view line) noexcept;

} // namespace qm::channel
