#pragma once

#include "shell/core/app_context.hpp"
#include "shell/protocol/asset_table.hpp"

namespace qm::app {

// Builds the application context from the compiled-in configuration, grant and page. It reads no
// file and gives the same content on every run; a fault in the compiled-in data throws.
shell::app_context build_context(protocol::asset_table assets);

} // namespace qm::app
