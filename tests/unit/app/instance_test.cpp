#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include "shell/core/instance.hpp"
#include "temp_folder.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using qm::shell::folder_lock;
using qm::shell::instance_id;
using qm::shell::running_lock;

const std::filesystem::path home_folder = "/home/user/.local/share/com.quillmarquee.app";

TEST(instance_id, the_default_folder_keeps_the_identifier) {
    EXPECT_EQ(instance_id("com.quillmarquee.app", home_folder, home_folder), "com.quillmarquee.app");
    EXPECT_EQ(instance_id("com.quillmarquee.app", "/home/user/.local/share/./com.quillmarquee.app", home_folder),
              "com.quillmarquee.app");
}

TEST(instance_id, any_other_folder_has_a_name_of_its_own) {
    const std::string a = instance_id("com.quillmarquee.app", "/tmp/a/com.quillmarquee.app", home_folder);
    const std::string b = instance_id("com.quillmarquee.app", "/tmp/b/com.quillmarquee.app", home_folder);
    const std::string no_home = instance_id("com.quillmarquee.app", "/tmp/a/com.quillmarquee.app", std::nullopt);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, no_home);
    EXPECT_EQ(a, instance_id("com.quillmarquee.app", "/tmp/a/com.quillmarquee.app", home_folder)) << "stable";
    // A valid bus name: dot-separated elements of letters, digits, '_' and '-', none starting with a digit.
    const std::regex element("[A-Za-z_-][A-Za-z0-9_-]*");
    std::string rest = a;
    for (std::size_t dot; (dot = rest.find('.')) != std::string::npos; rest = rest.substr(dot + 1))
        EXPECT_TRUE(std::regex_match(rest.substr(0, dot), element)) << a;
    EXPECT_TRUE(std::regex_match(rest, element)) << a;
    EXPECT_LE(a.size(), 255u);
}

class running_lock_test : public ::testing::Test {
protected:
    // Gives back the permissions a case takes from the data folder, and removes it.
    qm::test::temp_folder m_folder;
    const std::filesystem::path m_root = m_folder.path();
};

TEST_F(running_lock_test, one_holder_at_a_time_and_free_again_when_released) {
    const auto folder = m_root / "data";
    {
        auto first = running_lock::try_take(folder);
        ASSERT_TRUE(first.ok()) << first.error_message();
        ASSERT_TRUE(first->has_value()) << "the first takes it, creating the folder";
        auto second = running_lock::try_take(folder);
        ASSERT_TRUE(second.ok());
        EXPECT_FALSE(second->has_value()) << "held: the second stays away";
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << "the lock leaves nothing in the folder";
    }
    auto again = running_lock::try_take(folder);
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->has_value());
}

TEST_F(running_lock_test, a_missing_data_folder_is_made_for_the_user_alone) {
    const auto folder = m_root / "share" / "data";
    auto taken = running_lock::try_take(folder);
    ASSERT_TRUE(taken.ok()) << taken.error_message();
    for (const auto& made : {m_root / "share", folder})
        EXPECT_EQ(std::filesystem::status(made).permissions(), std::filesystem::perms::owner_all) << made;
}

TEST_F(running_lock_test, a_read_only_folder_still_locks) {
    const auto folder = m_root / "data";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    auto first = running_lock::try_take(folder);
    ASSERT_TRUE(first.ok()) << first.error_message();
    EXPECT_TRUE(first->has_value());
    auto second = running_lock::try_take(folder);
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(second->has_value());
}

// A program's hold on its data folder, taken as a start takes it: the running lock, then the folder lock.
struct holder {
    std::optional<running_lock> running;
    std::optional<folder_lock> folder;

    explicit holder(const std::filesystem::path& data) {
        auto r = running_lock::try_take(data);
        if (!r || !*r) throw std::runtime_error("the holder cannot take the running lock");
        running = std::move(**r);
        auto f = folder_lock::try_take(data);
        if (!f || !*f) throw std::runtime_error("the holder cannot take the folder lock");
        folder = std::move(**f);
    }
};

enum class phase { running, closing, let_go };

