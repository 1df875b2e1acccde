#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <vector>

#include "support/unique_fd.hpp"

namespace qm {

// A process held by a pidfd. A process id is only a number: once its process has ended, the id
// may be given to an unrelated process, which a kill by id would then reach. A pidfd keeps naming
// the process it was opened for, so a signal through it reaches that one or none at all.
class held_process {
public:
    // Holds `pid` if it is a running process whose parent is `parent` (the parent as listed, held
    // meanwhile or this process itself); nothing if it has ended, or if the id is another's by now.
    static std::optional<held_process> hold(pid_t pid, pid_t parent);

    [[nodiscard]] pid_t pid() const noexcept { return m_pid; }
    // The pidfd, for a process that inherits it and must keep it open.
    [[nodiscard]] int descriptor() const noexcept { return m_fd.get(); }
    // Sends the signal to the held process; false when it has ended (even if its id is in use again).
    bool signal(int signal) const noexcept;
    // True once the process has ended: a zombie has ended, it holds nothing any more.
    [[nodiscard]] bool ended() const noexcept;
    // Waits at most `limit` for the process to end; true once it has.
    bool wait_ended(std::chrono::milliseconds limit) const noexcept;

private:
    held_process(pid_t pid, unique_fd fd) noexcept : m_pid(pid), m_fd(std::move(fd)) {}

    pid_t m_pid;
    unique_fd m_fd;
};

// Every running process below `root` (its children, theirs, and so on, found by their parent ids in
// /proc), each held, parents before their children.
std::vector<held_process> hold_descendants(pid_t root);

} // namespace qm
