#pragma once

#include <array>
#include <csignal>

namespace qm {

// The signals that close the program as its window's close does: SIGTERM (log-out, kill), SIGINT
// (Ctrl+C in a terminal) and SIGHUP (the terminal went away).
inline constexpr std::array<int, 3> exit_signals = {SIGTERM, SIGINT, SIGHUP};

// Blocks them on the calling thread (and so on every thread and program it starts from then on):
// one that arrives meanwhile is kept pending instead of ending the process.
void block_exit_signals() noexcept;

// Lets them through again on the calling thread; any pending one is delivered at once, to the
// handler that is in place by then.
void unblock_exit_signals() noexcept;

} // namespace qm
