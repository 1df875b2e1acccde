/*
 * Checks that create_private_folders makes a folder and its missing parents with mode 0700, leaves
 * folders that already exist at their own mode, and returns std::errc::not_a_directory when a file
 * stands anywhere in the path. A result that tests false means success.
 */
#include "support/private_folders.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

// Only the permission bits count; the file type is masked off. A failed stat leaves info zeroed,
// so the mode reads as 0.
unsigned mode_of(const fs::path& folder) {
    struct stat info {};
    ::stat(folder.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(create_private_folders, makes_the_folder_and_its_missing_parents_for_the_user_alone) {
    const qm::test::temp_folder root;
    // A known 0755 on the root tells it apart from the 0700 given to new folders.
    fs::permissions(root.path(), fs::perms(0755));
    const fs::path folder = root.path() / "share" / "com.example.app";
    ASSERT_FALSE(qm::create_private_folders(folder));
    EXPECT_EQ(mode_of(root.path() / "share"), 0700u);
    EXPECT_EQ(mode_of(folder), 0700u);
    // What was there keeps its mode, the folder itself included.
    EXPECT_EQ(mode_of(root.path()), 0755u);
    // The second call finds the folder and must not reset 0750 to 0700.
    fs::permissions(folder, fs::perms(0750));
    EXPECT_FALSE(qm::create_private_folders(folder));
    EXPECT_EQ(mode_of(folder), 0750u);
}

TEST(create_private_folders, fails_where_a_file_stands_in_the_way) {
    const qm::test::temp_folder root;
    qm::test::write_bytes(root.path() / "file", "x");
    EXPECT_EQ(qm::create_private_folders(root.path() / "file" / "app"), std::errc::not_a_directory);
    EXPECT_EQ(qm::create_private_folders(root.path() / "file"), std::errc::not_a_directory);
}

} // namespace
