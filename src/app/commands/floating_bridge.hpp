#pragma once

#include <string>
#include <string_view>

#include "shell/channel/app_handle.hpp"

namespace qm::app {

inline constexpr std::string_view bridge_folder_name = "quillmarquee_bridge";
inline constexpr std::string_view bridge_file_name = "floating_bridge.json";

// Replaces the bridge file, <local data folder>/quillmarquee_bridge/floating_bridge.json, with the
// request {"action":...,"payload":...}, creating the folder when it is missing. Returns true only
// when the new content is in place whole; on false the previous file, if any, is unchanged.
bool floating_bridge(const channel::app_handle& app, std::string action, std::string payload);

} // namespace qm::app
