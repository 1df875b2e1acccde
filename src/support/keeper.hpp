#pragma once

#include <sys/types.h>

#include <chrono>
#include <span>

#include "support/held_process.hpp"
#include "support/result.hpp"

namespace qm {

// How long held processes are given: first to end by themselves, then to end once killed.
struct keeper_limits {
    std::chrono::milliseconds grace;
    std::chrono::milliseconds kill_wait;
};

// Waits up to `limits.grace` for every process to end by itself, kills those still there (a kill
// through the pidfd reaches a stopped process too) and waits up to `limits.kill_wait` for them.
// Makes only async-signal-safe calls, so that the child of a multi-threaded process can run it.
void end_within(std::span<const held_process> processes, keeper_limits limits) noexcept;

// Starts a keeper: a child process that closes every descriptor it inherits (the standard streams
// too) except those in `kept` and the processes' pidfds, ends the processes as end_within does and
// exits with status 0. A lock held through a descriptor in `kept` stays held until the processes
// have ended, even once its caller has gone; nothing else of the caller's stays open in it. Returns
// the keeper's process id, or why it could not be started.
result<pid_t> start_keeper(std::span<const held_process> processes, std::span<const int> kept, keeper_limits limits);

} // namespace qm
