#include "shell/gtk/web_processes.hpp"

#include <glib.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/handles.hpp"

namespace qm::gtk {
namespace {

// How long the killed processes are waited for; a kill takes effect at once, even on a stopped one.
constexpr std::chrono::seconds kill_wait{5};

struct process_state {
    char state = 0;
    pid_t parent = 0;
};

// A process's state letter and parent, from /proc/<pid>/stat; nothing when it is gone.
bool read_state(const char* pid, process_state& out) {
    const std::string path = std::string("/proc/") + pid + "/stat";
    handle<std::FILE, std::fclose> file(std::fopen(path.c_str(), "re"));
    char line[512];
    if (!file || !std::fgets(line, sizeof line, file.get())) return false;
    // The command name may hold spaces and parentheses; the fields after the last ')' do not.
    const char* after = std::strrchr(line, ')');
    int parent = 0;
    if (!after || std::sscanf(after + 1, " %c %d", &out.state, &parent) != 2) return false;
    out.parent = parent;
    return true;
}

// A zombie has ended: what it held (the store's locks among it) is released.
bool has_ended(char state) {
    return state == 'Z' || state == 'X';
}

// Every running process below this one, children first found by their parent ids.
std::vector<pid_t> running_descendants() {
    std::multimap<pid_t, pid_t> children;
    handle<DIR, closedir> proc(opendir("/proc"));
    if (!proc) return {};
    while (const dirent* entry = readdir(proc.get())) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        process_state found;
        if (read_state(entry->d_name, found) && !has_ended(found.state))
            children.emplace(found.parent, static_cast<pid_t>(std::atoi(entry->d_name)));
    }
    std::vector<pid_t> found;
    std::vector<pid_t> pending{getpid()};
    while (!pending.empty()) {
        const pid_t parent = pending.back();
        pending.pop_back();
        for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
            found.push_back(it->second);
            pending.push_back(it->second);
        }
    }
    return found;
}

bool still_running(pid_t pid) {
    process_state found;
    return read_state(std::to_string(pid).c_str(), found) && !has_ended(found.state);
}

// Turns the main loop until `done` holds or the time is up.
template <typename Done>
bool turn_loop_until(std::chrono::steady_clock::time_point deadline, Done done) {
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

void end_web_processes(std::chrono::milliseconds grace) {
    const auto start = std::chrono::steady_clock::now();
    if (turn_loop_until(start + grace, [] { return running_descendants().empty(); })) return;
    // All that run are listed before any is killed: a killed sandbox helper would hand its children
    // over to another parent, where they could no longer be found. WebKit may still start a process
    // meanwhile, so the list is taken again until none is left.
    std::set<pid_t> killed;
    turn_loop_until(std::chrono::steady_clock::now() + kill_wait, [&killed] {
        const std::vector<pid_t> left = running_descendants();
        for (pid_t pid : left) ::kill(pid, SIGKILL);
        killed.insert(left.begin(), left.end());
        for (pid_t pid : killed)
            if (still_running(pid)) return false;
        return left.empty();
    });
}

} // namespace qm::gtk
