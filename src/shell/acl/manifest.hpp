#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::acl {

// One path pattern a permission adds to its service's scope, e.g. {"path": "$APPDATA/**"}.
using scope_entry = nlohmann::json;

// Operating systems a permission can be limited to; no permission of this program sets a list.
enum class target_platform { linux_os, windows, macos, android, ios };

struct permission {
    // Local to its manifest: "allow-open", never "dialog:allow-open".
    std::string identifier;
    std::optional<std::string> description;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    // A list the permission does not have is absent, which is not the same as empty.
    std::optional<std::vector<scope_entry>> scope_allow;
    std::optional<std::vector<scope_entry>> scope_deny;
    std::optional<std::vector<target_platform>> platforms;
    std::optional<std::uint64_t> version;

    bool operator==(const permission&) const = default;
};

struct permission_set {
    std::string identifier;
    std::string description;
    // Local identifiers of the same manifest; in the "core" manifest, qualified names of other manifests.
    std::vector<std::string> members;

    bool operator==(const permission_set&) const = default;
};

// std::less<> on std::string compares through char_traits<char>, which orders bytes as unsigned
// values, so every map below iterates in plain byte order ("core" before "core:app").
template <typename T>
using byte_ordered_map = std::map<std::string, T, std::less<>>;

struct permission_manifest {
    std::optional<permission_set> default_set;
    byte_ordered_map<permission> permissions;
    byte_ordered_map<permission_set> permission_sets;
    std::optional<nlohmann::json> global_scope_schema;

    bool operator==(const permission_manifest&) const = default;
};

// Manifest key ("core", "core:window", "dialog", "fs") to its manifest.
using manifest_map = byte_ordered_map<permission_manifest>;

} // namespace qm::acl
