#pragma once

#include <string>
#include <string_view>

namespace qm::app {

// The bridge file's content: {"action":...,"payload":...} in compact form, no trailing line feed.
// Strings are escaped as JSON requires and no further: quote and backslash, \b \t \n \f \r, every
// other character below U+0020 as \u00xx in lower-case hex, and everything else (slash, U+007F,
// non-ASCII) as the UTF-8 bytes it already is.
std::string bridge_file_text(std::string_view action, std::string_view payload);

} // namespace qm::app
