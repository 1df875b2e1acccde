/*
 * Holds a semantic version's three numbers and its pre-release and build texts, with parsing from
 * text, printing back, and member-wise equality that includes the build text.
 */
#pragma once

#include <string>
#include <string_view>

namespace qm::shell {

struct semantic_version {
    unsigned long major = 0;
    unsigned long minor = 0;
    unsigned long patch = 0;
    std::string pre_release;
    std::string build;

    friend bool operator==(const semantic_version&, const semantic_version&) = default;
    std::string to_string() const;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; throws std::invalid_argument with the reason.
semantic_version parse_semantic_version(std::string_view text);

} // namespace qm::shell
