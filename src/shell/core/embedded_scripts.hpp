#pragma once

#include <string_view>

// The shell's own page scripts, compiled in from src/shell/scripts/.
namespace qm::embedded {
extern const std::string_view channel_js;
extern const std::string_view drag_region_js;
} // namespace qm::embedded