// What a later start finds at each phase of the holder's run: whether it may take the running lock
// (else it ends at once) and the folder lock (else it waits).
struct phase_case {
    const char* name;
    phase at;
    bool running_free;
    bool folder_free;
};

class folder_phases : public running_lock_test, public ::testing::WithParamInterface<phase_case> {};

TEST_P(folder_phases, a_later_start_tells_running_from_closing) {
    const phase_case& c = GetParam();
    const auto data = m_root / "data";
    holder first(data);
    if (c.at != phase::running) first.running.reset();
    if (c.at == phase::let_go) first.folder.reset();

    auto running = running_lock::try_take(data);
    ASSERT_TRUE(running.ok()) << running.error_message();
    EXPECT_EQ(running->has_value(), c.running_free);
    if (!c.running_free) return; // a start that meets a running program touches nothing more
    auto folder = folder_lock::try_take(data);
    ASSERT_TRUE(folder.ok()) << folder.error_message();
    EXPECT_EQ(folder->has_value(), c.folder_free);
}

INSTANTIATE_TEST_SUITE_P(phases, folder_phases,
                         ::testing::Values(phase_case{"running", phase::running, false, false},
                                           phase_case{"closing", phase::closing, true, false},
                                           phase_case{"let_go", phase::let_go, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class folder_wait_test : public running_lock_test {
protected:
    const std::filesystem::path m_data = m_root / "data";
    holder m_first{m_data};

    void SetUp() override { m_first.running.reset(); } // the first is closing
};

TEST_F(folder_wait_test, a_close_that_ends_during_the_wait_hands_the_folder_over) {
    int asked = 0;
    auto taken = folder_lock::take_when_free(m_data, std::nullopt, 30s, 1ms, [&] {
        // The first lets the folder go while the start waits.
        if (++asked == 3) m_first.folder.reset();
        return true;
    });
    ASSERT_TRUE(taken.ok()) << taken.error_message();
    ASSERT_TRUE(taken->has_value());
    auto third = folder_lock::try_take(m_data);
    ASSERT_TRUE(third.ok());
    EXPECT_FALSE(third->has_value()) << "the waiting start now holds it";
}

TEST_F(folder_wait_test, a_close_that_never_ends_is_given_up_on) {
    int asked = 0;
    auto taken = folder_lock::take_when_free(m_data, std::nullopt, 100ms, 1ms, [&] {
        ++asked;
        return true;
    });
    ASSERT_TRUE(taken.ok()) << taken.error_message();
    EXPECT_FALSE(taken->has_value());
    EXPECT_GT(asked, 0) << "the wait went on between tries";
    auto first_again = folder_lock::try_take(m_data);
    ASSERT_TRUE(first_again.ok());
    EXPECT_FALSE(first_again->has_value()) << "the first still holds it";
}

TEST_F(folder_wait_test, a_wait_told_to_stop_ends_with_the_folder_still_held) {
    // Far longer than the test may take: only the stop can end it.
    auto taken = folder_lock::take_when_free(m_data, std::nullopt, 1h, 1ms, [] { return false; });
    ASSERT_TRUE(taken.ok()) << taken.error_message();
    EXPECT_FALSE(taken->has_value());
}

// A lock a child process inherited would hold the folder after the program ended, so that every
// later start waited for a program that is gone. WebKit's processes are such children.
TEST_F(running_lock_test, neither_lock_outlives_the_program_in_its_children) {
    const auto data = m_root / "data";
    const std::function<void(holder&)> drops[] = {
        [](holder& h) { h.running.reset(); },
        [](holder& h) { h.folder.reset(); },
    };
    for (std::size_t i = 0; i < std::size(drops); ++i) {
        SCOPED_TRACE(i == 0 ? "running lock" : "folder lock");
        holder program(data);
        char sleep_path[] = "/bin/sleep";
        char seconds[] = "60";
        char* argv[] = {sleep_path, seconds, nullptr};
        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, sleep_path, nullptr, nullptr, argv, environ), 0);
        drops[i](program);
        // The kernel lets the spawning parent go on a moment before the child's exec has closed its
        // close-on-exec descriptors: a lock kept is one still held after that moment.
        const auto take = [&] {
            return i == 0 ? running_lock::try_take(data)->has_value() : folder_lock::try_take(data)->has_value();
        };
        bool free = take();
        for (int tries = 0; !free && tries < 100; ++tries) {
            std::this_thread::sleep_for(10ms);
            free = take();
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        EXPECT_TRUE(free) << "the child kept the lock";
    }
}

TEST_F(running_lock_test, the_folder_lock_in_a_read_only_folder) {
    const auto data = m_root / "data";
    std::filesystem::create_directories(data);
    if (::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    struct unmount {
        std::filesystem::path at;
        ~unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount_at_end{data};
    const auto remount = [&](unsigned long read_only) {
        return ::mount("tmpfs", data.c_str(), "tmpfs", MS_REMOUNT | read_only, "size=64k") == 0;
    };

    // Never written before: no lock file can be made, which the caller learns (and then keeps the
    // running lock for the whole run instead).
    ASSERT_TRUE(remount(MS_RDONLY)) << std::strerror(errno);
    EXPECT_FALSE(folder_lock::try_take(data).ok());

    // An earlier run made the lock file before the disk became read-only: it still locks.
    ASSERT_TRUE(remount(0)) << std::strerror(errno);
    ASSERT_TRUE(folder_lock::try_take(data)->has_value());
    ASSERT_TRUE(remount(MS_RDONLY)) << std::strerror(errno);
    auto first = folder_lock::try_take(data);
    ASSERT_TRUE(first.ok()) << first.error_message();
    EXPECT_TRUE(first->has_value());
    auto second = folder_lock::try_take(data);
    ASSERT_TRUE(second.ok()) << second.error_message();
    EXPECT_FALSE(second->has_value());
}

// Where the data folder cannot keep a lock, the folder for the locks does: a data folder that cannot
// be made (a file stands where one of its folders would be), and one that cannot be written and has
// no lock file yet. A later start then tells a running program from a closing one as anywhere else.
TEST_F(running_lock_test, where_the_data_folder_cannot_keep_a_lock_the_folder_for_the_locks_does) {
    const auto locks = m_root / "runtime" / "locks";
    {
        std::ofstream(m_root / "file") << "not a folder";
        const auto data = m_root / "file" / "data";
        EXPECT_FALSE(running_lock::try_take(data).ok()) << "without a folder for the locks, nowhere to lock";
        auto first = running_lock::try_take(data, locks);
        ASSERT_TRUE(first.ok()) << first.error_message();
        ASSERT_TRUE(first->has_value());
        auto second = running_lock::try_take(data, locks);
        ASSERT_TRUE(second.ok()) << second.error_message();
        EXPECT_FALSE(second->has_value());
        EXPECT_EQ(std::filesystem::status(locks).permissions(), std::filesystem::perms::owner_all);
    }

    const auto data = m_root / "data";
    std::filesystem::create_directories(data);
    if (::mount("tmpfs", data.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    struct unmount {
        std::filesystem::path at;
        ~unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount_at_end{data};
    // Another spelling of the same folder meets the same locks.
    const auto spelling = m_root / "link";
    std::filesystem::create_directory_symlink(data, spelling);
    for (phase at : {phase::running, phase::closing, phase::let_go}) {
        SCOPED_TRACE(static_cast<int>(at));
        auto running = running_lock::try_take(data, locks);
        auto folder = folder_lock::try_take(data, locks);
        ASSERT_TRUE(running.ok() && running->has_value() && folder.ok() && folder->has_value());
        if (at != phase::running) running->reset();
        if (at == phase::let_go) folder->reset();
        auto later_running = running_lock::try_take(spelling, locks);
        ASSERT_TRUE(later_running.ok()) << later_running.error_message();
        EXPECT_EQ(later_running->has_value(), at != phase::running);
        if (at == phase::running) continue;
        auto later_folder = folder_lock::try_take(spelling, locks);
        ASSERT_TRUE(later_folder.ok()) << later_folder.error_message();
        EXPECT_EQ(later_folder->has_value(), at == phase::let_go);
    }
    EXPECT_TRUE(std::filesystem::is_empty(data)) << "nothing was written into the folder";
}

} // namespace
