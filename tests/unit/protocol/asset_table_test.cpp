/*
 * Checks the embedded asset table against the page fixture files on disk: every listed path must
 * look up to exactly that file's bytes. Lookups match the stored path exactly and by case, and
 * each one decodes the stored Brotli bytes into a new string. An entry whose bytes fail to decode
 * stays in the map but reads as missing. The table's script hashes come one per script, in path
 * order, and it holds no per-page hashes.
 */
#include "shell/protocol/asset_table.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fixture_tables.hpp"
#include "test_table.hpp"

namespace {

namespace fs = std::filesystem;
using qm::test::test_table;

const fs::path fixture_dir = QM_PAGE_FIXTURE_DIR;

// Reads the whole file in binary mode, so no line-ending translation can make it differ from the
// decoded bytes.
std::string fixture(const std::string& relative) {
    std::ifstream in(fixture_dir / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reinterprets the stored bytes as characters so they can be compared with a fixture string.
std::string as_text(std::span<const unsigned char> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

TEST(asset_lookup, returns_the_decoded_bytes_of_each_file) {
    const auto table = qm::test::page_fixture_table();
    for (const char* relative : {"index.html", "assets/index-DDKR8dL4.js", "assets/index-RbUMMuHF.css",
                                 "assets/index-RMtjDaoV.js", "assets/index-CWHpfirC.js", "assets/window-Do2FWP85.js",
                                 "assets/pixel.png", "assets/icon.svg", "help/index.html"}) {
        const auto bytes = table.lookup(std::string("/") + relative);
        ASSERT_TRUE(bytes.has_value()) << relative;
        EXPECT_EQ(*bytes, fixture(relative)) << relative;
    }
    // With all nine paths found and nine entries counted, the table holds those files and nothing
    // else.
    EXPECT_EQ(table.assets.entries.size(), 9u);
}

TEST(asset_lookup, is_case_sensitive) {
    const auto table = qm::test::page_fixture_table();
    EXPECT_FALSE(table.lookup("/INDEX.HTML"));
    EXPECT_FALSE(table.lookup("/Index.html"));
    // Each of these differs from a real entry only in letter case.
    EXPECT_FALSE(table.lookup("/assets/index-rbumMuHF.css"));
}

TEST(asset_lookup, needs_the_exact_path) {
    const auto table = qm::test::page_fixture_table();
    // Lookup does not normalize: slashes, dot segments, queries and escapes must already be
    // resolved by the caller.
    for (const char* path : {"index.html", "/index.html/", "/index", "//index.html", "/./index.html",
                             "/assets/../index.html", "/index.html?x=1", "/index%2Ehtml", "", "/"}) {
        EXPECT_FALSE(table.lookup(path)) << path;
    }
}

TEST(asset_lookup, decodes_afresh_on_every_lookup) {
    const auto table = qm::test::page_fixture_table();
    auto first = table.lookup("/index.html");
    ASSERT_TRUE(first);
    // Changing the returned string leaves the next lookup untouched, so each lookup hands back its
    // own string.
    first->assign("changed");
    EXPECT_EQ(table.lookup("/index.html"), fixture("index.html"));
}

TEST(asset_lookup, entry_that_fails_to_decode_counts_as_missing) {
    // A valid stream with two bytes cut off, and one with a zero byte appended, must both fail to
    // decode, as must plain text and an empty entry.
    std::vector<unsigned char> valid = test_table::compress("export default 1;");
    std::string truncated(valid.begin(), valid.end() - 2);
    std::string trailing(valid.begin(), valid.end());
    trailing.push_back('\0');
    const test_table corrupt({
        {"/good.js", "export default 1;"},
        {"/garbage.js", "export default 1;", true},
        {"/truncated.js", truncated, true},
        {"/trailing.js", trailing, true},
        {"/empty.js", "", true},
    });
    const auto table = corrupt.table();
    EXPECT_EQ(table.lookup("/good.js"), "export default 1;");
    for (const char* path : {"/garbage.js", "/truncated.js", "/trailing.js", "/empty.js"}) {
        // The path is present, so the empty result comes from the failed decode.
        EXPECT_NE(table.assets.find(path), nullptr) << path << " is in the map";
        EXPECT_FALSE(table.lookup(path)) << path << " must count as missing";
    }
}

TEST(asset_lookup, empty_table_finds_nothing) {
    constexpr qm::protocol::asset_table empty{};
    EXPECT_FALSE(empty.lookup("/index.html"));
    EXPECT_EQ(empty.assets.find(""), nullptr);
}

TEST(asset_lookup, decodes_output_much_larger_than_its_stored_bytes) {
    // A mebibyte of one repeated letter compresses below 1024 bytes, so decoding must grow its
    // output far past the input.
    const std::string big(1 << 20, 'a');
    const test_table t({{"/big.txt", big}});
    ASSERT_LT(t.table().assets.entries[0].compressed.size(), 1024u);
    EXPECT_EQ(t.table().lookup("/big.txt"), big);
}

TEST(asset_table, stores_the_bytes_compressed) {
    const auto table = qm::test::page_fixture_table();
    const auto* entry = table.assets.find("/assets/index-RbUMMuHF.css");
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(as_text(entry->compressed), fixture("assets/index-RbUMMuHF.css"));
    EXPECT_EQ(qm::protocol::brotli_decode(entry->compressed), fixture("assets/index-RbUMMuHF.css"));
}

TEST(asset_table, lists_one_script_hash_per_script_in_path_order) {
    const auto table = qm::test::page_fixture_table();
    const std::vector<std::string_view> hashes(table.script_hashes.begin(), table.script_hashes.end());
    // File-system binding, page script, dialog binding, window binding: the order of their paths.
    const std::vector<std::string_view> expected = {
        "'sha256-dOjJpsiURJRoh94sntyUKrDuEJRcMQesppWqJnN4ap8='",
        "'sha256-ObRbn2HpkOMvDIklVisIu7exlc0MROwXFfCXWJEvx9o='",
        "'sha256-sqqYtwf9MPI2FCj41+KJrtVclX5X7H1jaByse83cg+4='",
        "'sha256-YEgWoZ+qDp2Gg0MEAiuo/qb5y+1Ec9VPlb2bcKaGSNY='",
    };
    EXPECT_EQ(hashes, expected);
    // 53 characters: the quoted sha256- prefix, 44 Base64 characters for a 32-byte digest, and the
    // closing quote.
    for (const std::string_view hash : hashes) EXPECT_EQ(hash.size(), 53u);
}

TEST(asset_table, has_no_per_page_hashes) {
    EXPECT_TRUE(qm::test::page_fixture_table().page_hashes.empty());
}
