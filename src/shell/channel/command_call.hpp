#pragma once

#include <functional>
#include <string>

#include "shell/channel/app_handle.hpp"
#include "shell/channel/arguments.hpp"
#include "shell/channel/responder.hpp"

namespace qm::channel {

// A call of one of the program's own commands (a name without "plugin:"), after the invoke key and
// the access check have passed.
struct command_call {
    std::string command;
    payload arguments;
    std::string window_label;
    app_handle& app;
    responder reply;
};

// Handles the program's own commands. Returns true when it knows the name, and has then answered
// (or will answer) through the call's responder; returns false without answering for any other
// name, and the router answers "Command {} not found".
using command_dispatcher = std::function<bool(command_call&)>;

} // namespace qm::channel
