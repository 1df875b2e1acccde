#pragma once

#include <string_view>

// The services' page scripts, compiled in from src/shell/scripts/.
namespace qm::services::embedded {
extern const std::string_view dialog_js;
} // namespace qm::services::embedded
