#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qm::channel {

// Decodes standard base64 (RFC 4648 alphabet, "=" padding, length a multiple of four), as the
// page's btoa() writes it. Anything else, white space included, is refused with nullopt.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

} // namespace qm::channel
