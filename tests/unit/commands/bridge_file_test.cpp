/*
 * Tests for floating_bridge and for replace_file beneath it. floating_bridge writes one request as
 * a compact JSON object to floating_bridge.json, inside quillmarquee_bridge under the
 * application's local data folder. Each test gets a fresh temp_folder and a fake_app pointing into
 * it, so the file's bytes, the folder's listing and the modes can be checked directly. The failure
 * tests check that a false result leaves the earlier file byte for byte, with no temporary file
 * beside it.
 */
#include <csignal>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/commands/floating_bridge.hpp"
#include "app/commands/replace_file.hpp"
#include "fake_app.hpp"
#include "temp_folder.hpp"

namespace qm::app {
namespace {

using test::fake_app;
using test::names_in;
using test::read_bytes;
using test::temp_folder;
using test::write_bytes;

class bridge_file : public ::testing::Test {
protected:
    [[nodiscard]] std::filesystem::path data_dir() const { return m_base.path() / "com.quillmarquee.app"; }
    [[nodiscard]] std::filesystem::path folder() const { return data_dir() / "quillmarquee_bridge"; }
    [[nodiscard]] std::filesystem::path file() const { return folder() / "floating_bridge.json"; }

    temp_folder m_base;
    // m_base is declared before m_app, so it is constructed first and data_dir() can read its path
    // when m_app is initialised.
    fake_app m_app{data_dir()};
};

TEST_F(bridge_file, holds_one_compact_json_object_with_exact_escapes) {
    struct content_case {
        std::string action;
        std::string payload;
        std::string text;
    };
    const content_case cases[] = {
        {"start", "abc", R"({"action":"start","payload":"abc"})"},
        {"start",
         "abc\x1f"
         "48\x1f#ffffff\x1f"
         "30\x1f"
         "70",
         R"({"action":"start","payload":"abc\u001f48\u001f#ffffff\u001f30\u001f70"})"},
        {"", "", R"({"action":"","payload":""})"},
        {"start", "第一行\n\t\"引号\" \\ a/b 墨岚笺",
         "{\"action\":\"start\",\"payload\":\"第一行\\n\\t\\\"引号\\\" \\\\ a/b 墨岚笺\"}"},
        {"a\"\\", std::string("\0\x01\b\f\r\x1e\x7f", 7),
         "{\"action\":\"a\\\"\\\\\",\"payload\":\"\\u0000\\u0001\\b\\f\\r\\u001e\x7f\"}"},
    };
    for (const auto& c : cases) {
        // Each call overwrites the same file, so the read sees only this case's bytes.
        EXPECT_TRUE(floating_bridge(m_app, c.action, c.payload));
        EXPECT_EQ(read_bytes(file()), c.text);
    }
    // The sizes that the examples promise, counted in bytes.
    EXPECT_EQ(cases[0].text.size(), 34u);
    EXPECT_EQ(cases[1].text.size(), 71u);
    EXPECT_EQ(cases[2].text.size(), 26u);
    // Only the target remains, so any temporary file used while writing is gone after each
    // successful call.
    EXPECT_EQ(names_in(folder()), std::set<std::string>{"floating_bridge.json"});
}

TEST_F(bridge_file, a_short_request_after_a_long_one_leaves_no_trailing_bytes) {
    // The 100000-byte payload comes first, so a write that did not truncate would leave its tail
    // after the short request.
    ASSERT_TRUE(floating_bridge(m_app, "start", std::string(100000, 'x')));
    ASSERT_TRUE(floating_bridge(m_app, "start", "abc"));
    EXPECT_EQ(read_bytes(file()), R"({"action":"start","payload":"abc"})");
}

TEST_F(bridge_file, a_file_where_the_folder_should_be_gives_false_and_writes_nothing) {
    std::filesystem::create_directories(data_dir());
    // A regular file takes the bridge folder's name, so the folder cannot be created there.
    write_bytes(folder(), "not a folder");
    EXPECT_FALSE(floating_bridge(m_app, "start", "abc"));
    EXPECT_EQ(read_bytes(folder()), "not a folder");
    // data_dir() still holds only that file, so neither a folder nor a temporary file was made.
    EXPECT_EQ(names_in(data_dir()), std::set<std::string>{"quillmarquee_bridge"});
}

// The data folder holds the user's scripts; the bridge folder and file inside keep the usual modes,
// since a companion overlay reads them.
TEST_F(bridge_file, makes_the_data_folder_for_the_user_alone_and_leaves_the_bridges_own_modes) {
    // Fixing the umask makes the expected modes exact: 0755 and 0644 are what 022 leaves of the
    // usual 0777 and 0666. The data folder must come out 0700 whatever the umask allows.
    const mode_t saved = ::umask(022);
    ASSERT_TRUE(floating_bridge(m_app, "start", "abc"));
    ::umask(saved);
    const auto mode_of = [](const std::filesystem::path& path) {
        struct stat info {};
        ::stat(path.c_str(), &info);
        // Masking with 07777 drops the file-type bits from st_mode, leaving only the permission,
        // setuid, setgid and sticky bits.
        return info.st_mode & 07777;
    };
    EXPECT_EQ(mode_of(data_dir()), 0700u);
    EXPECT_EQ(mode_of(folder()), 0755u);
    EXPECT_EQ(mode_of(file()), 0644u);
}

TEST_F(bridge_file, an_unknown_data_folder_gives_false) {
    // This fake_app has no data folder, so floating_bridge must fail before creating anything
    // under m_base.
    const fake_app lost(qm::error{"no home folder"});
    EXPECT_FALSE(floating_bridge(lost, "start", "abc"));
    EXPECT_TRUE(names_in(m_base.path()).empty());
}

// Lowers the largest file this process may write, so that writes past it fail with EFBIG; the limit
// holds for root as well, unlike file permissions.
class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) {
        // SIGXFSZ is ignored first, because a write past RLIMIT_FSIZE otherwise raises it and ends
        // the process; with it ignored, the write fails with EFBIG instead.
        m_previous_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        // Only the soft limit is lowered and the hard limit stays as it was; applied() reports
        // whether setrlimit accepted it.
        m_applied = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;
    // Restores the saved limit and then the saved handler, so later tests write without a cap.
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previous_handler);
    }

