/*
 * Tests decode_message, which turns a page message text into a key, an optional command, arguments
 * (either JSON or decoded bytes) and an optional fault. The key is read first. Text from which no
 * key string can be read yields nothing. A readable key with any later problem yields a result
 * that keeps the key and carries a fault starting with invalid page message. The tests also pin
 * the nesting limit and the size cap, both applied after the key is read.
 */
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "shell/channel/message.hpp"

namespace qm::channel {
namespace {

using nlohmann::json;

// Twenty characters, the length of a page key text; decoding returns it unchanged.
constexpr std::string_view test_key = "0123456789abcdefghij";

// Wraps rest in an object whose first member is the test key. rest must start with a comma when it
// adds members; an empty rest gives an object holding only the key.
std::string with_key(std::string_view rest) {
    return "{\"key\":\"" + std::string(test_key) + "\"" + std::string(rest) + "}";
}

// Arrays nested `levels` deep around a zero: "[[0]]" for two.
std::string nested_arrays(std::size_t levels) {
    return std::string(levels, '[') + "0" + std::string(levels, ']');
}

TEST(decode_message, reads_key_command_and_arguments) {
    const auto decoded = decode_message(with_key(R"(,"cmd":"plugin:dialog|open","args":{"multiple":false})"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->key, test_key);
    EXPECT_EQ(decoded->command, "plugin:dialog|open");
    EXPECT_FALSE(decoded->fault);
    EXPECT_EQ(std::get<json>(decoded->arguments), json({{"multiple", false}}));
}

TEST(decode_message, member_order_does_not_matter_and_unknown_members_are_ignored) {
    const auto decoded =
        decode_message(R"({"args":[1,2],"extra":{"key":"nested"},"cmd":"exit_app","key":"0123456789abcdefghij"})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->key, test_key);
    EXPECT_EQ(decoded->command, "exit_app");
    EXPECT_FALSE(decoded->fault);
    // An argument value that is not an object is kept as it came; lookups then find no members.
    EXPECT_EQ(std::get<json>(decoded->arguments), json::array({1, 2}));
}

TEST(decode_message, missing_arguments_are_an_empty_object) {
    const auto decoded = decode_message(with_key(R"(,"cmd":"exit_app")"));
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->fault);
    EXPECT_EQ(std::get<json>(decoded->arguments), json::object());
}

TEST(decode_message, bytes_payload_is_base64_decoded) {
    // bytes is base64: AP8Q decodes to 00 FF 10, and the arguments become a byte_payload instead
    // of JSON.
    const auto decoded = decode_message(with_key(R"(,"cmd":"plugin:x|y","bytes":"AP8Q")"));
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->fault);
    EXPECT_EQ(std::get<byte_payload>(decoded->arguments), (byte_payload{0x00, 0xFF, 0x10}));
}

// Texts from which no key can be read: handled like a wrong key.
TEST(decode_message, text_without_a_readable_key_yields_nothing) {
    // Non-object texts, plus objects whose key is missing, not a string, repeated (even with equal
    // copies), cut off, placed after nesting too deep to get past, or holding bytes that are not
    // valid UTF-8.
    const std::string cases[] = {
        "",
        "not json",
        "null",
        "\"0123456789abcdefghij\"",
        "[\"0123456789abcdefghij\"]",
        R"({"cmd":"exit_app","args":{}})",
        R"({"key":5,"cmd":"exit_app"})",
        R"({"key":null,"cmd":"exit_app"})",
        R"({"key":["0123456789abcdefghij"],"cmd":"exit_app"})",
        R"({"key":"0123456789abcdefghij","key":"0123456789abcdefghij","cmd":"exit_app"})",
        R"({"cmd":"exit_app","key)",
        R"({"args":)" + nested_arrays(100000) + R"(,"key":"0123456789abcdefghij","cmd":"exit_app"})",
        nested_arrays(1000000),
        "{\"key\":\"01234\xff\xfe"
        "56789abcdefghij\",\"cmd\":\"exit_app\"}",
    };
    // Only the first 80 characters are printed, since some cases are a million characters long.
    for (const auto& text : cases) EXPECT_FALSE(decode_message(text)) << text.substr(0, 80);
}

TEST(decode_message, readable_key_with_unreadable_rest_carries_a_fault) {
    struct fault_case {
        std::string text;
        bool command_known;
    };
    // command_known tells whether cmd was read before the fault. A cut-off text, trailing text, a
    // missing, non-string or repeated cmd leave it unknown. Both args and bytes, a repeated args,
    // or a bad bytes value come after cmd and keep it.
    const fault_case cases[] = {
        {with_key(R"(,"cmd":"exit_app","args":{)"), false},
        {with_key(R"(,"cmd":"exit_app","args":{}} trailing)"), false},
        {with_key(R"(,"args":)" + nested_arrays(1000000)), false},
        {with_key(""), false},
        {with_key(R"(,"cmd":7)"), false},
        {with_key(R"(,"cmd":"exit_app","cmd":"floating_bridge")"), false},
        {with_key(R"(,"cmd":"exit_app","args":{},"bytes":"")"), true},
        {with_key(R"(,"cmd":"exit_app","args":{},"args":{})"), true},
        {with_key(R"(,"cmd":"exit_app","bytes":"not base64!")"), true},
        {with_key(R"(,"cmd":"exit_app","bytes":12)"), true},
    };
    for (const auto& c : cases) {
        const auto decoded = decode_message(c.text);
        ASSERT_TRUE(decoded) << c.text.substr(0, 80);
        EXPECT_EQ(decoded->key, test_key);
        ASSERT_TRUE(decoded->fault) << c.text.substr(0, 80);
        EXPECT_TRUE(decoded->fault->starts_with("invalid page message: ")) << *decoded->fault;
        EXPECT_EQ(decoded->command.has_value(), c.command_known) << c.text.substr(0, 80);
    }
}

TEST(decode_message, nesting_is_accepted_up_to_the_limit_and_refused_past_it) {
    // The message object is the first level, so the arguments may add one level less than the limit.
    const auto at_limit = decode_message(with_key(R"(,"cmd":"c","args":)" + nested_arrays(max_nesting_depth - 1)));
    ASSERT_TRUE(at_limit);
    EXPECT_FALSE(at_limit->fault);

    // The fault text names 128, so the test expects max_nesting_depth to be 128.
    const auto past_limit = decode_message(with_key(R"(,"cmd":"c","args":)" + nested_arrays(max_nesting_depth)));
    ASSERT_TRUE(past_limit);
    ASSERT_TRUE(past_limit->fault);
    EXPECT_EQ(*past_limit->fault, "invalid page message: it nests deeper than 128 levels");
}

TEST(decode_message, size_is_capped_after_the_key_is_read) {
    // A filler of max_message_bytes characters alone reaches the cap, and the key and other
    // members push the text past it. The message is refused with the size fault while the key is
    // still returned.
    const std::size_t filler = max_message_bytes;
    const auto oversized =
        decode_message(with_key(R"(,"cmd":"floating_bridge","args":{"payload":")" + std::string(filler, 'a') + "\"}"));
    ASSERT_TRUE(oversized);
    ASSERT_TRUE(oversized->fault);
    EXPECT_EQ(*oversized->fault, "invalid page message: it is larger than 32 MiB");

    // A large message below the cap, such as a whole imported script, decodes.
    const std::string script(4u * 1024u * 1024u, 'x');
    const auto large = decode_message(with_key(R"(,"cmd":"floating_bridge","args":{"payload":")" + script + "\"}"));
    ASSERT_TRUE(large);
    EXPECT_FALSE(large->fault);
    // The 4 MiB payload arrives whole, so text below the cap is not cut short.
    EXPECT_EQ(std::get<json>(large->arguments)["payload"].get_ref<const std::string&>().size(), script.size());
}

} // namespace
} // namespace qm::channel
