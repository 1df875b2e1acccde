#include "shell/gtk/web_processes.hpp"

#include <glib.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iterator>
#include <thread>
#include <vector>

#include "support/held_process.hpp"

namespace qm::gtk {
namespace {

// Turns the main loop until `done` holds or the time is up.
template <typename Done>
bool turn_loop_until(std::chrono::steady_clock::time_point deadline, Done done) {
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Kills every process below this one, each through the pidfd it was listed by, and returns them.
// All that run are listed before any is killed: a killed sandbox helper would hand its children
// over to another parent, where they could no longer be found. WebKit may still start a process
// meanwhile, so the list is taken again until it holds none not killed before (a killed process
// may take a moment to end, longer on a stuck disk).
std::vector<held_process> kill_descendants(std::chrono::steady_clock::time_point deadline) {
    std::vector<held_process> killed;
    const auto killed_before = [&killed](const held_process& process) {
        // A killed process that has not ended still owns its id, so the same id is the same process.
        return std::any_of(killed.begin(), killed.end(), [&process](const held_process& earlier) {
            return earlier.pid() == process.pid() && !earlier.ended();
        });
    };
    for (;;) {
        std::vector<held_process> left = hold_descendants(getpid());
        std::erase_if(left, killed_before);
        if (left.empty()) break;
        for (const held_process& process : left) process.signal(SIGKILL);
        std::move(left.begin(), left.end(), std::back_inserter(killed));
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    return killed;
}

} // namespace

void end_web_processes(const shell::close_budget& budget) {
    using clock = std::chrono::steady_clock;
    const auto own_end = budget.until(shell::close_step::web_processes, clock::now());
    if (turn_loop_until(own_end, [] { return hold_descendants(getpid()).empty(); })) return;
    const auto deadline = budget.until(shell::close_step::killed, clock::now());
    const std::vector<held_process> killed = kill_descendants(deadline);
    // The loop turns while they go: WebKit's child watches reap its own processes.
    turn_loop_until(deadline, [&killed] {
        return std::all_of(killed.begin(), killed.end(), [](const held_process& process) { return process.ended(); });
    });
}

} // namespace qm::gtk
