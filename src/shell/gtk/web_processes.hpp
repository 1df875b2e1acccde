#pragma once

#include "shell/core/close_budget.hpp"

namespace qm::gtk {

// Ends WebKit's network and web processes (and the sandbox's helpers around them), which are all
// the child processes of this program and what they started. They are first given what the close's
// budget leaves them to end by themselves: the network process writes local storage about half a
// second after the page's last save, so the store is complete on disk only once it has gone. The
// main loop keeps turning meanwhile, since WebKit ends its processes through work it queues there
// after the last view and context are released. Whatever is left then (a process stuck on a slow
// disk, or stopped) is killed and waited for, so that no process of this run outlives it and meets
// the next start at the store.
void end_web_processes(const shell::close_budget& budget);

} // namespace qm::gtk
