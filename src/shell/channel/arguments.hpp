#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/result.hpp"

namespace qm::channel {

// Raw bytes that a page passed in place of an argument object.
using byte_payload = std::vector<std::uint8_t>;
// A call's arguments as the page passed them: a JSON value (normally an object) or raw bytes.
using payload = std::variant<nlohmann::json, byte_payload>;

// One kind of argument value: its name in "expected {}" and the test a value must pass.
struct argument_kind {
    std::string_view expected;
    bool (*accepts)(const nlohmann::json&);
};

inline constexpr argument_kind string_argument{"a string",
                                               [](const nlohmann::json& value) { return value.is_string(); }};
inline constexpr argument_kind bool_argument{"a boolean",
                                             [](const nlohmann::json& value) { return value.is_boolean(); }};
inline constexpr argument_kind object_argument{"a map", [](const nlohmann::json& value) { return value.is_object(); }};

// How the JSON reader names a value in a type error, in the reader's own style: "integer `5`",
// "floating point `1.5`", "boolean `true`", "string \"x\"", "null", "sequence", "map".
std::string describe_value(const nlohmann::json& value);

// "invalid args `{key}` for command `{command}`: {reason}".
qm::error argument_error(std::string_view key, std::string_view command, std::string_view reason);

// Finds the member `key` of the argument object and checks its kind. Members are matched exactly
// (case-sensitive); a value that is not an object has no members. The error is the full argument
// error text, with `command` as the command is named when dispatched (the part after "|").
qm::result<const nlohmann::json*> take_argument(const payload& arguments, std::string_view command,
                                                std::string_view key, const argument_kind& kind);
// As take_argument, but a missing member or null yields nullptr instead of an error.
qm::result<const nlohmann::json*> take_optional_argument(const payload& arguments, std::string_view command,
                                                         std::string_view key, const argument_kind& kind);

qm::result<std::string> take_string(const payload& arguments, std::string_view command, std::string_view key);
qm::result<bool> take_bool(const payload& arguments, std::string_view command, std::string_view key);
qm::result<nlohmann::json> take_object(const payload& arguments, std::string_view command, std::string_view key);

qm::result<std::optional<std::string>> take_optional_string(const payload& arguments, std::string_view command,
                                                            std::string_view key);
qm::result<std::optional<bool>> take_optional_bool(const payload& arguments, std::string_view command,
                                                   std::string_view key);
qm::result<std::optional<nlohmann::json>> take_optional_object(const payload& arguments, std::string_view command,
                                                               std::string_view key);

} // namespace qm::channel
