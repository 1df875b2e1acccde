/*
 * Checks wildcard patterns from parse_label_pattern and parse_url_pattern: matching, parse errors
 * and equality. The label cases show that matching covers the whole label and is case-sensitive,
 * and that * stays within one "/"-separated segment while ** crosses them. They also show that ?
 * takes exactly one UTF-8 character but never "/", and that bracket classes accept ranges, "!" or
 * "^" negation and a leading "]". The URL cases show that single wildcards also stop at "?" and
 * "#".
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/acl/wildcard_pattern.hpp"

namespace qm::acl {
namespace {

// One row: the pattern, the text it is tried on and the expected outcome.
struct match_case {
    std::string pattern;
    std::string text;
    bool matches;
};

TEST(label_pattern, matches_whole_labels) {
    // Further rules shown by these rows: a class never matches "/", a backslash is a literal
    // character rather than an escape, and invalid UTF-8 in the text just fails to match. The long
    // "*a*a*a*a*" rows check that repeated stars still find or rule out a match.
    const std::vector<match_case> cases = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main2", false},
        {"main", "mai", false},
        {"main", "", false},
        {"*", "", true},
        {"*", "anything", true},
        {"*", "a/b", false},
        {"**", "a/b", true},
        {"a/*", "a/b", true},
        {"a/*", "a/b/c", false},
        {"a/**", "a/b/c", true},
        {"win-*", "win-1", true},
        {"win-*", "win-", true},
        {"win-*", "win", false},
        {"*-end", "x-end", true},
        {"*a*a*a*a*", "aaaaaaaaaaaaaaaaaaab", true},
        {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaa", false},
        {"?", "x", true},
        {"?", "", false},
        {"?", "xy", false},
        {"?", "/", false},
        {"?", "墨", true},
        {"墨?笺", "墨岚笺", true},
        {"[abc]", "b", true},
        {"[abc]", "d", false},
        {"[a-c]x", "cx", true},
        {"[!a-c]x", "dx", true},
        {"[^a-c]x", "bx", false},
        {"[]]", "]", true},
        {"[!]]", "a", true},
        {"[a-]", "-", true},
        {"[!a]", "/", false},
        {"main*", "main", true},
        {"\\*", "\\x", true},
        {"main", "ma\xFFin", false},
    };
    for (const match_case& c : cases) {
        const auto pattern = parse_label_pattern(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error_message();
        EXPECT_EQ(pattern->matches(c.text), c.matches) << c.pattern << " against " << c.text;
    }
}

// Errors read "invalid pattern `<text>`: <reason>". "[]" counts as unterminated because a "]"
// right after "[" is a class member. Three stars in a row are refused, as is a truncated UTF-8
// sequence.
TEST(label_pattern, parse_errors_are_reported) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "invalid pattern ``: empty pattern"},
        {"[abc", "invalid pattern `[abc`: unterminated bracket class"},
        {"[]", "invalid pattern `[]`: unterminated bracket class"},
        {"[!", "invalid pattern `[!`: unterminated bracket class"},
        {"[z-a]", "invalid pattern `[z-a]`: reversed range in a bracket class"},
        {"a***", "invalid pattern `a***`: more than two `*` in a row"},
        {"ma\xC3", "invalid pattern `ma\xC3`: not valid UTF-8"},
    };
    for (const auto& [text, error] : cases) {
        const auto pattern = parse_label_pattern(text);
        ASSERT_FALSE(pattern) << text;
        EXPECT_EQ(pattern.error_message(), error);
    }
}

TEST(url_pattern, single_wildcards_stay_out_of_query_fragment_and_path) {
    const std::vector<match_case> cases = {
        {"https://*.example.com/**", "https://docs.example.com/a/b", true},
        {"https://*.example.com/**", "https://evil.test?.example.com/", false},
        {"https://*.example.com/**", "https://evil.test#.example.com/", false},
        {"https://*.example.com/**", "https://evil.test/.example.com/", false},
        {"https://example.com/*", "https://example.com/page?x=1", false},
        {"https://example.com/**", "https://example.com/page?x=1", true},
    };
    for (const match_case& c : cases) {
        const auto pattern = parse_url_pattern(c.pattern);
        ASSERT_TRUE(pattern) << c.pattern;
        EXPECT_EQ(pattern->matches(c.text), c.matches) << c.pattern << " against " << c.text;
    }
}

// Equality compares text and separators, so the same text parsed as a label and as a URL differs.
TEST(wildcard_pattern, equality_is_by_text_and_separators) {
    EXPECT_EQ(parse_label_pattern("main").value(), parse_label_pattern("main").value());
    EXPECT_FALSE(parse_label_pattern("main").value() == parse_label_pattern("mai?").value());
    EXPECT_FALSE(parse_label_pattern("main").value() == parse_url_pattern("main").value());
}

} // namespace
} // namespace qm::acl
