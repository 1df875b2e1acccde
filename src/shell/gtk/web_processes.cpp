#include "shell/gtk/web_processes.hpp"

#include <glib.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "shell/gtk/handles.hpp"

namespace qm::gtk {
namespace {

// Whether a process whose parent is this one is still running. A zombie has ended: nobody iterates
// the main loop any more to reap it.
bool any_child_running() {
    const pid_t self = getpid();
    handle<DIR, closedir> proc(opendir("/proc"));
    if (!proc) return false;
    while (const dirent* entry = readdir(proc.get())) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string path = std::string("/proc/") + entry->d_name + "/stat";
        handle<std::FILE, std::fclose> file(std::fopen(path.c_str(), "re"));
        char line[512];
        if (!file || !std::fgets(line, sizeof line, file.get())) continue;
        // The command name may hold spaces and parentheses; the fields after the last ')' do not.
        const char* after = std::strrchr(line, ')');
        char state = 0;
        int parent = 0;
        if (!after || std::sscanf(after + 1, " %c %d", &state, &parent) != 2) continue;
        if (parent == self && state != 'Z' && state != 'X') return true;
    }
    return false;
}

} // namespace

bool wait_for_web_processes(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (any_child_running()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // WebKit ends its processes through work it queues on the main loop, which must keep turning.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace qm::gtk
