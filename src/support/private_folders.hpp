#pragma once

#include <filesystem>
#include <system_error>

namespace qm {

// Creates a folder and any missing parents readable by the user alone (0700): they hold the
// user's saved scripts. Folders that exist keep their mode. Returns the first failure, if any.
std::error_code create_private_folders(const std::filesystem::path& folder);

} // namespace qm
