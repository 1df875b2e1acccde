/*
 * Checks base64_encode against a table of known encodings, round-trips every byte value through
 * base64_decode, and checks that the decoder accepts only padded text in the standard alphabet.
 * Each table row pairs the raw bytes with the exact text expected.
 */
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/base64.hpp"

namespace qm {
namespace {

struct encoding {
    std::string bytes;
    std::string text;
};

// RFC 4648's vectors cover every padding case; the rest are bytes that a text decoder would
// alter and that must arrive at the page unchanged.
const encoding encodings[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"\xEF\xBB\xBF"
     "abc",
     "77u/YWJj"},
    {"\xFF\xFE\x80", "//6A"},
    {std::string("a\0b", 3), "YQBi"},
    {"\xFB\xFF\xBF", "+/+/"},
};

TEST(base64_encode, writes_standard_padded_text) {
    for (const encoding& expected : encodings) EXPECT_EQ(base64_encode(expected.bytes), expected.text);
}

TEST(base64_encode, decodes_back_through_the_channel_decoder) {
    std::string every_byte;
    // every_byte holds each value 0 to 255 once, in order, so a prefix of it covers every byte up
    // to its length.
    for (int value = 0; value < 256; ++value) every_byte += static_cast<char>(value);
    // Three lengths, one for each way the last group ends.
    for (const std::size_t length : {254u, 255u, 256u}) {
        // 254 = 84*3+2, 255 = 85*3 and 256 = 85*3+1, so the encoded text ends with one '=', no
        // padding and two '=' in turn.
        const std::string bytes = every_byte.substr(0, length);
        const auto decoded = base64_decode(base64_encode(bytes));
        ASSERT_TRUE(decoded) << length;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), bytes);
    }
}

TEST(base64_decode, decodes_padded_text_and_refuses_everything_else) {
    struct base64_case {
        std::string_view text;
        std::optional<std::string> bytes;
    };
    // A nullopt result means the decoder must refuse the text: padding missing or of the wrong
    // count, padding before the end, whitespace, or a character outside the alphabet such as '-'.
    const base64_case cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYmFy", "foobar"},
        {"+/+/", "\xfb\xff\xbf"},
        {"Zg", std::nullopt},
        {"Zg=", std::nullopt},
        {"Z===", std::nullopt},
        {"====", std::nullopt},
        {"Zg==Zm9v", std::nullopt},
        {"Zm=v", std::nullopt},
        {"Zm9v\n", std::nullopt},
        {"Zm 9", std::nullopt},
        {"Zm9-", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decoded = base64_decode(c.text);
        // Presence is compared first and fatally, so *c.bytes is read only when both sides hold a
        // value.
        ASSERT_EQ(decoded.has_value(), c.bytes.has_value()) << c.text;
        if (decoded) EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes) << c.text;
    }
}

} // namespace
} // namespace qm
