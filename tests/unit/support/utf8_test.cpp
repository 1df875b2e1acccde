#include "support/utf8.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "printable.hpp"

namespace {

using namespace std::string_literals;

struct utf8_case {
    std::string input;
    std::string expected;
};

void PrintTo(const utf8_case& c, std::ostream* os) {
    *os << qm::test::printable(c.input);
}

class utf8_lossy : public testing::TestWithParam<utf8_case> {};

TEST_P(utf8_lossy, replaces_each_maximal_ill_formed_part) {
    EXPECT_EQ(qm::utf8_lossy(GetParam().input), GetParam().expected);
}

// The validity check and the strict decoder read with the same decoder: what the lossy reading
// keeps unchanged is exactly what they accept.
TEST_P(utf8_lossy, the_check_and_the_decoder_accept_what_the_lossy_reading_keeps) {
    const bool kept = GetParam().input == GetParam().expected;
    EXPECT_EQ(qm::is_utf8(GetParam().input), kept);
    EXPECT_EQ(qm::decode_utf8(GetParam().input).has_value(), kept);
}

TEST(decode_utf8, gives_the_code_points_of_each_length) {
    EXPECT_EQ(qm::decode_utf8("a\xC2\xA9\xE5\xA2\xA8\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"),
              std::u32string(U"a\u00A9\u58A8\U0001F600\U0010FFFF"));
}

#define FFFD "\xEF\xBF\xBD"

INSTANTIATE_TEST_SUITE_P(
    cases, utf8_lossy,
    testing::Values(utf8_case{"", ""}, utf8_case{"plain ascii", "plain ascii"}, utf8_case{"\0nul"s, "\0nul"s},
                    utf8_case{"\xE5\xA2\xA8\xE5\xB2\x9A\xE7\xAC\xBA", "\xE5\xA2\xA8\xE5\xB2\x9A\xE7\xAC\xBA"},
                    utf8_case{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                    utf8_case{"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
                    utf8_case{"a\xFF"
                              "b",
                              "a" FFFD "b"},
                    utf8_case{"\x80", FFFD},
                    // A sequence cut short is one replacement, however much of it was there.
                    utf8_case{"\xE2\x82", FFFD},
                    utf8_case{"\xE2\x82"
                              "a",
                              FFFD "a"},
                    utf8_case{"\xF0\x9F\x98", FFFD},
                    // Overlong forms, surrogates and code points above U+10FFFF: each byte alone.
                    utf8_case{"\xC0\xAF", FFFD FFFD}, utf8_case{"\xE0\x80\xAF", FFFD FFFD FFFD},
                    utf8_case{"\xED\xA0\x80", FFFD FFFD FFFD}, utf8_case{"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},
                    utf8_case{"\xF5\x80", FFFD FFFD}, utf8_case{"\xE2\x28\xA1", FFFD "(" FFFD}));

#undef FFFD

// Each code unit low byte first; code points above U+FFFF as a surrogate pair.
TEST(utf16le_bytes, gives_each_code_unit_low_byte_first) {
    const struct {
        std::string utf8;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"{\"a\":1}", "{\0\"\0a\0\"\0:\0"
                      "1\0}\0"s},
        {"\0"s, "\0\0"s},
        {"\xC2\xA9", "\xA9\x00"s},
        {"\xE5\xA2\xA8", "\xA8\x58"},
        {"\xEF\xBF\xBF", "\xFF\xFF"},
        {"\xF0\x9F\x98\x80", "\x3D\xD8\x00\xDE"s},
        {"\xF4\x8F\xBF\xBF", "\xFF\xDB\xFF\xDF"},
        {"a\xFF", "a\0\xFD\xFF"s},
    };
    for (const auto& c : cases) EXPECT_EQ(qm::utf16le_bytes(c.utf8), c.expected) << qm::test::printable(c.utf8);
}

} // namespace
