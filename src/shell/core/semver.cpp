/*
 * Parses and prints semantic versions. The text is cut from the right: build metadata after the
 * first '+', then the pre-release after the first '-', then three dot-separated numbers. Each
 * number is checked by number, which throws std::invalid_argument on a malformed part.
 */
#include "shell/core/semver.hpp"

#include <charconv>
#include <stdexcept>

namespace qm::shell {
namespace {

unsigned long number(std::string_view part, const char* which) {
    if (part.empty()) throw std::invalid_argument(std::string("empty string, expected a semver ") + which);
    // A lone "0" is allowed, but "01" is rejected.
    if (part.size() > 1 && part[0] == '0')
        throw std::invalid_argument(std::string("invalid leading zero in ") + which + " version number");
    unsigned long value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size())
        throw std::invalid_argument(std::string("unexpected character in ") + which + " version number");
    return value;
}

} // namespace

semantic_version parse_semantic_version(std::string_view text) {
    semantic_version v;
    // The '+' is split off first, so a '-' inside build metadata stays there: "1.0.0+a-b" gives
    // build "a-b" and no pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        v.build = std::string(text.substr(plus + 1));
        if (v.build.empty()) throw std::invalid_argument("empty identifier segment in build metadata");
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        v.pre_release = std::string(text.substr(dash + 1));
        if (v.pre_release.empty()) throw std::invalid_argument("empty identifier segment in pre-release identifier");
        text = text.substr(0, dash);
    }
    auto dot1 = text.find('.');
    auto dot2 = dot1 == std::string_view::npos ? dot1 : text.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) throw std::invalid_argument("unexpected end of input while parsing version");
    v.major = number(text.substr(0, dot1), "major");
    v.minor = number(text.substr(dot1 + 1, dot2 - dot1 - 1), "minor");
    v.patch = number(text.substr(dot2 + 1), "patch");
    return v;
}

std::string semantic_version::to_string() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    // Empty parts are left out, and parsing rejects empty parts and leading zeros, so parsed text
    // such as "1.2.3-rc.1+b5" prints back unchanged.
    if (!pre_release.empty()) out += "-" + pre_release;
    if (!build.empty()) out += "+" + build;
    return out;
}

} // namespace qm::shell
