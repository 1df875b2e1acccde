#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qm::channel {

// Encodes bytes as Z85 text: every four bytes (big-endian) become five characters of the Z85
// alphabet. The length must be a multiple of four; anything else is a programming error and throws
// std::invalid_argument.
std::string z85_encode(std::span<const std::uint8_t> bytes);

} // namespace qm::channel
