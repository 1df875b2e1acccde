/*
 * Turns a file extension into a glob pattern that ignores ASCII case, such as "*.[pP][nN][gG]" for
 * "png".
 */
#include "shell/services/file_pattern.hpp"

namespace qm::services {
namespace {

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

// An empty extension yields "*.", which matches names that end in a dot.
std::string extension_pattern(std::string_view extension) {
    std::string pattern = "*.";
    for (const char c : extension) {
        // Each ASCII letter becomes a bracket class with both cases. Glob metacharacters get a
        // backslash so they match themselves.
        if (is_ascii_letter(c)) {
            pattern += '[';
            pattern += lower(c);
            pattern += upper(c);
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            pattern += '\\';
            pattern += c;
        } else {
            // Bytes of non-ASCII characters are copied as they are, so the character stays whole.
            pattern += c;
        }
    }
    return pattern;
}

} // namespace qm::services
