/*
 * Turns bytes into Z85 text by packing each four bytes into a 32-bit number and writing it as five
 * base-85 digits.
 */
#include "shell/channel/z85.hpp"

#include <stdexcept>
#include <string_view>

namespace qm::channel {
namespace {

constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(alphabet.size() == 85);

} // namespace

std::string z85_encode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 4 != 0) throw std::invalid_argument("Z85 input length must be a multiple of 4");
    std::string text;
    text.reserve(bytes.size() / 4 * 5);
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        // Packs the group big-endian: bytes 01 02 03 04 give 0x01020304.
        std::uint32_t value = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                              (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
        char group[5];
        // Fills digits from the right, so the most significant digit comes first; 85^5 exceeds
        // 2^32, so five digits always hold the value.
        for (int digit = 4; digit >= 0; --digit) {
            group[digit] = alphabet[value % 85];
            value /= 85;
        }
        text.append(group, sizeof group);
    }
    return text;
}

} // namespace qm::channel
