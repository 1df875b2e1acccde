#include "app/commands/dispatch_command.hpp"

#include <array>
#include <string_view>

#include "app/commands/exit_app.hpp"
#include "app/commands/floating_bridge.hpp"
#include "shell/channel/arguments.hpp"

namespace qm::app {
namespace {

void run_exit_app(channel::command_call& call) {
    // Whatever members the argument object holds are ignored: the command takes none.
    exit_app(call.app);
    call.reply.resolve(nullptr);
}

void run_floating_bridge(channel::command_call& call) {
    // Arguments are taken in order and the first failure answers: a bad `action` means `payload`
    // is never looked at.
    auto action = channel::take_string(call.arguments, call.command, "action");
    if (!action) {
        call.reply.reject(action.error_message());
        return;
    }
    auto payload = channel::take_string(call.arguments, call.command, "payload");
    if (!payload) {
        call.reply.reject(payload.error_message());
        return;
    }
    call.reply.resolve(floating_bridge(call.app, std::move(*action), std::move(*payload)));
}

struct own_command {
    std::string_view name;
    void (*run)(channel::command_call&);
};

constexpr std::array<own_command, 2> own_commands{{
    {"floating_bridge", run_floating_bridge},
    {"exit_app", run_exit_app},
}};

} // namespace

bool dispatch_command::operator()(channel::command_call& call) const {
    for (const own_command& command : own_commands) {
        if (command.name == call.command) {
            command.run(call);
            return true;
        }
    }
    return false;
}

} // namespace qm::app
