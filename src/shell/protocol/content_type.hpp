#pragma once

#include <optional>
#include <string_view>

namespace qm::protocol {

// The type that a known file signature at the start of `bytes` names: common image, media,
// archive and font formats, HTML, XML and shell scripts. Nothing when no signature matches.
// No signature yields "text/plain".
[[nodiscard]] std::optional<std::string_view> sniff_content_type(std::string_view bytes);

// The type for the text after the last "." of `request_path`; "text/html" when the extension is
// not in the table or the path has no ".". Extensions match case-sensitively.
[[nodiscard]] std::string_view content_type_for_extension(std::string_view request_path);

// The Content-Type of a served asset: a sniffed type wins, except for a request path ending in
// ".svg" (SVG is XML, and sniffing would call it "text/xml"); otherwise the extension decides.
// `request_path` is the normalised, decoded request path, not the served asset's path.
[[nodiscard]] std::string_view content_type(std::string_view bytes, std::string_view request_path);

} // namespace qm::protocol
