#pragma once

#include <array>
#include <csignal>
#include <optional>

#include "support/unique_fd.hpp"

namespace qm {

// The signals that close the program as its window's close does: SIGTERM (log-out, kill), SIGINT
// (Ctrl+C in a terminal) and SIGHUP (the terminal went away).
inline constexpr std::array<int, 3> exit_signals = {SIGTERM, SIGINT, SIGHUP};

// Blocks them on the calling thread, and so on every thread it starts and every program started
// from it (but for one forked in an exit_signals_for_children scope): one that arrives is kept
// pending instead of ending the process. The program keeps them blocked for its whole run and reads
// them from a signalfd; WebKit's processes inherit the mask, so a signal sent to the whole process
// group or to every process of the program leaves them to the program's own close.
void block_exit_signals() noexcept;

// Lets them through again on the calling thread, where they then end the process as they would any
// program: for a run that cannot read them from a descriptor, and in a child that must take them.
void unblock_exit_signals() noexcept;

// While one lives on a thread, a child process that the thread forks starts with the closing
// signals let through, at their default action, instead of inheriting the program's blocked mask.
// It is for what the program starts on the session's behalf and that may outlive it, such as the
// session bus GLib starts where none runs: a log-out must end those as it ends any program. The
// thread's own mask stays as it is, so a signal meanwhile still waits for the program's own close;
// children forked on other threads or outside the scope (WebKit's processes) keep them blocked. A
// child started without fork handlers (posix_spawn, vfork) is not reached.
class exit_signals_for_children {
public:
    exit_signals_for_children() noexcept;
    ~exit_signals_for_children();
    exit_signals_for_children(const exit_signals_for_children&) = delete;
    exit_signals_for_children& operator=(const exit_signals_for_children&) = delete;

private:
    bool m_previous;
};

// A signalfd (non-blocking, close-on-exec) that reads the closing signals pending for this process,
// including one that arrived before it was opened; invalid if the system refused one.
unique_fd open_exit_signal_fd() noexcept;

// The next closing signal read from such a descriptor, or nothing when none is pending.
std::optional<int> read_exit_signal(int fd) noexcept;

} // namespace qm
