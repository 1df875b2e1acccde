#include <string>

#include <gtest/gtest.h>

#include "shell/services/file_pattern.hpp"

namespace qm::services {
namespace {

struct pattern_case {
    std::string extension;
    std::string pattern;
};

TEST(extension_pattern, folds_ascii_letters_and_takes_everything_else_literally) {
    const pattern_case cases[] = {
        {"txt", "*.[tT][xX][tT]"},
        {"MD", "*.[mM][dD]"},
        {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
        {"7z", "*.7[zZ]"},
        {"", "*."},
        // Pattern characters are escaped, so they match only themselves.
        {"*", "*.\\*"},
        {"a?", "*.[aA]\\?"},
        {"[ab]", "*.\\[[aA][bB]\\]"},
        {"x\\y", "*.[xX]\\\\[yY]"},
        // Characters that are special only inside a bracket, or not at all, stay as they are.
        {"!x", "*.![xX]"},
        {"{a,b}", "*.{[aA],[bB]}"},
        {"c++", "*.[cC]++"},
        // Non-ASCII characters are copied whole and not folded.
        {"文本", "*.文本"},
        {"ä", "*.ä"},
    };
    for (const auto& c : cases) EXPECT_EQ(extension_pattern(c.extension), c.pattern) << c.extension;
}

} // namespace
} // namespace qm::services
