#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/channel/plugin.hpp"
#include "shell/services/ports.hpp"

namespace qm::services {

// A platform service together with the script it adds to every document of the page, if any: the
// shape that the shell's builder takes, member for member.
struct service {
    std::unique_ptr<channel::plugin> plugin;
    std::string page_script;
};

// Builds a service once the platform's ports exist.
using service_factory = std::function<service(const platform_ports& ports)>;

} // namespace qm::services
