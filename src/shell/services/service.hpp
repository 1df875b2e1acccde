#pragma once

#include <memory>
#include <string>

#include "shell/channel/plugin.hpp"

namespace qm::services {

// A platform service together with the script it adds to every document of the page, if any: the
// shape that the shell's builder takes, member for member.
struct service {
    std::unique_ptr<channel::plugin> plugin;
    std::string page_script;
};

} // namespace qm::services
