#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qm::test {

// Bytes as readable ASCII, so that a parameterised case names itself in test output and CTest:
// printable characters stay, others become \xNN, and long texts are cut after `limit` bytes.
inline std::string printable(std::string_view bytes, std::size_t limit = 40) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x21 && byte < 0x7F && byte != '\\') {
            out.push_back(static_cast<char>(byte));
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        }
    }
    if (bytes.size() > limit) out += "...";
    return out.empty() ? "(empty)" : out;
}

} // namespace qm::test
