/*
 * Tests the Z85 encoder against fixed vectors and its length rule. It also tests the invoke key: a
 * generated key's page text is text_length characters drawn from the Z85 alphabet, two calls give
 * different texts, and matches accepts only the exact text.
 */
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "shell/channel/invoke_key.hpp"
#include "shell/channel/z85.hpp"

namespace qm::channel {
namespace {

// The characters Z85 output may use; the generated key text is checked to contain nothing else.
constexpr std::string_view z85_alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

TEST(z85, encodes_known_vectors) {
    struct vector_case {
        std::vector<std::uint8_t> bytes;
        std::string_view text;
    };
    // Every four input bytes become five characters, so eight bytes give ten and empty input gives
    // empty text. Four zero bytes map to the first alphabet character repeated.
    const vector_case cases[] = {
        // The reference example of the Z85 definition.
        {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},
        {{0x00, 0x00, 0x00, 0x00}, "00000"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(z85_encode(c.bytes), c.text);
}

TEST(z85, refuses_a_length_that_is_not_a_multiple_of_four) {
    // Five bytes is not a multiple of four, so encoding throws instead of padding.
    const std::vector<std::uint8_t> five(5, 0x41);
    EXPECT_THROW(z85_encode(five), std::invalid_argument);
}

TEST(invoke_key, generated_key_is_twenty_z85_characters_and_new_each_time) {
    auto first = invoke_key::generate();
    auto second = invoke_key::generate();
    ASSERT_TRUE(first.ok()) << first.error_message();
    ASSERT_TRUE(second.ok()) << second.error_message();
    EXPECT_EQ(first->page_text().size(), invoke_key::text_length);
    EXPECT_EQ(first->page_text().find_first_not_of(z85_alphabet), std::string_view::npos);
    EXPECT_NE(first->page_text(), second->page_text());
}

TEST(invoke_key, matches_only_the_exact_text) {
    // from_bytes gives a fixed key, so its text is repeatable; the assertion pins byte_count bytes
    // to 20 characters.
    std::array<std::uint8_t, invoke_key::byte_count> bytes{};
    bytes.fill(0x5B);
    const invoke_key key = invoke_key::from_bytes(bytes);
    const std::string text(key.page_text());
    ASSERT_EQ(text.size(), 20u);

    std::string first_changed = text;
    // Changing the first or last character gives texts of the right length that differ in one
    // place, so a match must compare every position, not only the length or a prefix.
    first_changed.front() = first_changed.front() == 'a' ? 'b' : 'a';
    std::string last_changed = text;
    last_changed.back() = last_changed.back() == 'a' ? 'b' : 'a';

    struct match_case {
        std::string received;
        bool expected;
    };
    // A text one short, one long, empty, or made of twenty NUL bytes must also fail.
    const match_case cases[] = {
        {text, true},
        {first_changed, false},
        {last_changed, false},
        {text.substr(0, 19), false},
        {text + "x", false},
        {"", false},
        {std::string(20, '\0'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(key.matches(c.received), c.expected) << "case of length " << c.received.size();
}

} // namespace
} // namespace qm::channel
