#include "support/held_process.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>

namespace {

using namespace std::chrono_literals;
using qm::held_process;

// A bound on waits for a process to end, never reached when the code under test works.
constexpr auto ending_bound = 30s;

// A child that waits until it is killed.
pid_t start_waiting_child() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (;;) ::pause();
    }
    return pid;
}

void kill_and_reap(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Waits until the child has ended without reaping it: it stays a zombie under its id.
void wait_until_zombie(pid_t pid) {
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
}

TEST(held_process, holds_only_a_running_process_under_the_parent_it_was_listed_with) {
    enum class child_state { running, ended_not_reaped, reaped };
    struct hold_case {
        const char* name;
        child_state state;
        bool listed_under_this_process;
        bool held;
    };
    const hold_case cases[] = {
        {"running child", child_state::running, true, true},
        {"running child listed under another parent", child_state::running, false, false},
        {"ended child, a zombie", child_state::ended_not_reaped, true, false},
        {"reaped child, the id free", child_state::reaped, true, false},
    };
    for (const hold_case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = start_waiting_child();
        ASSERT_GT(child, 0);
        if (c.state != child_state::running) {
            ::kill(child, SIGKILL);
            if (c.state == child_state::reaped) ::waitpid(child, nullptr, 0);
            else wait_until_zombie(child);
        }
        const pid_t parent = c.listed_under_this_process ? ::getpid() : ::getppid();
        EXPECT_EQ(held_process::hold(child, parent).has_value(), c.held);
        if (c.state != child_state::reaped) kill_and_reap(child);
    }
}

TEST(held_process, a_held_process_that_ended_is_never_signalled_again) {
    const pid_t child = start_waiting_child();
    ASSERT_GT(child, 0);
    const std::optional<held_process> held = held_process::hold(child, ::getpid());
    ASSERT_TRUE(held);
    EXPECT_FALSE(held->ended());
    kill_and_reap(child);
    // The id is free now and may go to any process started next; the pidfd still names the one
    // that ended, and refuses.
    EXPECT_TRUE(held->ended());
    EXPECT_FALSE(held->signal(SIGKILL));
    EXPECT_FALSE(held->signal(0));
}

TEST(held_process, every_descendant_is_found_and_a_stopped_one_is_killed_through_its_pidfd) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const pid_t grandchild = start_waiting_child();
        (void)::write(report[1], &grandchild, sizeof grandchild);
        for (;;) ::pause();
    }
    ::close(report[1]);
    pid_t grandchild = 0;
    ASSERT_EQ(::read(report[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
    ::close(report[0]);
    ::kill(grandchild, SIGSTOP);
    ::kill(child, SIGSTOP);

    std::vector<held_process> found = qm::hold_descendants(::getpid());
    std::vector<pid_t> ids;
    for (const held_process& process : found) ids.push_back(process.pid());
    // Parents come before their children.
    EXPECT_EQ(ids, (std::vector<pid_t>{child, grandchild}));

    for (const held_process& process : found) EXPECT_TRUE(process.signal(SIGKILL));
    for (const held_process& process : found) EXPECT_TRUE(process.wait_ended(ending_bound));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(qm::hold_descendants(::getpid()).empty());
}

} // namespace
