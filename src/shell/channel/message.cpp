/*
 * Decodes a page message in two passes: a SAX scan that keeps only the count and last string value
 * of the top-level key, cmd, args and bytes members while counting nesting depth, then, only when
 * args is present, a full parse to lift that member out. decode_message reads the key before
 * judging anything else, so any later problem becomes a fault that a holder of the right key is
 * answered with. Faults are then tested in a fixed order: depth, JSON validity, size, cmd, args
 * and bytes together, base64.
 */
#include "shell/channel/message.hpp"

#include <array>

#include "support/base64.hpp"

namespace qm::channel {
namespace {

using json = nlohmann::json;

constexpr std::string_view fault_prefix = "invalid page message: ";

// The members of the message object that mean something.
enum class member { key, cmd, args, bytes, other };

member member_named(std::string_view name) {
    constexpr std::array<std::pair<std::string_view, member>, 4> names{{
        {"key", member::key},
        {"cmd", member::cmd},
        {"args", member::args},
        {"bytes", member::bytes},
    }};
    for (const auto& [text, which] : names)
        if (text == name) return which;
    return member::other;
}

// What one member of the message object held, as far as the scan needs to know.
struct member_seen {
    // How many times the member name appeared at the top level; more than one is refused later.
    int count = 0;
    std::optional<std::string> text; // set when the (last) value was a string
};

// A SAX pass over the message that builds nothing but the top-level strings it needs. It keeps
// only a depth counter, so it cannot recurse, and it stops at the first level past the limit.
class top_level_scan final : public json::json_sax_t {
public:
    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }

    bool string(string_t& value) override {
        // Only a direct member value counts; strings nested deeper never overwrite it.
        if (m_depth == 1) seen().text = std::move(value);
        return scalar();
    }

    bool start_object(std::size_t) override {
        if (m_depth == 0) m_top_is_object = true;
        return open();
    }
    bool start_array(std::size_t) override {
        // A top-level array stops the scan with top_is_object still false, so decoding yields
        // nullopt.
        if (m_depth == 0) return false;
        return open();
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    // Resetting text on each matching key means the text reflects only the latest value, so a
    // later non-string value leaves it empty.
    bool key(string_t& name) override {
        if (m_depth == 1) {
            m_current = member_named(name);
            if (m_current != member::other) {
                ++seen().count;
                seen().text.reset();
            }
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        m_broken = true;
        return false;
    }

    [[nodiscard]] bool top_is_object() const { return m_top_is_object; }
    [[nodiscard]] bool too_deep() const { return m_too_deep; }
    [[nodiscard]] bool broken() const { return m_broken; }
    [[nodiscard]] member_seen& get(member which) { return m_members[static_cast<std::size_t>(which)]; }

private:
    member_seen& seen() { return get(m_current); }

    // A scalar at depth 0 means the whole text is not an object, so the parse stops.
    bool scalar() const { return m_depth != 0; }

    bool open() {
        if (m_depth == 1) seen().text.reset();
        // The message object itself is depth 1; with a limit of 128, the 129th nested opening
        // fails.
        if (++m_depth > max_nesting_depth) {
            m_too_deep = true;
            return false;
        }
        return true;
    }
    bool close() {
        --m_depth;
        return true;
    }

    std::size_t m_depth = 0;
    member m_current = member::other;
    // One slot per member value, other included, indexed by the enum's numeric value.
    std::array<member_seen, 5> m_members{};
    bool m_top_is_object = false;
    bool m_too_deep = false;
    bool m_broken = false;
};

std::string fault_text(std::string_view reason) {
    return std::string(fault_prefix) + std::string(reason);
}

} // namespace

std::optional<message> decode_message(std::string_view text) {
    top_level_scan scan;
    // False on a syntax error or when any callback stopped the scan (too deep, top level not an
    // object).
    const bool whole = json::sax_parse(text, &scan);

    member_seen& key = scan.get(member::key);
    // A scan that broke off after a readable key still yields that key.
    if (!scan.top_is_object() || key.count != 1 || !key.text) return std::nullopt;
    message decoded;
    decoded.key = std::move(*key.text);

    // Tested before validity because stopping at the depth limit also makes sax_parse return
    // false.
    if (scan.too_deep()) {
        decoded.fault = fault_text("it nests deeper than " + std::to_string(max_nesting_depth) + " levels");
        return decoded;
    }
    if (!whole) {
        decoded.fault = fault_text("it is not valid JSON");
        return decoded;
    }
    // With 32 MiB as the limit the text reads "larger than 32 MiB".
    if (text.size() > max_message_bytes) {
        decoded.fault = fault_text("it is larger than " + std::to_string(max_message_bytes / (1024 * 1024)) + " MiB");
        return decoded;
    }

    member_seen& command = scan.get(member::cmd);
    if (command.count != 1 || !command.text) {
        decoded.fault = fault_text("member cmd must be given once, as a string");
        return decoded;
    }
    decoded.command = std::move(*command.text);

    const member_seen& args = scan.get(member::args);
    member_seen& bytes = scan.get(member::bytes);
    // Catches both one of each and either one given twice, since each case sums to two.
    if (args.count + bytes.count > 1) {
        decoded.fault = fault_text("it must carry at most one of args and bytes, once");
        return decoded;
    }
    if (bytes.count == 1) {
        // A bytes value that was not a string has no text and is refused like bad base64.
        auto raw = bytes.text ? base64_decode(*bytes.text) : std::nullopt;
        if (!raw) {
            decoded.fault = fault_text("member bytes must be a base64 string");
            return decoded;
        }
        decoded.arguments = std::move(*raw);
    } else if (args.count == 1) {
        // The scan has proved the text whole and within the depth limit, so this parse succeeds
        // and nothing built from it nests deeper than the limit.
        json document = json::parse(text, nullptr, false);
        if (!document.is_object()) {
            decoded.fault = fault_text("it is not valid JSON");
            return decoded;
        }
        decoded.arguments = std::move(document["args"]);
    }
    return decoded;
}

} // namespace qm::channel
