#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace qm::shell {

// The name under which the program is unique on the session bus. One program runs per data
// folder, not per user: the default folder (~/.local/share/<identifier>) keeps the identifier, as
// the desktop entry expects; any other folder adds an element derived from its path, so programs
// with different XDG_DATA_HOME on one bus do not stand in each other's way.
std::string instance_id(std::string_view identifier, const std::filesystem::path& data_dir,
                        const std::optional<std::filesystem::path>& default_data_dir);

// The file in the data folder that folder_lock locks.
inline constexpr std::string_view folder_lock_name = "instance.lock";

// Where no session bus tells two programs of each other (or each has a bus of its own, or the
// folder is reached by two spellings of its path), two locks on the data folder do. A program takes
// both at its start, the running lock first. It lets the running lock go when its close begins, so
// a later start can tell a program that runs (and ends at once) from one that is closing (and waits
// for it); the folder lock goes only once the store has had its last check.
//
// Each lock is kept in the data folder and, given a folder of the user's own for them (`locks`,
// below the user's runtime folder, which every program of the user on this machine shares), in a
// file there named after the data folder too. That one holds where the data folder cannot: one
// that cannot be made or opened (no running lock), or written without an instance.lock in it yet
// (no folder lock). A lock is taken where it can be, and held by another wherever another holds it.

// An exclusive lock on the data folder itself, held while the program runs.
class running_lock {
public:
    // The lock, or nothing when another program holds it; an error when it can be taken nowhere:
    // the folder cannot be created or opened, or does not lock, and the folder for the locks is not
    // given or cannot take it either.
    static result<std::optional<running_lock>> try_take(const std::filesystem::path& folder,
                                                        const std::optional<std::filesystem::path>& locks = {});

    running_lock(running_lock&&) noexcept = default;
    running_lock& operator=(running_lock&&) noexcept = default;

private:
    explicit running_lock(std::vector<unique_fd> fds) : m_fds(std::move(fds)) {}
    std::vector<unique_fd> m_fds;
};

// An exclusive lock on the data folder's lock file, held until the program lets the folder go.
class folder_lock {
public:
    // The lock, or nothing when another program holds it; an error when it can be taken nowhere:
    // the file can neither be made nor opened (a folder that cannot be written, without the file),
    // or does not lock, and the folder for the locks is not given or cannot take it either.
    static result<std::optional<folder_lock>> try_take(const std::filesystem::path& folder,
                                                       const std::optional<std::filesystem::path>& locks = {});

    // Waits for the program that holds the lock to let it go, trying again every `step` and asking
    // `go_on` in between; nothing when `limit` has passed or `go_on` said to stop first.
    static result<std::optional<folder_lock>>
    take_when_free(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& locks,
                   std::chrono::milliseconds limit, std::chrono::milliseconds step, const std::function<bool()>& go_on);

    folder_lock(folder_lock&&) noexcept = default;
    folder_lock& operator=(folder_lock&&) noexcept = default;

    // The locked descriptors: a process that inherits them holds the lock as long as it keeps them open.
    [[nodiscard]] std::vector<int> descriptors() const;

private:
    explicit folder_lock(std::vector<unique_fd> fds) : m_fds(std::move(fds)) {}
    std::vector<unique_fd> m_fds;
};

} // namespace qm::shell
