#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace qm::shell {

// The name under which the program is unique on the session bus. One program runs per data
// folder, not per user: the default folder (~/.local/share/<identifier>) keeps the identifier, as
// the desktop entry expects; any other folder adds an element derived from its path, so programs
// with different XDG_DATA_HOME on one bus do not stand in each other's way.
std::string instance_id(std::string_view identifier, const std::filesystem::path& data_dir,
                        const std::optional<std::filesystem::path>& default_data_dir);

// An exclusive lock on the data folder, held for the life of the program. It keeps a second
// program away from the store where no session bus tells the two of each other, and also when the
// bus names differ (a data folder reached by two spellings of its path).
class folder_lock {
public:
    // The lock, or nothing when another program holds it; an error when the folder cannot be
    // created or opened, or the file system does not lock.
    static result<std::optional<folder_lock>> try_take(const std::filesystem::path& folder);

    folder_lock(folder_lock&&) noexcept = default;
    folder_lock& operator=(folder_lock&&) noexcept = default;

private:
    explicit folder_lock(unique_fd fd) : m_fd(std::move(fd)) {}
    unique_fd m_fd;
};

} // namespace qm::shell
