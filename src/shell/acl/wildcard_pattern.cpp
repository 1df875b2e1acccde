/*
 * Compiles shell-style wildcard patterns into token lists and matches whole UTF-8 strings against
 * them. parse decodes the pattern to code points and turns each literal, `?`, `*`, `**` or bracket
 * class into one token. matches decodes the text and tracks the set of reachable positions across
 * the tokens, with is_separator and matches_one deciding single characters. parse_label_pattern
 * and parse_url_pattern fix the separator set.
 */
#include "shell/acl/wildcard_pattern.hpp"

#include <algorithm>

#include "support/utf8.hpp"

namespace qm::acl {
namespace {

qm::error invalid(std::string_view text, std::string_view reason) {
    return qm::error{"invalid pattern `" + std::string{text} + "`: " + std::string{reason}};
}

} // namespace

qm::result<wildcard_pattern> wildcard_pattern::parse(std::string_view text, std::string_view separators) {
    const auto chars = qm::decode_utf8(text);
    if (!chars) return invalid(text, "not valid UTF-8");
    if (chars->empty()) return invalid(text, "empty pattern");
    const auto separator_chars = qm::decode_utf8(separators);
    if (!separator_chars) return invalid(text, "separators are not valid UTF-8");

    wildcard_pattern pattern;
    pattern.m_text = std::string{text};
    pattern.m_separators = *separator_chars;
    const std::u32string& p = *chars;
    std::size_t i = 0;
    while (i < p.size()) {
        token t;
        if (p[i] == U'*') {
            std::size_t stars = 0;
            for (; i < p.size() && p[i] == U'*'; ++i) ++stars;
            // Three or more stars in a row are refused; exactly two become any_run, which may
            // cross separators.
            if (stars > 2) return invalid(text, "more than two `*` in a row");
            t.kind = stars == 2 ? token_kind::any_run : token_kind::run;
        } else if (p[i] == U'?') {
            t.kind = token_kind::one_char;
            ++i;
        } else if (p[i] == U'[') {
            t.kind = token_kind::char_class;
            ++i;
            // Only a `!` or `^` directly after `[` negates the class; later ones are plain
            // members.
            if (i < p.size() && (p[i] == U'!' || p[i] == U'^')) {
                t.negated = true;
                ++i;
            }
            bool first = true;
            bool closed = false;
            while (i < p.size()) {
                // A `]` first in the class, even after the negation mark, is a member, so "[]a]"
                // holds `]` and `a`.
                if (p[i] == U']' && !first) {
                    closed = true;
                    ++i;
                    break;
                }
                first = false;
                char32_t low = p[i++];
                char32_t high = low;
                // A `-` forms a range only when a member follows it. Before `]` it is a literal,
                // so "[a-]" holds `a` and `-`.
                if (i + 1 < p.size() && p[i] == U'-' && p[i + 1] != U']') {
                    high = p[i + 1];
                    i += 2;
                    if (high < low) return invalid(text, "reversed range in a bracket class");
                }
                t.ranges.emplace_back(low, high);
            }
            if (!closed) return invalid(text, "unterminated bracket class");
        } else {
            // Every other character, backslash included, becomes a literal token.
            t.literal = p[i++];
        }
        pattern.m_tokens.push_back(std::move(t));
    }
    return pattern;
}

bool wildcard_pattern::is_separator(char32_t c) const {
    return m_separators.find(c) != std::u32string::npos;
}

bool wildcard_pattern::matches_one(const token& t, char32_t c) const {
    switch (t.kind) {
    case token_kind::literal: return c == t.literal;
    // Separators are excluded from `?` and classes, but a literal token may still match one.
    case token_kind::one_char: return !is_separator(c);
    case token_kind::char_class: {
        if (is_separator(c)) return false;
        const bool member = std::any_of(t.ranges.begin(), t.ranges.end(),
                                        [c](const auto& range) { return range.first <= c && c <= range.second; });
        // Negation flips membership only after the separator check, so "[!x]" still refuses a
        // separator.
        return member != t.negated;
    }
    default: return false;
    }
}

bool wildcard_pattern::matches(std::string_view text) const {
    const auto chars = qm::decode_utf8(text);
    if (!chars) return false;
    const std::u32string& s = *chars;

    // reachable[j]: the tokens so far can consume exactly the first j characters. Iterating token by
    // token keeps the cost at tokens × characters, with no backtracking and no recursion.
    std::vector<char> reachable(s.size() + 1, 0);
    std::vector<char> next(s.size() + 1, 0);
    reachable[0] = 1;
    for (const token& t : m_tokens) {
        std::fill(next.begin(), next.end(), 0);
        // A run carries each reachable position forward and spreads right. A single `*` stops
        // spreading after a separator, so after "a", matching "ab/c" reaches positions 1 and 2
        // only.
        if (t.kind == token_kind::run || t.kind == token_kind::any_run) {
            bool open = false;
            for (std::size_t j = 0; j <= s.size(); ++j) {
                if (reachable[j]) open = true;
                next[j] = open;
                if (j < s.size() && t.kind == token_kind::run && is_separator(s[j])) open = false;
            }
        } else {
            // A single-character token advances a reachable position by one when the character
            // fits.
            for (std::size_t j = 0; j < s.size(); ++j)
                if (reachable[j] && matches_one(t, s[j])) next[j + 1] = 1;
        }
        reachable.swap(next);
    }
    // The whole text must be consumed. An empty text matches only when every token can consume
    // nothing, as with "*".
    return reachable[s.size()] != 0;
}

qm::result<wildcard_pattern> parse_label_pattern(std::string_view text) {
    return wildcard_pattern::parse(text, "/");
}

qm::result<wildcard_pattern> parse_url_pattern(std::string_view text) {
    // The query and fragment markers are separators too, so a single `*` or `?` cannot match
    // across them.
    return wildcard_pattern::parse(text, "/?#");
}

} // namespace qm::acl
