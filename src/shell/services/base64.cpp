/*
 * Encodes bytes as base64 text. Each full three-byte group becomes four characters, and one or two
 * trailing bytes become a final padded group of four.
 */
#include "shell/services/base64.hpp"

#include <cstdint>

namespace qm::services {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t at = 0;
    const auto byte = [&bytes](std::size_t index) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[index])); };
    for (; at + 3 <= bytes.size(); at += 3) {
        // The three bytes form a 24-bit group that is read as four 6-bit indices; e.g. "Man"
        // (0x4D, 0x61, 0x6E) gives indices 19, 22, 5, 46, which is "TWFu".
        const std::uint32_t group = byte(at) << 16 | byte(at + 1) << 8 | byte(at + 2);
        out += alphabet[group >> 18 & 0x3f];
        out += alphabet[group >> 12 & 0x3f];
        out += alphabet[group >> 6 & 0x3f];
        out += alphabet[group & 0x3f];
    }
    const std::size_t left = bytes.size() - at;
    if (left > 0) {
        // Missing bytes count as zero: one byte left gives two characters and "==", two bytes give
        // three characters and "=".
        const std::uint32_t group = byte(at) << 16 | (left == 2 ? byte(at + 1) << 8 : 0);
        out += alphabet[group >> 18 & 0x3f];
        out += alphabet[group >> 12 & 0x3f];
        out += left == 2 ? alphabet[group >> 6 & 0x3f] : '=';
        out += '=';
    }
    return out;
}

} // namespace qm::services
