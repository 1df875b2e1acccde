#pragma once

#include <string_view>

#include "support/error_line.hpp"

namespace qm {

// Prints the report of a fatal error on a thread: "[quillmarquee] fatal error on thread '<name>': <message>".
inline void report_fatal(std::string_view thread_name, std::string_view message) {
    write_error_line({"[quillmarquee] fatal error on thread '", thread_name, "': ", message, "\n"});
}

} // namespace qm
