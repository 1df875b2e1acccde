#pragma once

// Hash-and-displace perfect hashing for the compiled-in asset map. The run-time lookup and the
// build-time generator both include this header, so the slot a key is placed in at build time
// is by construction the slot the program looks in.
//
// Every key gets three 32-bit hashes (g, f1, f2) from one seeded pass. g picks a bucket; each
// bucket stores one displacement (d1, d2), and a key of that bucket sits in slot
// (d2 + f1 * d1 + f2) mod n. The builder places the largest buckets first and searches for a
// displacement that lands all of a bucket's keys in free slots.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::protocol::perfect_hash {

struct displacement {
    std::uint32_t d1 = 0;
    std::uint32_t d2 = 0;
};

struct key_hashes {
    std::uint32_t g = 0;
    std::uint32_t f1 = 0;
    std::uint32_t f2 = 0;
};

// The finaliser of SplitMix64: spreads every input bit over the whole word.
constexpr std::uint64_t mix(std::uint64_t z) noexcept {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// FNV-1a over the key's bytes from a seed-dependent start, then mixed twice for the three parts.
constexpr key_hashes hash(std::string_view key, std::uint64_t seed) noexcept {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ mix(seed);
    for (const char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    const std::uint64_t a = mix(h);
    const std::uint64_t b = mix(h ^ 0x9e3779b97f4a7c15ULL);
    return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)};
}

// Unsigned 32-bit arithmetic wraps, which is what the scheme wants.
constexpr std::uint32_t displace(const key_hashes& h, displacement d) noexcept {
    return d.d2 + h.f1 * d.d1 + h.f2;
}

// The one slot where `key` can be, in a table of `slot_count` entries; the caller compares the
// key stored there. Both counts must be non-zero.
constexpr std::size_t slot_of(std::string_view key, std::uint64_t seed, std::span<const displacement> displacements,
                              std::size_t slot_count) noexcept {
    const key_hashes h = hash(key, seed);
    return displace(h, displacements[h.g % displacements.size()]) % slot_count;
}

// The builder's answer: the seed, one displacement per bucket, and for every slot the index of
// the key placed there (a permutation of the keys).
struct layout {
    std::uint64_t seed = 0;
    std::vector<displacement> displacements;
    std::vector<std::size_t> slots;
};

inline constexpr std::size_t keys_per_bucket = 5;
inline constexpr std::uint64_t seeds_to_try = 1024;

// One attempt with a fixed seed; nothing when some bucket finds no free displacement.
inline std::optional<layout> try_layout(std::span<const std::string_view> keys, std::uint64_t seed) {
    const std::size_t n = keys.size();
    const std::size_t bucket_count = (n + keys_per_bucket - 1) / keys_per_bucket;

    std::vector<key_hashes> hashes;
    hashes.reserve(n);
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i) {
        hashes.push_back(hash(keys[i], seed));
        buckets[hashes.back().g % bucket_count].push_back(i);
    }
    std::vector<std::size_t> order(bucket_count);
    for (std::size_t b = 0; b < bucket_count; ++b) order[b] = b;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    constexpr std::size_t free_slot = static_cast<std::size_t>(-1);
    std::vector<std::size_t> slot_key(n, free_slot);
    // Marks slots taken by the current try, so that two keys of one bucket cannot share a slot.
    std::vector<std::uint64_t> tried_in(n, 0);
    std::uint64_t attempt = 0;
    std::vector<std::size_t> chosen;
    layout result{seed, std::vector<displacement>(bucket_count), {}};

    for (const std::size_t b : order) {
        const auto& members = buckets[b];
        if (members.empty()) continue;
        bool placed = false;
        for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                ++attempt;
                chosen.clear();
                for (const std::size_t k : members) {
                    const std::size_t s = displace(hashes[k], {d1, d2}) % n;
                    if (slot_key[s] != free_slot || tried_in[s] == attempt) break;
                    tried_in[s] = attempt;
                    chosen.push_back(s);
                }
                if (chosen.size() != members.size()) continue;
                for (std::size_t j = 0; j < members.size(); ++j) slot_key[chosen[j]] = members[j];
                result.displacements[b] = {d1, d2};
                placed = true;
            }
        }
        if (!placed) return std::nullopt;
    }
    result.slots = std::move(slot_key);
    return result;
}

// A layout for distinct keys, trying seeds 0, 1, 2, ... so that the same keys always give the
// same layout. Nothing when two keys are equal (no layout can exist) or no seed succeeds.
inline std::optional<layout> build(std::span<const std::string_view> keys) {
    if (keys.empty()) return layout{};
    std::vector<std::string_view> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return std::nullopt;
    for (std::uint64_t seed = 0; seed < seeds_to_try; ++seed)
        if (auto found = try_layout(keys, seed)) return found;
    return std::nullopt;
}

} // namespace qm::protocol::perfect_hash
