#include "support/exit_signals.hpp"

#include <pthread.h>
#include <sys/signalfd.h>

#include <utility>

namespace qm {
namespace {

sigset_t exit_signal_set() noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : exit_signals) sigaddset(&set, signal);
    return set;
}

// Whether a scope of exit_signals_for_children is open on this thread. A fork handler runs in the
// child, on the thread that forked, and can reach nothing else; each thread has a flag of its own.
thread_local bool children_take_exit_signals = false;

void let_exit_signals_through_in_child() noexcept {
    if (children_take_exit_signals) unblock_exit_signals();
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

exit_signals_for_children::exit_signals_for_children() noexcept
    : m_previous(std::exchange(children_take_exit_signals, true)) {
    // Registered once for the process; the handler acts only in a child forked inside a scope.
    [[maybe_unused]] static const int registered =
        ::pthread_atfork(nullptr, nullptr, let_exit_signals_through_in_child);
}

exit_signals_for_children::~exit_signals_for_children() {
    children_take_exit_signals = m_previous;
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
