#pragma once

#include <string_view>

#include "shell/channel/app_handle.hpp"

namespace qm::app {

// The one line the program writes when the page closes it (45 bytes with the line feed).
inline constexpr std::string_view exit_app_line = "[quillmarquee] exit_app invoked, terminating\n";

// Says on standard error that the program is ending, then asks the event loop to end with status 0.
void exit_app(channel::app_handle& app);

} // namespace qm::app
