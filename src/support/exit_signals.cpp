#include "support/exit_signals.hpp"

#include <pthread.h>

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

} // namespace qm
