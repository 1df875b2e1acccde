#include "support/keeper.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace qm {
namespace {

using steady = std::chrono::steady_clock;

// Waits until every process has ended, or until the deadline.
void wait_ended_until(std::span<const held_process> processes, steady::time_point deadline) noexcept {
    for (const held_process& process : processes) {
        // A wait that a signal cut short is taken up again.
        while (!process.ended()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now());
            if (left.count() <= 0) return;
            process.wait_ended(left);
        }
    }
}

void close_range_of(unsigned int first, unsigned int last) noexcept {
    if (::close_range(first, last, 0) == 0) return;
    // Before Linux 5.9 each is closed in turn, up to the limit on descriptors.
    rlimit limit{};
    const rlim_t end =
        ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 65536;
    for (rlim_t fd = first; fd <= last && fd < end; ++fd) ::close(static_cast<int>(fd));
}

// Closes every descriptor but those in `kept`, which is sorted.
void close_all_but(std::span<const int> kept) noexcept {
    unsigned int from = 0;
    for (const int fd : kept) {
        if (fd < 0 || static_cast<unsigned int>(fd) < from) continue;
        if (static_cast<unsigned int>(fd) > from) close_range_of(from, static_cast<unsigned int>(fd) - 1);
        from = static_cast<unsigned int>(fd) + 1;
    }
    close_range_of(from, ~0U);
}

} // namespace

void end_within(std::span<const held_process> processes, keeper_limits limits) noexcept {
    wait_ended_until(processes, steady::now() + limits.grace);
    for (const held_process& process : processes)
        if (!process.ended()) process.signal(SIGKILL);
    wait_ended_until(processes, steady::now() + limits.kill_wait);
}

result<pid_t> start_keeper(std::span<const held_process> processes, std::span<const int> kept, keeper_limits limits) {
    // The child of a multi-threaded process may not allocate: what it needs is made before the fork.
    std::vector<int> keep(kept.begin(), kept.end());
    for (const held_process& process : processes) keep.push_back(process.descriptor());
    std::sort(keep.begin(), keep.end());
    // Unlike fork, _Fork runs no handlers that libraries registered with pthread_atfork, which could
    // wait on a lock that another thread holds.
    const pid_t pid = ::_Fork();
    if (pid < 0) return error{std::string("cannot start a process: ") + std::strerror(errno)};
    if (pid == 0) {
        close_all_but(keep);
        end_within(processes, limits);
        ::_exit(0);
    }
    return pid;
}

} // namespace qm
