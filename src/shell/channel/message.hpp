#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/channel/arguments.hpp"

namespace qm::channel {

// Largest page message that is decoded. A whole imported script (at most 1 MiB of UTF-8) fits
// many times over, even with every character escaped.
inline constexpr std::size_t max_message_bytes = 32u * 1024u * 1024u;
// Deepest nesting of arrays and objects, the message object itself counting as one level. The
// program's commands take flat objects; the limit only keeps hostile input from exhausting the
// stack of whoever walks the arguments later.
inline constexpr std::size_t max_nesting_depth = 128;

// One page message as the shell's start script posts it:
// {"key":"<invoke key>","cmd":"<command>","args":<JSON>} or "bytes":"<base64>" in place of "args".
struct message {
    std::string key;
    // nullopt when the command name cannot be read; `fault` then says why.
    std::optional<std::string> command;
    // The argument value, an empty object when the message carries neither "args" nor "bytes"
    // (the page's invoke leaves out an empty argument object).
    payload arguments = nlohmann::json::object();
    // Why the rest of a message with a readable key cannot be used; the call is answered with it.
    std::optional<std::string> fault;
};

// Decodes a posted message. Any text, of any size and shape, either decodes or is refused; none
// makes this throw or recurse without bound.
//
// nullopt means that no invoke key can be read: the text is not a JSON object, or its "key" is
// missing, not a string or given twice, or the text breaks off before the key. Such a message is
// handled exactly like one with a wrong key. A message whose key can be read but whose command or
// arguments cannot (bad JSON after the key, too large, too deep, "cmd" missing, both "args" and
// "bytes", "bytes" not base64, a member given twice) carries `fault`, so that a caller holding the
// right key gets an answer instead of a promise that never settles.
std::optional<message> decode_message(std::string_view text);

} // namespace qm::channel
