#include "app/commands/floating_bridge.hpp"

#include <system_error>

#include "app/commands/bridge_text.hpp"
#include "app/commands/replace_file.hpp"
#include "support/private_folders.hpp"

namespace qm::app {

bool floating_bridge(const channel::app_handle& app, std::string action, std::string payload) {
    const auto base = app.local_data_dir();
    if (!base) return false;
    const std::filesystem::path folder = *base / bridge_folder_name;
    // The data folder holds the user's scripts: made for the user alone. The bridge folder keeps
    // the usual mode, since a companion overlay reads it.
    if (create_private_folders(*base)) return false;
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure) return false;
    return replace_file(folder / bridge_file_name, bridge_file_text(action, payload)).ok();
}

} // namespace qm::app
