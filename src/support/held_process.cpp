#include "support/held_process.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace qm {
namespace {

struct process_state {
    char state = 0;
    pid_t parent = 0;
};

// A process's state letter and parent, from /proc/<pid>/stat; nothing when it is gone.
std::optional<process_state> read_state(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "re"), std::fclose);
    char line[512];
    if (!file || !std::fgets(line, sizeof line, file.get())) return std::nullopt;
    // The command name may hold spaces and parentheses; the fields after the last ')' do not.
    const char* after = std::strrchr(line, ')');
    process_state found;
    int parent = 0;
    if (!after || std::sscanf(after + 1, " %c %d", &found.state, &parent) != 2) return std::nullopt;
    found.parent = parent;
    return found;
}

bool has_ended(char state) {
    return state == 'Z' || state == 'X';
}

bool readable(int fd, int timeout_ms) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, timeout_ms) > 0;
}

} // namespace

std::optional<held_process> held_process::hold(pid_t pid, pid_t parent) {
    unique_fd fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!fd.valid()) return std::nullopt;
    // The id may have been reused between its listing and the open: what /proc says of it now
    // belongs to the held process as long as that has not ended by the time it is read.
    const std::optional<process_state> state = read_state(pid);
    if (!state || has_ended(state->state) || state->parent != parent || readable(fd.get(), 0)) return std::nullopt;
    return held_process(pid, std::move(fd));
}

bool held_process::signal(int signal) const noexcept {
    return ::syscall(SYS_pidfd_send_signal, m_fd.get(), signal, nullptr, 0) == 0;
}

bool held_process::ended() const noexcept {
    return readable(m_fd.get(), 0);
}

bool held_process::wait_ended(std::chrono::milliseconds limit) const noexcept {
    return readable(m_fd.get(), static_cast<int>(limit.count()));
}

std::vector<held_process> hold_descendants(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return {};
    while (const dirent* entry = ::readdir(proc.get())) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const auto pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (const std::optional<process_state> found = read_state(pid); found && !has_ended(found->state))
            children.emplace(found->parent, pid);
    }
    std::vector<held_process> held;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
            std::optional<held_process> child = held_process::hold(it->second, parent);
            if (!child) continue;
            pending.push_back(child->pid());
            held.push_back(std::move(*child));
        }
    }
    return held;
}

} // namespace qm
