#pragma once

#include <filesystem>
#include <string_view>

#include "support/result.hpp"

namespace qm::shell {

// The per-user local application data folder joined with the application identifier:
// $XDG_DATA_HOME/<identifier>, or ~/.local/share/<identifier> when XDG_DATA_HOME is unset or relative.
result<std::filesystem::path> local_data_dir(std::string_view identifier);

// ~/.local/share/<identifier>, the folder used when XDG_DATA_HOME does not name another.
result<std::filesystem::path> default_data_dir(std::string_view identifier);

} // namespace qm::shell
