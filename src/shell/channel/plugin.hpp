#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/access_table.hpp"
#include "shell/channel/arguments.hpp"
#include "shell/channel/responder.hpp"

namespace qm::channel {

// A call of one plugin command ("plugin:<name>|<command>") that has passed the access check.
struct invocation {
    // The command part, the text after the "|": "open" for "plugin:dialog|open".
    std::string command;
    payload arguments;
    std::string window_label;
    // The grant entries that admitted the call; a command with scopes reads them from here.
    std::vector<acl::grant_entry> grants;
    // A plugin that answers later moves this out and keeps it until it does.
    responder reply;
};

// A platform service that the page reaches as "plugin:<name>|<command>".
class plugin {
public:
    virtual ~plugin() = default;

    [[nodiscard]] virtual std::string_view name() const = 0;

    // Returns false when the plugin has no command of that name, leaving the responder alone; the
    // router then answers "Command {} not found". Otherwise the plugin answers through `reply`,
    // now or later, and returns true.
    virtual bool handle(invocation& call) = 0;
};

} // namespace qm::channel
