#pragma once

#include <string_view>

// Files the build compiles into the program (see src/app/CMakeLists.txt).
namespace qm::embedded {
extern const std::string_view app_config_json;
extern const std::string_view window_icon_rgba;
extern const std::string_view global_api_js;
extern const std::string_view global_api_dialog_js;
extern const std::string_view global_api_fs_js;
} // namespace qm::embedded
