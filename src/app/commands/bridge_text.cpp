#include "app/commands/bridge_text.hpp"

namespace qm::app {

void append_json_string(std::string& out, std::string_view text) {
    constexpr char hex_digits[] = "0123456789abcdef";
    out += '"';
    for (const char symbol : text) {
        const auto byte = static_cast<unsigned char>(symbol);
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hex_digits[byte >> 4];
                out += hex_digits[byte & 0x0f];
            } else {
                out += symbol;
            }
        }
    }
    out += '"';
}

std::string bridge_file_text(std::string_view action, std::string_view payload) {
    std::string text = "{\"action\":";
    text.reserve(text.size() + action.size() + payload.size() + 16);
    append_json_string(text, action);
    text += ",\"payload\":";
    append_json_string(text, payload);
    text += '}';
    return text;
}

} // namespace qm::app
