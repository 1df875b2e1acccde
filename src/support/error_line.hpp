#pragma once

#include <initializer_list>
#include <string_view>

namespace qm {

// The program's one way to standard error. Writes the bytes (the caller includes the line feed)
// in as few writes as the system allows. A missing, closed or refusing standard error drops the
// line without an error and without a SIGPIPE ending the process: a windowed program usually has
// no standard error at all.
void write_error_line(std::string_view line) noexcept;

// The same for a line given in parts, joined so that it goes out in one write where it can.
void write_error_line(std::initializer_list<std::string_view> parts) noexcept;

} // namespace qm
