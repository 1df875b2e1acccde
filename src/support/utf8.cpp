/*
 * Decodes UTF-8 one sequence at a time through next_sequence, which each public function calls at
 * its current offset before advancing by the returned length. is_utf8 and decode_utf8 stop at the
 * first ill-formed sequence, while utf8_lossy and utf16le_bytes substitute for it and go on.
 */
#include "support/utf8.hpp"

#include <cstddef>

namespace qm {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

struct sequence {
    std::size_t length; // bytes consumed
    bool valid;
    char32_t value; // the code point, when valid
};

// The well-formed sequence that starts at `i`, or the maximal prefix of one that is cut short.
// Lead bytes restrict the second byte so that overlong forms, surrogates and code points above
// U+10FFFF are ill-formed (Table 3-7 of the Unicode Standard).
sequence next_sequence(std::string_view s, std::size_t i) {
    // Every return consumes at least one byte, because the loop below starts at k = 1, so each
    // caller's loop always moves forward.
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) return {1, true, lead};
    std::size_t length = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0, C1 and F5 to FF never start a sequence, and neither do the continuation bytes 80 to BF;
    // C0 and C1 could only spell values below 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        // E0 needs A0 or above so no value under 0x800 takes three bytes; ED stops at 9F to keep
        // out D800 to DFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        // F0 needs 90 or above so no value under 0x10000 takes four bytes; F4 stops at 8F so
        // nothing passes 0x10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, false, 0};
    }
    for (std::size_t k = 1; k < length; ++k) {
        // A cut-short prefix consumes the k bytes read so far, which makes them one replacement;
        // E0 80 fails at k = 1, and the 80 is then read as a bad lead of its own.
        if (i + k >= s.size()) return {k, false, 0};
        const auto byte = static_cast<unsigned char>(s[i + k]);
        if (byte < low || byte > high) return {k, false, 0};
        // Worked: C2 A2 starts at 0x02 and becomes (0x02 << 6) | 0x22 = 0xA2; the narrowed range
        // applies only to the second byte.
        value = (value << 6) | (byte & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {length, true, value};
}

} // namespace

bool is_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const sequence seq = next_sequence(bytes, i);
        if (!seq.valid) return false;
        i += seq.length;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const sequence seq = next_sequence(bytes, i);
        if (seq.valid) out.append(bytes.substr(i, seq.length));
        else out.append(replacement);
        i += seq.length;
    }
    return out;
}

std::optional<std::u32string> decode_utf8(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const sequence seq = next_sequence(bytes, i);
        if (!seq.valid) return std::nullopt;
        out.push_back(seq.value);
        i += seq.length;
    }
    return out;
}

std::string utf16le_bytes(std::string_view utf8) {
    std::string out;
    // Each UTF-8 byte yields at most two output bytes, and a four-byte sequence yields a four-byte
    // surrogate pair, so twice the input is an upper bound.
    out.reserve(2 * utf8.size());
    const auto unit = [&out](char32_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const sequence seq = next_sequence(utf8, i);
        const char32_t c = seq.valid ? seq.value : U'\uFFFD';
        if (c < 0x10000) {
            unit(c);
        } else {
            // Worked: 0x1F600 minus 0x10000 is 0xF600, which gives 0xD83D and 0xDE00, written as
            // 3D D8 00 DE.
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        i += seq.length;
    }
    return out;
}

} // namespace qm
