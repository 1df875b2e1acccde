/*
 * Reads a command's named arguments out of a page payload and builds the error messages for
 * missing or wrongly typed ones. find_member locates a key in a JSON payload. take_argument and
 * take_optional_argument check the value against an argument_kind, and the typed take_ helpers
 * convert the checked value. For wrong-type messages, describe_value renders the offending value
 * through describe_float and quote_string. Every error is wrapped by argument_error with the key
 * and the command.
 */
#include "shell/channel/arguments.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qm::channel {
namespace {

// Floats in the reader's style: the shortest digits that read back to the same number, written
// without an exponent and always with a decimal point ("100.0", "0.0000001", "-0.0").
std::string describe_float(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    // Scientific format without a precision gives the shortest digits that read back exactly;
    // 100.0 becomes "1e+02".
    const auto converted = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(converted.ptr - buffer));
    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t exponent_at = text.find('e');
    std::string digits;
    // The mantissa digits with the point removed, so "1.2345e-07" gives "12345".
    for (const char symbol : text.substr(0, exponent_at))
        if (symbol != '.') digits += symbol;
    std::string_view exponent_text = text.substr(exponent_at + 1);
    // from_chars does not accept a leading "+", so it is removed first; a "-" is kept and read as
    // negative.
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

    // The decimal point sits after this many of the digits (none or all of them at the edges).
    const long point = exponent + 1L;
    const auto digit_count = static_cast<long>(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= digit_count) {
        out += digits;
        out.append(static_cast<std::size_t>(point - digit_count), '0');
        out += ".0";
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
    return out;
}

// A string between double quotes with the debug escapes of the reader's language: quote,
// backslash, \t \r \n \0, and other control characters (C0, DEL, C1) as \u{hex}.
std::string quote_string(std::string_view text) {
    std::string out = "\"";
    const auto hex_escape = [&out](unsigned code) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "\\u{%x}", code);
        out += buffer;
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\0': out += "\\0"; break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                hex_escape(byte);
            } else if (byte == 0xc2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                       static_cast<unsigned char>(text[at + 1]) <= 0x9f) {
                hex_escape(static_cast<unsigned char>(text[++at]));
            } else {
                // Other bytes, including the remaining bytes of multi-byte UTF-8 sequences, are
                // copied unchanged.
                out += static_cast<char>(byte);
            }
        }
    }
    out += '"';
    return out;
}

// The member's value, nullptr when it is missing, or the error for a bytes payload.
qm::result<const nlohmann::json*> find_member(const payload& arguments, std::string_view command,
                                              std::string_view key) {
    const auto* object = std::get_if<nlohmann::json>(&arguments);
    // A bytes payload has no keys, so looking one up is an error rather than a missing key.
    if (object == nullptr) {
        return argument_error(key, command,
                              "command " + std::string(command) + " expected a value for key " + std::string(key) +
                                  " but the IPC call used a bytes payload");
    }
    // A JSON payload that is not an object is treated as having no members, so the key reads as
    // missing.
    if (!object->is_object()) return static_cast<const nlohmann::json*>(nullptr);
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &*found;
}

qm::error missing_key(std::string_view command, std::string_view key) {
    return argument_error(key, command,
                          "command " + std::string(command) + " missing required key " + std::string(key));
}

qm::error wrong_type(std::string_view command, std::string_view key, const nlohmann::json& value,
                     const argument_kind& kind) {
    return argument_error(key, command,
                          "invalid type: " + describe_value(value) + ", expected " + std::string(kind.expected));
}

template <typename T, typename Read>
qm::result<T> take_typed(const payload& arguments, std::string_view command, std::string_view key,
                         const argument_kind& kind, Read read) {
    // read is applied only after take_argument has found the key and kind.accepts has approved its
    // value.
    auto found = take_argument(arguments, command, key, kind);
    if (!found) return qm::error{found.error_message()};
    return read(**found);
}

