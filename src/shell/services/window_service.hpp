#pragma once

#include <memory>

#include "shell/channel/plugin.hpp"
#include "shell/services/ports.hpp"

namespace qm::services {

// The window service, plugin "window": `set_always_on_top` (`label`, `value`) and
// `internal_toggle_maximize` (`label`), each answering null, and the window queries that the
// platform answers truthfully. `label` may be left out for the calling window. Every other
// command, and a query the platform does not answer, is left unhandled.
std::unique_ptr<channel::plugin> make_window_service(window_port& windows);

} // namespace qm::services
