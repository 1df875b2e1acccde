#pragma once

#include <memory>
#include <string>

#include "shell/channel/plugin.hpp"

namespace qm::services {

// The application service, plugin "app": `name`, `version` and `identifier` answer the texts
// given here (the package info's name and version, the configuration's identifier). Every other
// command is left unhandled.
std::unique_ptr<channel::plugin> make_app_service(std::string name, std::string version, std::string identifier);

} // namespace qm::services
