/*
 * Tests copy_durably and the two folder swaps against real files. The full_disk fixture mounts a
 * 64 KiB tmpfs, so a copy can really run out of space. On that disk, a copy that does not fit must
 * fail and leave no file, while one that fits arrives whole. A copy must never replace an existing
 * file. Both swap functions must exchange two folders' contents and leave only the two folders.
 */
#include <gtest/gtest.h>

#include "shell/store/durable_files.hpp"
#include "store_fixtures.hpp"

namespace qm::store {
namespace {

using namespace testing;

// A real full disk: a tmpfs of 64 KiB over a temporary folder.
class full_disk : public ::testing::Test {
protected:
    void SetUp() override {
        // When the tmpfs cannot be mounted, the test is skipped with the reason from why_not.
        if (!m_disk.mount()) GTEST_SKIP() << m_disk.why_not();
    }

    temp_folder m_folder;
    // m_disk is declared after m_folder, because its mount point lies inside it.
    small_disk m_disk{m_folder.path() / "disk", 64 * 1024};
};

TEST_F(full_disk, a_copy_that_does_not_fit_fails_and_leaves_nothing_behind) {
    // 256 KiB cannot fit on the 64 KiB disk.
    write_bytes(m_folder.path() / "big", std::string(256 * 1024, 'x'));
    auto copied = copy_durably(m_folder.path() / "big", m_disk.path() / "copy");
    ASSERT_FALSE(copied);
    EXPECT_NE(copied.error_message().find("No space left on device"), std::string::npos) << copied.error_message();
    // The failed copy leaves no partial file under the target name.
    EXPECT_FALSE(fs::exists(m_disk.path() / "copy"));
}

TEST_F(full_disk, a_copy_that_fits_is_whole) {
    write_bytes(m_folder.path() / "small", std::string(1000, 'y'));
    ASSERT_TRUE(copy_durably(m_folder.path() / "small", m_disk.path() / "copy"));
    EXPECT_EQ(read_bytes(m_disk.path() / "copy"), std::string(1000, 'y'));
}

TEST(durable_copy, never_overwrites_an_existing_file) {
    temp_folder folder;
    write_bytes(folder.path() / "a", "new");
    write_bytes(folder.path() / "b", "old");
    EXPECT_FALSE(copy_durably(folder.path() / "a", folder.path() / "b"));
    EXPECT_EQ(read_bytes(folder.path() / "b"), "old");
}

// The atomic swap and the fallback of three renames, which file systems without the swap use.
TEST(exchange_folders, both_ways_swap_their_contents_and_leave_no_side_folder) {
    // Both functions run the same checks. names_in shows that no side folder is left after either
    // one.
    for (auto swap : {exchange_folders, exchange_by_renames}) {
        temp_folder folder;
        write_bytes((fs::create_directory(folder.path() / "a"), folder.path() / "a" / "f"), "in a");
        write_bytes((fs::create_directory(folder.path() / "b"), folder.path() / "b" / "f"), "in b");
        ASSERT_TRUE(swap(folder.path() / "a", folder.path() / "b"));
        EXPECT_EQ(read_bytes(folder.path() / "a" / "f"), "in b");
        EXPECT_EQ(read_bytes(folder.path() / "b" / "f"), "in a");
        EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"a", "b"}));
    }
}

} // namespace
} // namespace qm::store
