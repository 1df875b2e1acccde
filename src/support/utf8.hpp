#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// Well-formed UTF-8 as the Unicode Standard defines it (Table 3-7): no overlong forms, no
// surrogates, nothing above U+10FFFF. The three readings below share this one decoder, so text
// that one of them accepts is accepted by all.

// Whether `bytes` are well-formed UTF-8 as they are.
[[nodiscard]] bool is_utf8(std::string_view bytes);

// `bytes` as UTF-8 text: each maximal ill-formed subsequence becomes one U+FFFD, the practice
// that Unicode recommends and that browsers' decoders follow. Valid input comes back unchanged.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

// The code points of well-formed UTF-8, or nullopt for anything else.
[[nodiscard]] std::optional<std::u32string> decode_utf8(std::string_view bytes);

// The text's UTF-16 code units as little-endian bytes, without a terminator: how a string is held
// where it is stored as UTF-16. Ill-formed parts become U+FFFD, as `utf8_lossy` reads them.
[[nodiscard]] std::string utf16le_bytes(std::string_view utf8);

} // namespace qm
