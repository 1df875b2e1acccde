/*
 * Checks the perfect hash builder. For a key set, build returns a layout made of a seed, a list of
 * displacements and a slot-to-key-index table. slot_of, given that seed and those displacements,
 * must map each key back to the slot that holds its index. The shared helper verifies this for
 * generated path-like key sets of many sizes. Other tests cover keys that differ only in case,
 * empty and NUL-containing keys, duplicates (which get no layout), the empty set, equal layouts
 * from two builds of the same keys, and hash running in a constant expression.
 */
#include "shell/protocol/perfect_hash.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ph = qm::protocol::perfect_hash;

namespace {

// Builds count distinct paths whose number part is i times 7919, so the keys share a long prefix
// and suffix and differ only in their digits; for count 3 this gives chunk-0, chunk-7919 and
// chunk-15838.
std::vector<std::string> asset_like_keys(std::size_t count) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) keys.push_back("/assets/chunk-" + std::to_string(i * 7919) + ".js");
    return keys;
}

// Every key sits in exactly one slot, and the lookup's slot for a key is that slot.
void expect_places_every_key(const std::vector<std::string>& owned) {
    // build takes string_views, so these views point into owned, which must outlive the layout for
    // the lookups below.
    const std::vector<std::string_view> keys(owned.begin(), owned.end());
    const auto layout = ph::build(keys);
    ASSERT_TRUE(layout.has_value()) << keys.size() << " keys";
    ASSERT_EQ(layout->slots.size(), keys.size());
    // Sorting a copy and comparing each entry with its position proves that slots holds every
    // index from 0 to n-1 exactly once; a repeated index would leave a gap that the loop catches.
    std::vector<std::size_t> sorted = layout->slots;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i) << "slots are not a permutation";
    for (std::size_t slot = 0; slot < keys.size(); ++slot) {
        // slots maps a slot to a key index, so this reads which key the layout put at this slot
        // and asks slot_of to find the same slot again from the hash alone.
        const std::string_view key = keys[layout->slots[slot]];
        EXPECT_EQ(ph::slot_of(key, layout->seed, layout->displacements, keys.size()), slot) << key;
    }
}

} // namespace

TEST(perfect_hash, places_every_key_for_many_sizes) {
    // Every count from 1 to 64 covers small and odd sizes, and 500 adds one larger set.
    for (std::size_t count = 1; count <= 64; ++count) expect_places_every_key(asset_like_keys(count));
    expect_places_every_key(asset_like_keys(500));
}

TEST(perfect_hash, places_keys_that_differ_only_in_case) {
    expect_places_every_key({"/index.html", "/INDEX.HTML", "/Index.html", "/index.HTML", "/"});
}

TEST(perfect_hash, places_the_empty_key_and_keys_with_nul_bytes) {
    // Building a std::string with an explicit length keeps the embedded NUL bytes that a plain
    // literal would cut off at the first NUL.
    expect_places_every_key({"", std::string("\0", 1), std::string("\0\0", 2), "/a"});
}

TEST(perfect_hash, no_layout_for_duplicate_keys) {
    const std::vector<std::string_view> keys = {"/a.js", "/b.js", "/a.js"};
    EXPECT_FALSE(ph::build(keys).has_value());
}

TEST(perfect_hash, empty_key_set_has_an_empty_layout) {
    const auto layout = ph::build({});
    ASSERT_TRUE(layout.has_value());
    EXPECT_TRUE(layout->slots.empty());
    EXPECT_TRUE(layout->displacements.empty());
}

TEST(perfect_hash, same_keys_give_the_same_layout) {
    const auto owned = asset_like_keys(40);
    const std::vector<std::string_view> keys(owned.begin(), owned.end());
    const auto a = ph::build(keys);
    const auto b = ph::build(keys);
    ASSERT_TRUE(a && b);
    // An equal seed, equal slots and equal d1 and d2 in every displacement show that two builds
    // from the same keys give the same layout.
    EXPECT_EQ(a->seed, b->seed);
    EXPECT_EQ(a->slots, b->slots);
    ASSERT_EQ(a->displacements.size(), b->displacements.size());
    for (std::size_t i = 0; i < a->displacements.size(); ++i) {
        EXPECT_EQ(a->displacements[i].d1, b->displacements[i].d1);
        EXPECT_EQ(a->displacements[i].d2, b->displacements[i].d2);
    }
}

TEST(perfect_hash, hash_is_usable_at_compile_time) {
    // constexpr forces hash to run at compile time, and the static_assert needs only one nonzero
    // field. The runtime checks then show the same input gives the same f1 both ways, and seeds 3
    // and 4 give different f1 for this key.
    constexpr ph::key_hashes h = ph::hash("/index.html", 3);
    static_assert(h.g != 0 || h.f1 != 0 || h.f2 != 0);
    EXPECT_EQ(h.f1, ph::hash("/index.html", 3).f1);
    EXPECT_NE(ph::hash("/index.html", 3).f1, ph::hash("/index.html", 4).f1);
}
