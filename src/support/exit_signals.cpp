#include "support/exit_signals.hpp"

#include <pthread.h>
#include <sys/signalfd.h>

namespace qm {
namespace {

sigset_t exit_signal_set() noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : exit_signals) sigaddset(&set, signal);
    return set;
}

} // namespace

void block_exit_signals() noexcept {
    const sigset_t set = exit_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void unblock_exit_signals() noexcept {
    const sigset_t set = exit_signal_set();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

unique_fd open_exit_signal_fd() noexcept {
    const sigset_t set = exit_signal_set();
    return unique_fd(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
}

std::optional<int> read_exit_signal(int fd) noexcept {
    signalfd_siginfo info{};
    if (::read(fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return std::nullopt;
    return static_cast<int>(info.ssi_signo);
}

} // namespace qm
