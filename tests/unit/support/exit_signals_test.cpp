#include "support/exit_signals.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

} // namespace
