/*
 * Checks the asset-table generator against a fixture folder on disk. fixture_files reads that
 * folder on its own, so the table from assetgen_fixture_table can be compared with it: each file
 * decodes back to its bytes, no other path is present, script hashes come in path order and stored
 * data is compressed. Further cases call the generator's steps one by one: read_page lists a
 * folder, table_source turns files into C++ text, script_hash and is_script mark scripts, and
 * write_if_changed leaves an unchanged file alone.
 */
#include "assetgen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/protocol/asset_table.hpp"

namespace qm::test {
protocol::asset_table assetgen_fixture_table();
}

namespace {

namespace fs = std::filesystem;
using qm::assetgen::page_file;

// Comes from a macro the build must define; that folder's contents fix the counts and the order
// the cases expect.
const fs::path fixture_dir = QM_ASSETGEN_FIXTURE_DIR;

// Binary mode keeps the bytes as they are; a file that cannot be opened gives an empty string.
std::string file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture read straight from disk, as a test's independent view of what the table must hold.
std::vector<page_file> fixture_files() {
    // Paths are made relative to the fixture folder, with forward slashes and a leading '/', the
    // form the table is looked up by; directory order is unspecified, so callers sort or look up
    // by path.
    std::vector<page_file> files;
    for (const auto& entry : fs::recursive_directory_iterator(fixture_dir))
        if (entry.is_regular_file())
            files.push_back(
                {"/" + entry.path().lexically_relative(fixture_dir).generic_string(), file_bytes(entry.path())});
    return files;
}

fs::path fresh_temp_dir(const std::string& name) {
    // The fixed name is cleared first, so a folder left by an earlier run cannot change the
    // result.
    const fs::path dir = fs::temp_directory_path() / ("qm_assetgen_test_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

} // namespace

TEST(generated_table, round_trips_every_fixture_file) {
    const auto table = qm::test::assetgen_fixture_table();
    const auto files = fixture_files();
    // The count stops an empty or partly read folder from passing the loop below with nothing
    // checked.
    ASSERT_EQ(files.size(), 8u);
    for (const page_file& file : files) {
        const auto decoded = table.lookup(file.path);
        ASSERT_TRUE(decoded.has_value()) << file.path;
        EXPECT_EQ(*decoded, file.bytes) << file.path;
    }
}

TEST(generated_table, holds_exactly_the_fixture_files) {
    const auto table = qm::test::assetgen_fixture_table();
    std::vector<std::string> expected;
    for (const page_file& file : fixture_files()) expected.push_back(file.path);
    std::vector<std::string> actual;
    for (const auto& entry : table.assets.entries) {
        actual.emplace_back(entry.path);
        // find must give back this very entry, so no path appears twice with one copy hiding
        // another.
        EXPECT_EQ(table.assets.find(entry.path), &entry) << entry.path;
    }
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected);
}

TEST(generated_table, lists_script_hashes_in_path_order) {
    const auto table = qm::test::assetgen_fixture_table();
    const std::vector<std::string_view> hashes(table.script_hashes.begin(), table.script_hashes.end());
    // "/assets/app.js" before "/assets/lazy chunk.js"; values from sha256sum and base64.
    const std::vector<std::string_view> expected = {
        "'sha256-9VyC5vNNiP8tImObE1r1PdeM1p/VF2PsGhuHdeFyW0Y='",
        "'sha256-pEuDL3TeaP+Mmvk3gpq9Ipj6ifrsJ8N5LmM5BMJYfiw='",
    };
    EXPECT_EQ(hashes, expected);
    EXPECT_TRUE(table.page_hashes.empty());
}

TEST(generated_table, stores_every_file_compressed) {
    const auto table = qm::test::assetgen_fixture_table();
    const auto* index = table.assets.find("/index.html");
    ASSERT_NE(index, nullptr);
    // Only inequality is checked: the stored form differs from the raw file, and it is not decoded
    // here.
    EXPECT_NE(std::string_view(reinterpret_cast<const char*>(index->compressed.data()), index->compressed.size()),
              file_bytes(fixture_dir / "index.html"));
}

TEST(read_page, lists_every_file_in_path_order) {
    const auto files = qm::assetgen::read_page(fixture_dir);
    ASSERT_TRUE(files.ok()) << files.error_message();
    std::vector<std::string> paths;
    for (const page_file& file : *files) paths.push_back(file.path);
    const std::vector<std::string> expected = {
        "/assets/app.js",    "/assets/empty.txt",        "/assets/lazy chunk.js",
        "/assets/style.css", "/assets/\xE5\xA2\xA8.bin", "/deep/nested/folder/data.json",
        "/index.html",       "/odd name %2D ?\?=.txt",
    };
    EXPECT_EQ(paths, expected);
}

TEST(read_page, missing_folder_is_an_error) {
    const auto files = qm::assetgen::read_page(fixture_dir / "no such folder");
    ASSERT_FALSE(files.ok());
    EXPECT_NE(files.error_message().find("not a folder"), std::string::npos);
}

TEST(table_source, same_files_give_the_same_text_in_any_order) {
    auto files = fixture_files();
    // Reversing the input must give identical text, so the output does not depend on the order the
    // files are passed in.
    const auto first = qm::assetgen::table_source(files, "qm::test::t");
    std::reverse(files.begin(), files.end());
    const auto second = qm::assetgen::table_source(files, "qm::test::t");
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(*first, *second);
}

TEST(table_source, defines_the_named_function) {
    const auto text = qm::assetgen::table_source({{"/index.html", "<p>"}}, "qm::generated::page_asset_table");
    ASSERT_TRUE(text.ok());
    EXPECT_NE(text->find("namespace qm::generated {"), std::string::npos);
    EXPECT_NE(text->find("qm::protocol::asset_table page_asset_table() {"), std::string::npos);
}

TEST(table_source, handles_an_empty_folder) {
    const auto text = qm::assetgen::table_source({}, "empty_table");
    ASSERT_TRUE(text.ok()) << text.error_message();
    EXPECT_NE(text->find("std::array<qm::protocol::asset_entry, 0>"), std::string::npos);
}

TEST(table_source, refuses_duplicate_paths) {
    // Two files with the same path are refused rather than one replacing the other.
    const auto text = qm::assetgen::table_source({{"/a.js", "1"}, {"/a.js", "2"}}, "t");
    EXPECT_FALSE(text.ok());
}

TEST(table_source, refuses_a_name_that_is_no_function_name) {
    // Refused: an empty last part, a name starting with a digit, and a space.
    EXPECT_FALSE(qm::assetgen::table_source({}, "qm::").ok());
    EXPECT_FALSE(qm::assetgen::table_source({}, "qm::1table").ok());
    EXPECT_FALSE(qm::assetgen::table_source({}, "a b").ok());
}

TEST(script_hash, is_fifty_three_characters_of_quoted_base64) {
    const std::string hash = qm::assetgen::script_hash("");
    EXPECT_EQ(hash, "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    // 53 = two quotes, the seven characters of 'sha256-' and 44 base64 characters for a 32-byte
    // digest.
    EXPECT_EQ(hash.size(), 53u);
}

TEST(script_hash, scripts_are_js_and_mjs_files) {
    EXPECT_TRUE(qm::assetgen::is_script("/assets/index-DDKR8dL4.js"));
    EXPECT_TRUE(qm::assetgen::is_script("/worker.mjs"));
    EXPECT_FALSE(qm::assetgen::is_script("/assets/index-RbUMMuHF.css"));
    EXPECT_FALSE(qm::assetgen::is_script("/data.json"));
}

TEST(write_if_changed, rewrites_only_changed_content) {
    const fs::path file = fresh_temp_dir("write") / "out.cpp";
    auto written = qm::assetgen::write_if_changed(file, "one");
    ASSERT_TRUE(written.ok());
    EXPECT_TRUE(*written);
    const auto stamp = fs::last_write_time(file);

    written = qm::assetgen::write_if_changed(file, "one");
    ASSERT_TRUE(written.ok());
    EXPECT_FALSE(*written);
    // An identical write reports false and leaves the modification time as it was.
    EXPECT_EQ(fs::last_write_time(file), stamp);

    written = qm::assetgen::write_if_changed(file, "two");
    ASSERT_TRUE(written.ok());
    EXPECT_TRUE(*written);
    EXPECT_EQ(file_bytes(file), "two");
    // No '.tmp' file is left beside the output after a rewrite.
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST(write_if_changed, missing_folder_is_an_error) {
    const fs::path file = fresh_temp_dir("missing") / "no such folder" / "out.cpp";
    // The missing parent folder is not created, so the write fails.
    EXPECT_FALSE(qm::assetgen::write_if_changed(file, "x").ok());
}
