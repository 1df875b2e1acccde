#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/protocol/perfect_hash.hpp"

namespace qm::protocol {

// One compiled-in file: its request path (always beginning with "/") and its Brotli-compressed
// bytes. Both refer to constant data in place.
struct asset_entry {
    std::string_view path;
    std::span<const unsigned char> compressed;
};

// A perfect-hash map from request path to entry: the hash key (seed) and the displacement table
// beside the entry list, which is ordered by slot.
struct asset_map {
    std::uint64_t hash_key = 0;
    std::span<const perfect_hash::displacement> displacements;
    std::span<const asset_entry> entries;

    // The entry whose path equals `path` byte for byte, or null.
    [[nodiscard]] const asset_entry* find(std::string_view path) const noexcept;
};

// The script hashes that belong to one HTML asset.
struct page_script_hashes {
    std::string_view path;
    std::span<const std::string_view> hashes;
};

// The compiled-in page: every member is a view of constant data, so a table is cheap to copy
// and needs no allocation to exist. The generator emits it as a constexpr value.
struct asset_table {
    asset_map assets;
    // One "'sha256-<padded Base64>'" text per script asset, in the order of the scripts' paths.
    // They would only feed a content-security policy, which this program never sends.
    std::span<const std::string_view> script_hashes;
    // Per HTML asset, further hashes for such a policy; empty in this program.
    std::span<const page_script_hashes> page_hashes;

    // The decoded bytes of the entry at exactly `path` (case-sensitive), or nothing. The bytes
    // are decoded on every call and nothing is cached; an entry that fails to decode counts as
    // missing.
    [[nodiscard]] std::optional<std::string> lookup(std::string_view path) const;
};

// Decodes a complete Brotli stream; nothing when it is corrupt, truncated or followed by more bytes.
[[nodiscard]] std::optional<std::string> brotli_decode(std::span<const unsigned char> compressed);

} // namespace qm::protocol
