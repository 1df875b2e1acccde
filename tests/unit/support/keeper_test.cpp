#include "support/keeper.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <vector>

#include "temp_folder.hpp"

namespace {

using namespace std::chrono_literals;
using qm::held_process;

// A bound on every wait for a process that works as it should: never reached then.
constexpr auto bound = 30s;

// What a child of the test does.
enum class behaviour {
    ends_soon,     // exits with ending_status a moment after it starts, as after a last write
    ends_at_eof,   // exits with ending_status once the pipe it reads is closed by every writer
    waits_forever, // never ends by itself
    stopped,       // stopped by SIGSTOP, as on a disk that hangs
};

constexpr int ending_status = 7;

struct child {
    pid_t pid;
    held_process held;
};

// Starts a child that behaves as told. `input` is a pipe whose read end an ends_at_eof child reads;
// every child lets the write end go at once, so that only the test and its keeper hold it.
child start_child(behaviour what, const int (&input)[2]) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(input[1]);
        if (what == behaviour::ends_soon) {
            ::usleep(200'000);
            ::_exit(ending_status);
        }
        if (what == behaviour::ends_at_eof) {
            char byte;
            while (::read(input[0], &byte, 1) > 0) {
            }
            ::_exit(ending_status);
        }
        for (;;) ::pause();
    }
    if (what == behaviour::stopped) {
        ::kill(pid, SIGSTOP);
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOWAIT);
    }
    std::optional<held_process> held = held_process::hold(pid, ::getpid());
    if (!held) throw std::runtime_error("the child could not be held");
    return {pid, std::move(*held)};
}

// How a child ended, once reaped: its exit status, or minus the signal that killed it.
int reap(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

std::vector<held_process> held_of(std::vector<child>& children) {
    std::vector<held_process> held;
    for (child& c : children) held.push_back(std::move(c.held));
    return held;
}

// True when another open of the file can take its lock, as a later start does.
bool lock_is_free(const std::filesystem::path& file) {
    const qm::unique_fd fd(::open(file.c_str(), O_RDWR | O_CLOEXEC));
    return fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

TEST(keeper, waits_for_what_ends_by_itself_and_kills_only_what_is_left) {
    struct ending_case {
        const char* name;
        std::vector<behaviour> children;
        qm::keeper_limits limits;
        std::vector<int> ended_as; // each child's exit status, or minus the signal that ended it
    };
    const ending_case cases[] = {
        {"each ends by itself, the later one first in the list",
         {behaviour::ends_soon, behaviour::ends_at_eof},
         {bound, bound},
         {ending_status, ending_status}},
        {"one that never ends and one stopped are killed after the grace",
         {behaviour::waits_forever, behaviour::stopped},
         {50ms, bound},
         {-SIGKILL, -SIGKILL}},
    };
    for (const ending_case& c : cases) {
        SCOPED_TRACE(c.name);
        int pipe_ends[2];
        ASSERT_EQ(::pipe(pipe_ends), 0);
        std::vector<child> children;
        for (const behaviour what : c.children) children.push_back(start_child(what, pipe_ends));
        // A child that reads the pipe sees its end once the test has closed it: no other writer is left.
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        std::vector<pid_t> pids;
        for (const child& one : children) pids.push_back(one.pid);
        const std::vector<held_process> held = held_of(children);
        qm::end_within(held, c.limits);
        for (const held_process& process : held) EXPECT_TRUE(process.ended());
        std::vector<int> ended_as;
        for (const pid_t pid : pids) ended_as.push_back(reap(pid));
        EXPECT_EQ(ended_as, c.ended_as);
    }
}

TEST(keeper, holds_only_the_kept_lock_until_the_processes_have_ended) {
    struct keeping_case {
        const char* name;
        behaviour held;
        std::chrono::milliseconds grace;
        int ended_as;
    };
    // A child that reads the pipe ends only once every writer has closed it, the keeper as well: a
    // keeper that kept more than it was told would leave it running, and kill it.
    const keeping_case cases[] = {
        {"a process that ends once its input closes", behaviour::ends_at_eof, bound, ending_status},
        {"a stopped process, killed after the grace", behaviour::stopped, 50ms, -SIGKILL},
    };
    for (const keeping_case& c : cases) {
        SCOPED_TRACE(c.name);
        const qm::test::temp_folder folder;
        const std::filesystem::path file = folder / "instance.lock";
        qm::unique_fd lock(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(lock.valid());
        ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
        int pipe_ends[2];
        ASSERT_EQ(::pipe(pipe_ends), 0);
        std::vector<child> children;
        children.push_back(start_child(c.held, pipe_ends));
        ::close(pipe_ends[0]);
        const pid_t held_pid = children.front().pid;
        const std::vector<held_process> held = held_of(children);

        const int kept[] = {lock.get()};
        const qm::result<pid_t> keeper = qm::start_keeper(held, kept, {c.grace, bound});
        ASSERT_TRUE(keeper) << keeper.error_message();
        // The caller lets its own descriptor go, as a program that ends does: the keeper holds the lock.
        lock.close();
        EXPECT_FALSE(lock_is_free(file));

        ::close(pipe_ends[1]);
        EXPECT_EQ(reap(*keeper), 0);
        EXPECT_TRUE(lock_is_free(file));
        EXPECT_EQ(reap(held_pid), c.ended_as);
    }
}

} // namespace
