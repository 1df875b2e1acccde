/*
 * Checks check_database, which reports whether SQLite finds one file intact, whether it holds a
 * record, and the problem in SQLite's words. Also checks take_snapshot, which copies a store
 * folder's databases elsewhere and sorts the contents into missing, empty, holds_record or
 * damaged. Damaged files come from the fixture's damage_file, once per kind of damage. Trees are
 * compared before and after to show the store is left as it was.
 */
#include <gtest/gtest.h>

#include "shell/store/snapshot.hpp"
#include "shell/store/sqlite_health.hpp"
#include "store_fixtures.hpp"

namespace qm::store {
namespace {

using namespace testing;
constexpr const char* record = R"({"prompts":[{"id":"a","title":"开场白","text":"各位好"}],"currentIndex":0})";

TEST(check_database, a_store_holding_a_record_is_intact_and_holds_it) {
    temp_folder folder;
    make_store_db(folder.path() / "db", record);
    const health found = check_database(folder.path() / "db");
    EXPECT_TRUE(found.intact) << found.problem;
    EXPECT_TRUE(found.has_record);
}

TEST(check_database, a_table_without_rows_is_intact_but_holds_no_record) {
    temp_folder folder;
    make_store_db(folder.path() / "db", "");
    const health found = check_database(folder.path() / "db");
    EXPECT_TRUE(found.intact) << found.problem;
    EXPECT_FALSE(found.has_record);
}

// Checking must not create the database, as opening a missing path with SQLite's defaults would; a
// missing file simply counts as not intact.
TEST(check_database, a_missing_file_is_not_made_anew) {
    temp_folder folder;
    EXPECT_FALSE(check_database(folder.path() / "db").intact);
    EXPECT_FALSE(fs::exists(folder.path() / "db"));
}

class damaged_database : public ::testing::TestWithParam<damage> {};

TEST_P(damaged_database, fails_the_check_in_sqlites_own_words) {
    temp_folder folder;
    // Large enough that half of it loses pages the table needs.
    make_store_db(folder.path() / "db", record, layout::single_file, 40000);
    damage_file(folder.path() / "db", GetParam());
    const health found = check_database(folder.path() / "db");
    EXPECT_FALSE(found.intact);
    EXPECT_FALSE(found.problem.empty());
}

// Runs the damage test once per kind: a file cut in half, a header overwritten with pseudo-random
// bytes, and a file replaced by text.
INSTANTIATE_TEST_SUITE_P(damage, damaged_database,
                         ::testing::Values(damage::truncated_to_half, damage::random_header, damage::replaced_by_text));

TEST(snapshot, reads_rows_that_are_only_in_the_write_ahead_log_and_leaves_the_store_as_it_was) {
    temp_folder folder;
    const fs::path store = folder.path() / "localstorage";
    make_store_db(store / "page.localstorage", record, layout::in_log);
    // A zero-filled shared-memory file beside the log, as a killed writer leaves one. The tree
    // comparison below shows that neither it nor the log was touched or removed.
    write_bytes(store / "page.localstorage-shm", std::string(32768, '\0'));
    const auto before = tree(store);

    auto taken = take_snapshot(store, folder.path() / "copy");
    ASSERT_TRUE(taken) << taken.error_message();
    EXPECT_EQ(taken->what, contents::holds_record) << taken->problem;
    EXPECT_EQ(taken->databases, std::vector<std::string>{"page.localstorage"});
    EXPECT_EQ(tree(store), before);
    // The checked copy is one self-contained file: the log was folded in when SQLite closed it.
    EXPECT_EQ(tree(folder.path() / "copy").size(), 1u);
    // The record read from the copy shows that the rows held only in the log were carried over.
    EXPECT_EQ(stored_value(folder.path() / "copy" / "page.localstorage"), record);
}

TEST(snapshot, tells_missing_empty_and_damaged_apart) {
    temp_folder folder;
    // A store folder that does not exist gives a successful snapshot reporting missing, not an
    // error.
    auto missing = take_snapshot(folder.path() / "none", folder.path() / "c1");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->what, contents::missing);

    make_store_db(folder.path() / "empty" / "db.localstorage", "");
    auto empty = take_snapshot(folder.path() / "empty", folder.path() / "c2");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->what, contents::empty);

    // A database beside a damaged one does not make the folder sound.
    make_store_db(folder.path() / "mixed" / "a.localstorage", record);
    // Text in a .localstorage file makes the folder damaged. The problem names the file with a
    // "name: " prefix, and damaged lists only it, not its intact neighbour.
    write_bytes(folder.path() / "mixed" / "b.localstorage", "text");
    auto mixed = take_snapshot(folder.path() / "mixed", folder.path() / "c3");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->what, contents::damaged);
    EXPECT_NE(mixed->problem.find("b.localstorage: "), std::string::npos) << mixed->problem;
    EXPECT_EQ(mixed->damaged.size(), 1u);
    EXPECT_EQ(mixed->damaged.count("b.localstorage"), 1u);
}

// Files that are not the web view's databases are not the store: they are neither checked nor copied.
TEST(snapshot, looks_only_at_the_stores_own_files) {
    temp_folder folder;
    const fs::path store = folder.path() / "localstorage";
    fs::create_directories(store);
    // A foreign file alone leaves the store missing, and beside a database it is left out of the
    // copy.
    write_bytes(store / ".directory", "[Dolphin]\nTimestamp=2026,12,16\n");
    auto foreign_only = take_snapshot(store, folder.path() / "c1");
    ASSERT_TRUE(foreign_only);
    EXPECT_EQ(foreign_only->what, contents::missing);

    make_store_db(store / "page.localstorage", record);
    auto beside = take_snapshot(store, folder.path() / "c2");
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->what, contents::holds_record) << beside->problem;
    EXPECT_EQ(names_in(folder.path() / "c2"), std::set<std::string>{"page.localstorage"});
}

TEST(snapshot, of_an_unchanged_store_is_the_same_bytes_each_time) {
    // The start-up step relies on this to see that the last-good copy is already up to date.
    temp_folder folder;
    const fs::path store = folder.path() / "localstorage";
    // The rows sit only in the log, and the second snapshot must still match the first copy, so
    // the first snapshot has to leave the store as it found it.
    make_store_db(store / "db.localstorage", record, layout::in_log);
    auto first = take_snapshot(store, folder.path() / "one");
    auto second = take_snapshot(store, folder.path() / "two");
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(matches(*second, folder.path() / "one"));
}

} // namespace
} // namespace qm::store
