#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/services/ports.hpp"
#include "support/result.hpp"

namespace qm::services {

// The `options` argument of the dialog's `open`, as far as the service reads it.
struct open_options {
    bool multiple = false;
    bool directory = false;
    std::vector<file_filter> filters;
    std::optional<std::string> title;
    std::optional<std::filesystem::path> default_path;
};

// Reads the members `multiple`, `directory`, `filters` ([{name, extensions[]}]), `title` and
// `defaultPath` of `options`; a null member counts as absent, and other members are ignored. The
// error is the full argument error text for `options` of the command `open`.
qm::result<open_options> read_open_options(const nlohmann::json& options);

} // namespace qm::services
