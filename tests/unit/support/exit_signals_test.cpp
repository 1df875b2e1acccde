#include "support/exit_signals.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

namespace {

// Runs `body` in a forked child, whose signal mask the test may change freely; its exit status is
// the number of failed checks.
template <typename Body>
int in_child(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// A closing signal that comes while the program is still starting (before its descriptor exists)
// neither ends it nor is lost: the descriptor reads it, once.
TEST(exit_signals, one_that_came_before_the_descriptor_is_read_from_it_once) {
    for (int sent : qm::exit_signals) {
        SCOPED_TRACE(sent);
        EXPECT_EQ(in_child([sent] {
                      qm::block_exit_signals();
                      ::kill(::getpid(), sent);
                      const qm::unique_fd fd = qm::open_exit_signal_fd();
                      int failures = fd.valid() ? 0 : 1;
                      if (qm::read_exit_signal(fd.get()) != sent) ++failures;
                      if (qm::read_exit_signal(fd.get())) ++failures;
                      return failures;
                  }),
                  0);
    }
}

// Forks a child that sends itself `sent` and then ends normally; returns the signal that ended it
// instead, or 0 when the signal waited in a blocked mask.
int signal_that_ends_a_fork(int sent) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::raise(sent);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// What the program starts for the session (the bus GLib starts where none runs) is ended by a
// log-out as any program is, while what it forks elsewhere keeps the signals blocked. Each case
// forks from a program that blocks them, as this one does for its whole run.
TEST(exit_signals, children_take_them_only_when_forked_in_the_scope_on_its_thread) {
    struct fork_case {
        const char* name;
        std::function<int(int)> fork_in; // forks as the case says; what ended the child, or 0
        bool ended;
    };
    const fork_case cases[] = {
        {"in the scope",
         [](int sent) {
             const qm::exit_signals_for_children scope;
             return signal_that_ends_a_fork(sent);
         },
         true},
        {"after the scope",
         [](int sent) {
             { const qm::exit_signals_for_children scope; }
             return signal_that_ends_a_fork(sent);
         },
         false},
        {"in an inner scope's outer one, after the inner has ended",
         [](int sent) {
             const qm::exit_signals_for_children outer;
             { const qm::exit_signals_for_children inner; }
             return signal_that_ends_a_fork(sent);
         },
         true},
        {"on another thread while the scope is open",
         [](int sent) {
             const qm::exit_signals_for_children scope;
             int ended = -1;
             std::thread([&ended, sent] { ended = signal_that_ends_a_fork(sent); }).join();
             return ended;
         },
         false},
    };
    for (const fork_case& c : cases) {
        for (int sent : qm::exit_signals) {
            SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(sent));
            EXPECT_EQ(in_child([&c, sent] {
                          qm::block_exit_signals();
                          return c.fork_in(sent) == (c.ended ? sent : 0) ? 0 : 1;
                      }),
                      0);
        }
    }
}

// The scope changes nothing for the thread itself: a signal that comes meanwhile still waits for
// the program's own close and is read from the descriptor.
TEST(exit_signals, one_that_comes_in_the_scope_still_waits_for_the_descriptor) {
    EXPECT_EQ(in_child([] {
                  qm::block_exit_signals();
                  const qm::unique_fd fd = qm::open_exit_signal_fd();
                  {
                      const qm::exit_signals_for_children scope;
                      ::kill(::getpid(), SIGTERM);
                      signal_that_ends_a_fork(SIGHUP);
                  }
                  const bool read_once =
                      fd.valid() && qm::read_exit_signal(fd.get()) == SIGTERM && !qm::read_exit_signal(fd.get());
                  return read_once ? 0 : 1;
              }),
              0);
}

} // namespace
