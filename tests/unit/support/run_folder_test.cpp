/*
 * Tests run_folder::make. It makes a folder named with the prefix under a root, with mode 0700 and
 * its flock held while the object lives, and removes the folder with its contents when the object
 * goes. Each make also removes leftover prefixed folders whose lock no one holds. It leaves files,
 * links, other users' folders, live runs' folders and other names alone. Failures carry the
 * system's error text.
 */
#include "support/run_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using qm::run_folder;
using qm::test::names_in;
using qm::test::temp_folder;
using qm::test::write_bytes;

// "quillmarquee-other-ended" shares the first word but not this prefix, so it shows that only the
// full prefix counts.
constexpr const char* prefix = "quillmarquee-test-";

// A failed make throws with its message, so tests can hold a plain run_folder.
run_folder make_in(const fs::path& root) {
    auto made = run_folder::make(root, prefix);
    if (!made) throw std::runtime_error(made.error_message());
    return std::move(made.value());
}

// Whether some run holds the folder's lock, asked through an open file description of our own.
bool held(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // flock locks on separate open file descriptions conflict even within one process, so a
    // refused lock means another description holds it. A lock taken here goes when fd is closed.
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return taken;
}

TEST(run_folder, is_private_and_locked_while_it_lives_and_goes_with_its_contents) {
    const temp_folder root;
    fs::path path;
    {
        const run_folder folder = make_in(root.path());
        path = folder.path();
        EXPECT_EQ(path.parent_path(), root.path());
        EXPECT_TRUE(path.filename().string().starts_with(prefix));
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_TRUE(held(path));
        fs::create_directory(path / "inner");
        write_bytes(path / "inner" / "file", "data");
    }
    EXPECT_FALSE(fs::exists(path));
    // An empty root shows that the inner folder and file went with the run folder.
    EXPECT_TRUE(fs::is_empty(root.path()));
}

TEST(run_folder, removes_only_the_folders_of_ended_runs_of_this_user) {
    const temp_folder root;
    const temp_folder elsewhere;
    const fs::path& r = root.path();
    fs::create_directory(r / (std::string(prefix) + "ended"));
    // The ended folder has contents and no lock, so make must remove it whole.
    write_bytes(r / (std::string(prefix) + "ended") / "copy", "scripts");
    fs::create_directory(r / (std::string(prefix) + "live"));
    fs::create_directory(r / "quillmarquee-other-ended");
    write_bytes(r / (std::string(prefix) + "file"), "not a folder");
    // The link points outside the root. It must stay, and so must what it points to.
    fs::create_directory_symlink(elsewhere.path(), r / (std::string(prefix) + "link"));
    write_bytes(elsewhere.path() / "kept", "x");
    const bool root_user = ::geteuid() == 0;
    if (root_user) {
        fs::create_directory(r / (std::string(prefix) + "theirs"));
        // Only root can give the folder to another user id, so that case runs only then.
        ASSERT_EQ(::chown((r / (std::string(prefix) + "theirs")).c_str(), 65534, 65534), 0);
    }
    // A live run's lock, held through an open file description of its own.
    const int live = ::open((r / (std::string(prefix) + "live")).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);

    const run_folder mine = make_in(r);
    // Everything but the ended folder remains.
    std::set<std::string> expected = {std::string(prefix) + "live", "quillmarquee-other-ended",
                                      std::string(prefix) + "file", std::string(prefix) + "link",
                                      mine.path().filename().string()};
    if (root_user) expected.insert(std::string(prefix) + "theirs");
    EXPECT_EQ(names_in(r), expected);
    EXPECT_EQ(names_in(elsewhere.path()), std::set<std::string>{"kept"});
    ::close(live);
}

// A run killed outright leaves its folder behind; the next run removes it, never while it runs.
TEST(run_folder, a_killed_runs_folder_is_removed_by_the_next_run) {
    const temp_folder root;
    // The child sends the path of its folder through a pipe, since the parent cannot see the
    // child's memory.
    int path_pipe[2];
    ASSERT_EQ(::pipe(path_pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(path_pipe[0]);
        auto made = run_folder::make(root.path(), prefix);
        // On failure nothing is written, the parent's read returns zero and ASSERT_GT stops the
        // test.
        const std::string path = made ? made->path().string() : "";
        if (::write(path_pipe[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) ::_exit(1);
        ::close(path_pipe[1]);
        for (;;) ::pause();
    }
    ::close(path_pipe[1]);
    std::string child_path(4096, '\0');
    const ssize_t n = ::read(path_pipe[0], child_path.data(), child_path.size());
    ::close(path_pipe[0]);
    ASSERT_GT(n, 0);
    child_path.resize(static_cast<std::size_t>(n));

    { const run_folder beside = make_in(root.path()); }
    EXPECT_TRUE(fs::exists(child_path));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(fs::exists(child_path));
    const run_folder next = make_in(root.path());
    EXPECT_FALSE(fs::exists(child_path));
    EXPECT_EQ(names_in(root.path()), std::set<std::string>{next.path().filename().string()});
}

TEST(run_folder, fails_in_the_systems_words_where_no_folder_can_be_made) {
    const temp_folder root;
    auto made = run_folder::make(root.path() / "missing", prefix);
    ASSERT_FALSE(made);
    // The message is the system's text for ENOENT, with nothing added.
    EXPECT_EQ(made.error_message(), "No such file or directory");
}

} // namespace
