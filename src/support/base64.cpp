/*
 * Converts between bytes and base64 text, using one alphabet for encoding and a table built from
 * it for decoding. Each group of four symbols carries 24 bits, which are three bytes. The decoder
 * refuses any text whose length is not a multiple of four, and any symbol outside the table except
 * padding at the end.
 */
#include "support/base64.hpp"

#include <array>
#include <cstdint>

namespace qm {
namespace {

constexpr int invalid_symbol = -1;
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte that is not in the alphabet maps to invalid_symbol; each alphabet character maps to
// its position, 0 to 63.
constexpr std::array<int, 256> make_decoding_table() {
    std::array<int, 256> table{};
    table.fill(invalid_symbol);
    for (std::size_t at = 0; at < alphabet.size(); ++at)
        table[static_cast<unsigned char>(alphabet[at])] = static_cast<int>(at);
    return table;
}

constexpr std::array<int, 256> decoding_table = make_decoding_table();

} // namespace

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    // The length check above guarantees at least four characters here, so text[size - 2] is in
    // range.
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        std::uint32_t group = 0;
        for (std::size_t digit = 0; digit < 4; ++digit) {
            const char symbol = text[at + digit];
            int value = decoding_table[static_cast<unsigned char>(symbol)];
            // Padding may only close the last group, and only in its last one or two places.
            if (symbol == '=' && last && digit >= 4 - padding) value = 0;
            if (value == invalid_symbol) return std::nullopt;
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        // Eight symbols ending in "==" give 3 + (3 - 2) = 4 bytes.
        const std::size_t produced = last ? 3 - padding : 3;
        for (std::size_t index = 0; index < produced; ++index)
            bytes.push_back(static_cast<std::uint8_t>(group >> (16 - 8 * index)));
    }
    return bytes;
}

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t at = 0;
    const auto byte = [&bytes](std::size_t index) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[index]));
    };
    for (; at + 3 <= bytes.size(); at += 3) {
        const std::uint32_t group = byte(at) << 16 | byte(at + 1) << 8 | byte(at + 2);
        out += alphabet[group >> 18 & 0x3f];
        out += alphabet[group >> 12 & 0x3f];
        out += alphabet[group >> 6 & 0x3f];
        out += alphabet[group & 0x3f];
    }
    const std::size_t left = bytes.size() - at;
    if (left > 0) {
        // A single leftover byte becomes two symbols plus "=="; two leftover bytes become three
        // symbols plus "=". The missing low bits are zero.
        const std::uint32_t group = byte(at) << 16 | (left == 2 ? byte(at + 1) << 8 : 0);
        out += alphabet[group >> 18 & 0x3f];
        out += alphabet[group >> 12 & 0x3f];
        out += left == 2 ? alphabet[group >> 6 & 0x3f] : '=';
        out += '=';
    }
    return out;
}

} // namespace qm
