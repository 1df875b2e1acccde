#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.hpp"

namespace qm::acl {

// A shell-style wildcard pattern over UTF-8 text, matched against the whole text:
//   `*`      any run of characters without a separator
//   `**`     any run of characters, separators included
//   `?`      one character that is not a separator
//   `[...]`  one character of the class (`[a-z0-9]`, `[!x]` or `[^x]` negated; a leading `]` is a member);
//            a class never matches a separator
// Any other character, backslash included, stands for itself. A pattern without wildcards matches
// exactly its own text.
class wildcard_pattern {
public:
    // Separators are what a single `*`, `?` or class may not match: "/" for labels.
    static qm::result<wildcard_pattern> parse(std::string_view text, std::string_view separators);

    // Text that is not valid UTF-8 matches nothing.
    [[nodiscard]] bool matches(std::string_view text) const;

    [[nodiscard]] const std::string& text() const noexcept { return m_text; }

    bool operator==(const wildcard_pattern& other) const {
        return m_text == other.m_text && m_separators == other.m_separators;
    }

private:
    enum class token_kind { literal, one_char, run, any_run, char_class };

    struct token {
        token_kind kind = token_kind::literal;
        char32_t literal = 0;
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };

    wildcard_pattern() = default;
    [[nodiscard]] bool is_separator(char32_t c) const;
    [[nodiscard]] bool matches_one(const token& t, char32_t c) const;

    std::string m_text;
    std::u32string m_separators;
    std::vector<token> m_tokens;
};

// Window and web-view labels: "/" separates segments.
qm::result<wildcard_pattern> parse_label_pattern(std::string_view text);

// Remote page URLs: a single `*` or `?` stays within one path segment of the URL and never crosses
// into its query or fragment, so "https://*.example.com/**" cannot be met by
// "https://evil.test?.example.com/".
qm::result<wildcard_pattern> parse_url_pattern(std::string_view text);

} // namespace qm::acl
