/*
 * Exercises write_item and read_item, which store and fetch one key's byte value in a web-view
 * localstorage database. Each write takes the database path, key, value bytes and a steady-clock
 * deadline. It returns a result that tests as true on success and otherwise carries SQLite's error
 * message. Contents are inspected through query and stored_value, which open copies, so checking
 * leaves the files under test as they were.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "shell/store/item_table.hpp"
#include "store_fixtures.hpp"
#include "support/utf8.hpp"

namespace qm::store {
namespace {

using namespace testing;
using rows = std::vector<std::vector<std::string>>;
constexpr const char* key = "prompter-state";
// The text includes a character beyond the Basic Multilingual Plane, which UTF-16 stores as a
// surrogate pair, so the encoding must handle four-byte UTF-8 sequences.
constexpr const char* record = R"({"prompts":[{"id":"a","title":"开场白","text":"各位好 😀"}],"currentIndex":0})";

unsigned mode_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Masks off the file-type bits and keeps the permission and setuid/setgid/sticky bits. If stat
    // fails, the zeroed struct gives 0, which fails the mode checks.
    return info.st_mode & 07777;
}

TEST(write_item, makes_a_missing_database_as_the_web_view_lays_it_out) {
    temp_folder folder;
    const fs::path store = folder.path() / "localstorage";
    const fs::path database = store / "page_localhost_0.localstorage";
    // With nothing else holding the database, even a deadline already past (the clock's epoch)
    // must let the write through.
    ASSERT_TRUE(write_item(database, key, utf16le_bytes(record), std::chrono::steady_clock::time_point{}));

    // The web view's own layout (as a database it wrote shows): one table, its key index, WAL.
    const std::string schema = "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY name";
    // SQLite makes the autoindex itself for the UNIQUE key column, so its sql is NULL, shown as
    // <null>. Ordering by name puts ItemTable first because 'I' sorts before 's'.
    EXPECT_EQ(query(database, schema),
              (rows{{"table", "ItemTable", "ItemTable",
                     "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT "
                     "FAIL)"},
                    {"index", "sqlite_autoindex_ItemTable_1", "ItemTable", "<null>"}}));
    make_store_db(folder.path() / "webkit" / "page_localhost_0.localstorage", "x");
    EXPECT_EQ(query(database, schema), query(folder.path() / "webkit" / "page_localhost_0.localstorage", schema));
    EXPECT_EQ(query(database, "PRAGMA journal_mode"), rows{{"wal"}});
    // The value is a blob of the string's UTF-16LE code units.
    EXPECT_EQ(query(database, "SELECT key, typeof(value), value FROM ItemTable"),
              (rows{{key, "blob", utf16le_bytes(record)}}));
    // Closed cleanly: everything is in the file, and no shared-memory index was ever needed.
    EXPECT_EQ(names_in(store), std::set<std::string>{"page_localhost_0.localstorage"});
    EXPECT_EQ(mode_of(store), 0700u);
    EXPECT_EQ(mode_of(database), 0600u);
}

TEST(write_item, replaces_the_keys_value_and_leaves_other_keys_alone) {
    temp_folder folder;
    const fs::path database = folder.path() / "page.localstorage";
    make_store_db(database, "old value", layout::in_log);
    {
        sqlite3* db = nullptr;
        sqlite3_open(database.c_str(), &db);
        // A second key whose two bytes 0x61 0x00 are compared below as std::string("a\0", 2).
        exec(db, "INSERT INTO ItemTable VALUES ('other', x'6100')");
        sqlite3_close(db);
    }
    // The record is written first, then an empty value. The empty value still leaves a zero-byte
    // blob row rather than removing the key, and 'other' keeps its bytes both times.
    for (const std::string& value : {utf16le_bytes(record), std::string()}) {
        ASSERT_TRUE(write_item(database, key, value, std::chrono::steady_clock::time_point{}));
        EXPECT_EQ(query(database, "SELECT key, typeof(value), value FROM ItemTable ORDER BY key"),
                  (rows{{"other", "blob", std::string("a\0", 2)}, {key, "blob", value}}));
    }
}

TEST(write_item, refuses_a_file_that_is_not_a_database_in_sqlites_words) {
    temp_folder folder;
    const fs::path database = folder.path() / "page.localstorage";
    write_bytes(database, "这不是数据库，只是一段文字。\n");
    const auto before = tree(folder.path());
    auto written = write_item(database, key, utf16le_bytes(record), std::chrono::steady_clock::time_point{});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error_message(), "file is not a database");
    // The text is not in SQLite's format, so the write fails with SQLite's own message. The
    // unchanged tree shows that no journal, log or other file was left and that the bytes were
    // untouched.
    EXPECT_EQ(tree(folder.path()), before);
}

// Another writer that holds the database (a killed one that has not gone yet) is waited for until the
// deadline, over the write's statements together: then it is written, or refused in SQLite's words.
TEST(write_item, waits_for_another_writer_until_the_deadline) {
    using namespace std::chrono_literals;
    for (const bool let_go : {true, false}) {
        SCOPED_TRACE(let_go ? "let go meanwhile" : "held for ever");
        temp_folder folder;
        const fs::path database = folder.path() / "page.localstorage";
        make_store_db(database, "old value", layout::in_log);
        sqlite3* other = nullptr;
        sqlite3_open(database.c_str(), &other);
        exec(other, "BEGIN EXCLUSIVE");
        // The writer lets go as a killed one does: its connection goes.
        const auto go = [other] {
            exec(other, "COMMIT");
            sqlite3_close(other);
        };
        std::thread letting_go;
        if (let_go)
            letting_go = std::thread([go] {
                std::this_thread::sleep_for(100ms);
                go();
            });
        // Letting go after 100 ms within a 60 s deadline means the write must wait, then succeed.
        // Holding past a 200 ms deadline means it gives up with SQLite's busy message.
        auto written =
            write_item(database, key, utf16le_bytes(record), std::chrono::steady_clock::now() + (let_go ? 60s : 200ms));
        if (letting_go.joinable()) letting_go.join();
        else go();
        if (let_go) {
            ASSERT_TRUE(written) << written.error_message();
            EXPECT_EQ(stored_value(database), utf16le_bytes(record));
        } else {
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error_message(), "database is locked");
        }
    }
}

// read_item fails only when the file is not a database. A table without the key's row, or a
// database with no ItemTable at all, both give success holding nullopt.
TEST(read_item, gives_the_stored_bytes_or_nothing) {
    temp_folder folder;
    make_store_db(folder.path() / "record", "stored bytes");
    make_store_db(folder.path() / "no_row", "");
    {
        sqlite3* db = nullptr;
        sqlite3_open((folder.path() / "other_table").c_str(), &db);
        exec(db, "CREATE TABLE t (a)");
        sqlite3_close(db);
    }
    const struct {
        const char* file;
        std::optional<std::string> expected;
    } cases[] = {{"record", "stored bytes"}, {"no_row", std::nullopt}, {"other_table", std::nullopt}};
    for (const auto& c : cases) {
        auto read = read_item(folder.path() / c.file, key);
        ASSERT_TRUE(read) << c.file << ": " << read.error_message();
        EXPECT_EQ(*read, c.expected) << c.file;
    }
    write_bytes(folder.path() / "text", "not a database at all, only words");
    EXPECT_FALSE(read_item(folder.path() / "text", key));
}

} // namespace
} // namespace qm::store