template <typename T, typename Read>
qm::result<std::optional<T>> take_optional_typed(const payload& arguments, std::string_view command,
                                                 std::string_view key, const argument_kind& kind, Read read) {
    auto found = take_optional_argument(arguments, command, key, kind);
    if (!found) return qm::error{found.error_message()};
    // A missing key and an explicit null both give an empty optional rather than an error.
    if (*found == nullptr) return std::optional<T>{};
    return std::optional<T>{read(**found)};
}

std::string read_string(const nlohmann::json& value) {
    return value.get<std::string>();
}
bool read_bool(const nlohmann::json& value) {
    return value.get<bool>();
}
// Returns a copy of the checked value, since the result is held by value.
nlohmann::json read_object(const nlohmann::json& value) {
    return value;
}

} // namespace

std::string describe_value(const nlohmann::json& value) {
    using kind = nlohmann::json::value_t;
    // Numbers, booleans and strings are described with their value, and containers only by their
    // kind.
    switch (value.type()) {
    case kind::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    // Unsigned and signed integers print alike, so 5 reads "integer `5`" however the JSON stored
    // it.
    case kind::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case kind::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case kind::number_float: return "floating point `" + describe_float(value.get<double>()) + "`";
    case kind::string: return "string " + quote_string(value.get_ref<const std::string&>());
    case kind::array: return "sequence";
    case kind::object: return "map";
    case kind::binary: return "byte array";
    // null and discarded fall through to the final "null".
    case kind::null:
    case kind::discarded: break;
    }
    return "null";
}

qm::error argument_error(std::string_view key, std::string_view command, std::string_view reason) {
    // Key "path", command "read" and reason r give "invalid args `path` for command `read`: r".
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += reason;
    return qm::error{std::move(text)};
}

qm::result<const nlohmann::json*> take_argument(const payload& arguments, std::string_view command,
                                                std::string_view key, const argument_kind& kind) {
    auto found = find_member(arguments, command, key);
    if (!found) return found;
    // Only an absent key is reported as missing. A null value reaches kind.accepts and is judged
    // like any other value.
    if (*found == nullptr) return missing_key(command, key);
    if (!kind.accepts(**found)) return wrong_type(command, key, **found, kind);
    return found;
}

qm::result<const nlohmann::json*> take_optional_argument(const payload& arguments, std::string_view command,
                                                         std::string_view key, const argument_kind& kind) {
    auto found = find_member(arguments, command, key);
    // A bytes-payload error and an absent key both pass through unchanged, the absent key as
    // nullptr.
    if (!found || *found == nullptr) return found;
    // For optional arguments an explicit null counts as absent, and this is decided before the
    // type check.
    if ((*found)->is_null()) return static_cast<const nlohmann::json*>(nullptr);
    if (!kind.accepts(**found)) return wrong_type(command, key, **found, kind);
    return found;
}

qm::result<std::string> take_string(const payload& arguments, std::string_view command, std::string_view key) {
    return take_typed<std::string>(arguments, command, key, string_argument, read_string);
}

qm::result<bool> take_bool(const payload& arguments, std::string_view command, std::string_view key) {
    return take_typed<bool>(arguments, command, key, bool_argument, read_bool);
}

qm::result<nlohmann::json> take_object(const payload& arguments, std::string_view command, std::string_view key) {
    return take_typed<nlohmann::json>(arguments, command, key, object_argument, read_object);
}

qm::result<std::optional<std::string>> take_optional_string(const payload& arguments, std::string_view command,
                                                            std::string_view key) {
    return take_optional_typed<std::string>(arguments, command, key, string_argument, read_string);
}

qm::result<std::optional<bool>> take_optional_bool(const payload& arguments, std::string_view command,
                                                   std::string_view key) {
    return take_optional_typed<bool>(arguments, command, key, bool_argument, read_bool);
}

qm::result<std::optional<nlohmann::json>> take_optional_object(const payload& arguments, std::string_view command,
                                                               std::string_view key) {
    return take_optional_typed<nlohmann::json>(arguments, command, key, object_argument, read_object);
}

} // namespace qm::channel