    [[nodiscard]] bool applied() const { return m_applied; }

private:
    rlimit m_previous{};
    void (*m_previous_handler)(int) = nullptr;
    bool m_applied = false;
};

TEST_F(bridge_file, a_write_that_fails_midway_keeps_the_previous_request_whole) {
    ASSERT_TRUE(floating_bridge(m_app, "start", "previous"));
    {
        // 4096 bytes is far below the 64 KiB payload, so writing the new request fails partway.
        // The inner scope lifts the limit before the file is read back.
        file_size_limit limit(4096);
        ASSERT_TRUE(limit.applied());
        EXPECT_FALSE(floating_bridge(m_app, "start", std::string(64 * 1024, 'x')));
    }
    EXPECT_EQ(read_bytes(file()), R"({"action":"start","payload":"previous"})");
    // The half-written temporary file is gone too.
    EXPECT_EQ(names_in(folder()), std::set<std::string>{"floating_bridge.json"});
}

TEST_F(bridge_file, a_read_only_bridge_file_or_folder_is_left_as_it_was) {
    // root passes permission checks, so the read-only cases could not fail there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes through read-only permissions; the size-limit test covers failed writes";
    ASSERT_TRUE(floating_bridge(m_app, "start", "previous"));
    const std::string previous = read_bytes(file());
    using std::filesystem::perms;

    std::filesystem::permissions(file(), perms::owner_read);
    EXPECT_FALSE(floating_bridge(m_app, "start", "new"));
    EXPECT_EQ(read_bytes(file()), previous);
    // Write permission comes back before the folder case, so only the folder's mode can cause the
    // next failure.
    std::filesystem::permissions(file(), perms::owner_read | perms::owner_write);

    // With read and execute but no write, existing entries can be read, but no file can be created
    // or renamed in the folder.
    std::filesystem::permissions(folder(), perms::owner_read | perms::owner_exec);
    EXPECT_FALSE(floating_bridge(m_app, "start", "new"));
    // Full access is restored before checking, so temp_folder can remove the folder's contents
    // when the test ends.
    std::filesystem::permissions(folder(), perms::owner_all);
    EXPECT_EQ(read_bytes(file()), previous);
    EXPECT_EQ(names_in(folder()), std::set<std::string>{"floating_bridge.json"});
}

TEST(replace_file, refuses_to_replace_a_folder_and_cleans_up) {
    temp_folder base;
    const auto target = base.path() / "floating_bridge.json";
    // The target is a folder with an entry inside, so replace_file meets a non-empty directory
    // where a file should go.
    std::filesystem::create_directories(target / "inside");
    const auto replaced = replace_file(target, "text");
    EXPECT_FALSE(replaced.ok());
    EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
    // The base folder lists only the target, so no temporary file is left beside it.
    EXPECT_EQ(names_in(base.path()), std::set<std::string>{"floating_bridge.json"});
}

} // namespace
} // namespace qm::app
