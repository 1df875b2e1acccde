#pragma once

#include <string_view>

// The application's own files, compiled in by src/embedded/CMakeLists.txt (library
// qm_embedded_app_files).
namespace qm::embedded {

// config/app.json, the configuration record.
extern const std::string_view app_config_json;
// config/capabilities/default.json, resolved into the access authority at start-up.
extern const std::string_view capability_grant_json;
// icons/icon-16.rgba: the default window icon, 16 by 16 RGBA pixels.
extern const std::string_view window_icon_rgba;

} // namespace qm::embedded
