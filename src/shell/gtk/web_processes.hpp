#pragma once

#include <chrono>

namespace qm::gtk {

// Waits, at most `limit`, until every child process of this program has ended. At a close these
// are WebKit's network and web processes (and the sandbox's helpers around them): the network
// process writes local storage about half a second after the page's last save, so the store is
// complete on disk only once it has gone. The main loop keeps turning meanwhile: WebKit ends its
// processes through work it queues there after the last view and context are released. Returns
// whether they all ended in time.
bool wait_for_web_processes(std::chrono::milliseconds limit);

} // namespace qm::gtk
