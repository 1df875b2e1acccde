#pragma once

#include <string>
#include <string_view>

namespace qm::services {

// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks) of any bytes, as the page's
// atob() reads it.
std::string base64_encode(std::string_view bytes);

} // namespace qm::services
