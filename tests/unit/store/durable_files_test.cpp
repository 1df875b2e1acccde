#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "shell/store/durable_files.hpp"
#include "store_fixtures.hpp"

namespace qm::store {
namespace {

using namespace testing;

// A real full disk: a tmpfs of 64 KiB over a temporary folder (needs root; CI runs as root).
class full_disk : public ::testing::Test {
protected:
    void SetUp() override {
        m_disk = m_folder.path() / "disk";
        fs::create_directory(m_disk);
        if (::mount("tmpfs", m_disk.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
        m_mounted = true;
    }
    void TearDown() override {
        if (m_mounted) ::umount2(m_disk.c_str(), MNT_DETACH);
    }

    temp_folder m_folder;
    fs::path m_disk;
    bool m_mounted = false;
};

TEST_F(full_disk, a_copy_that_does_not_fit_fails_and_leaves_nothing_behind) {
    write_bytes(m_folder.path() / "big", std::string(256 * 1024, 'x'));
    auto copied = copy_durably(m_folder.path() / "big", m_disk / "copy");
    ASSERT_FALSE(copied);
    EXPECT_NE(copied.error_message().find("No space left on device"), std::string::npos) << copied.error_message();
    EXPECT_FALSE(fs::exists(m_disk / "copy"));
}

TEST_F(full_disk, a_copy_that_fits_is_whole) {
    write_bytes(m_folder.path() / "small", std::string(1000, 'y'));
    ASSERT_TRUE(copy_durably(m_folder.path() / "small", m_disk / "copy"));
    EXPECT_EQ(read_bytes(m_disk / "copy"), std::string(1000, 'y'));
}

TEST(durable_copy, never_overwrites_an_existing_file) {
    temp_folder folder;
    write_bytes(folder.path() / "a", "new");
    write_bytes(folder.path() / "b", "old");
    EXPECT_FALSE(copy_durably(folder.path() / "a", folder.path() / "b"));
    EXPECT_EQ(read_bytes(folder.path() / "b"), "old");
}

TEST(exchange_folders, swaps_their_contents) {
    temp_folder folder;
    write_bytes((fs::create_directory(folder.path() / "a"), folder.path() / "a" / "f"), "in a");
    write_bytes((fs::create_directory(folder.path() / "b"), folder.path() / "b" / "f"), "in b");
    ASSERT_TRUE(exchange_folders(folder.path() / "a", folder.path() / "b"));
    EXPECT_EQ(read_bytes(folder.path() / "a" / "f"), "in b");
    EXPECT_EQ(read_bytes(folder.path() / "b" / "f"), "in a");
}

TEST(store_folder, takes_every_file_but_the_companions_as_a_database) {
    temp_folder folder;
    for (const char* name : {"a.localstorage", "a.localstorage-wal", "a.localstorage-shm", "b", "b-journal"})
        write_bytes(folder.path() / name, "x");
    fs::create_directory(folder.path() / "sub");
    EXPECT_EQ(databases_in(folder.path()), (std::vector<std::string>{"a.localstorage", "b"}));
    EXPECT_EQ(files_of(folder.path(), "a.localstorage").size(), 3u);
}

} // namespace
} // namespace qm::store
