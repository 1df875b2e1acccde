#pragma once

#include <cstdio>
#include <string_view>

namespace qm {

// Prints the report of a fatal error on a thread: "[quillmarquee] fatal error on thread '<name>': <message>".
inline void report_fatal(std::string_view thread_name, std::string_view message) {
    std::fprintf(stderr, "[quillmarquee] fatal error on thread '%.*s': %.*s\n", static_cast<int>(thread_name.size()),
                 thread_name.data(), static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
}

} // namespace qm
