#pragma once

#include "shell/channel/command_call.hpp"

namespace qm::app {

// The dispatcher of the program's own commands, exit_app and floating_bridge. Names match exactly
// (length and bytes, case included). It holds nothing, so the shell may copy it freely.
struct dispatch_command {
    bool operator()(channel::command_call& call) const;
};

} // namespace qm::app
