#pragma once

#include <string>
#include <string_view>

namespace qm::app {

// Appends `text` as a JSON string: quote and backslash escaped, \b \t \n \f \r, every other
// character below U+0020 as \u00xx in lower-case hex, and everything else (slash, U+007F,
// non-ASCII) as the UTF-8 bytes it already is.
void append_json_string(std::string& out, std::string_view text);

// The bridge file's content: {"action":...,"payload":...} in compact form, no trailing line feed.
std::string bridge_file_text(std::string_view action, std::string_view payload);

} // namespace qm::app
