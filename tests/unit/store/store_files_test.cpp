/*
 * Tests which files in a folder count as the store: *.localstorage databases and their -wal, -shm
 * and -journal companions. Also covers how their size is summed, when the store is writable, and
 * whether another folder shares its files through hard links.
 */
#include <gtest/gtest.h>

#include "shell/store/store_files.hpp"
#include "store_fixtures.hpp"

namespace qm::store {
namespace {

using namespace testing;

// The store is the web view's databases and their companions; nothing else in the folder counts.
TEST(store_files, are_the_databases_and_their_companions_alone) {
    temp_folder folder;
    // Edge names: a bare ".localstorage", a ".bak" suffix and "d-wal" are not store files.
    // "gone.localstorage-wal" is one, though its database is absent.
    for (const char* name :
         {"a.localstorage", "a.localstorage-wal", "a.localstorage-shm", "b.localstorage", "b.localstorage-journal",
          "gone.localstorage-wal", ".directory", "notes.txt", ".localstorage", "c.localstorage.bak", "d-wal"})
        write_bytes(folder.path() / name, "x");
    fs::create_directory(folder.path() / "sub.localstorage");
    EXPECT_EQ(databases_in(folder.path()), (std::vector<std::string>{"a.localstorage", "b.localstorage"}));
    EXPECT_EQ(store_files_in(folder.path()),
              (std::vector<std::string>{"a.localstorage", "a.localstorage-shm", "a.localstorage-wal", "b.localstorage",
                                        "b.localstorage-journal", "gone.localstorage-wal"}));
    // a.localstorage has two companions, making three files. store_size gives 5 of the 6 store
    // files, so the orphan log is left out of the size.
    EXPECT_EQ(files_of(folder.path(), "a.localstorage").size(), 3u);
    // The size counts the databases with their companions: 5 files of one byte.
    EXPECT_EQ(store_size(folder.path()), 5u);
}

TEST(store_files, a_foreign_file_that_cannot_be_written_leaves_the_store_writable) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes through read-only permissions";
    temp_folder folder;
    write_bytes(folder.path() / "a.localstorage", "x");
    write_bytes(folder.path() / ".directory", "x");
    // A read-only foreign file does not count against the store; only a read-only store file makes
    // store_writable false.
    fs::permissions(folder.path() / ".directory", fs::perms::owner_read);
    EXPECT_TRUE(store_writable(folder.path()));
    fs::permissions(folder.path() / "a.localstorage", fs::perms::owner_read);
    EXPECT_FALSE(store_writable(folder.path()));
}

TEST(store_files, a_folder_of_links_shares_files_with_the_store_and_a_copy_does_not) {
    temp_folder folder;
    const fs::path store = folder.path() / "store", linked = folder.path() / "linked", copied = folder.path() / "copy";
    for (const fs::path& f : {store, linked, copied}) fs::create_directory(f);
    write_bytes(store / "a.localstorage", "x");
    // A hard link is the same file under a second name, whereas copy_file makes a new file with
    // equal bytes.
    fs::create_hard_link(store / "a.localstorage", linked / "a.localstorage");
    fs::copy_file(store / "a.localstorage", copied / "a.localstorage");
    EXPECT_TRUE(shares_files_with(linked, store));
    EXPECT_FALSE(shares_files_with(copied, store));
}

} // namespace
} // namespace qm::store
