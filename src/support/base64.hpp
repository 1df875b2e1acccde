#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Decodes standard base64 (RFC 4648 alphabet, "=" padding, length a multiple of four), as the
// page's btoa() writes it. Anything else, white space included, is refused with nullopt.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks) of any bytes, as the page's
// atob() reads it.
std::string base64_encode(std::string_view bytes);

} // namespace qm
