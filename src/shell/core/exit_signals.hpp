#pragma once

#include <array>

#include <pthread.h>
#include <signal.h>

namespace qm::shell {

// The signals that ask the program to end: SIGTERM (log-out, `kill`), SIGINT (Ctrl+C in a terminal)
// and SIGHUP (the terminal went away). Each closes the program as its window's close does.
inline constexpr std::array<int, 3> exit_signals{SIGTERM, SIGINT, SIGHUP};

inline sigset_t exit_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : exit_signals) sigaddset(&set, signal);
    return set;
}

// Held from the first line of main until the event loop can take them, so that a signal during
// start-up waits for the loop instead of ending the process with no teardown. Threads started
// meanwhile inherit the mask, which keeps the signal for the main thread.
inline void hold_exit_signals() {
    const sigset_t set = exit_signal_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Called once their handlers are in place, and before any child process is started, since a child
// inherits the mask and could then not be ended by these signals.
inline void release_exit_signals() {
    const sigset_t set = exit_signal_set();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

} // namespace qm::shell
