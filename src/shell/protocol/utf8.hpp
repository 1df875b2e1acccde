#pragma once

#include <string>
#include <string_view>

namespace qm::protocol {

// `bytes` as UTF-8 text: each maximal ill-formed subsequence becomes one U+FFFD, the practice
// that Unicode recommends and that browsers' decoders follow. Valid input comes back unchanged.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

} // namespace qm::protocol
