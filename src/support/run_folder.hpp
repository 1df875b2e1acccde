#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace qm {

// A private folder (0700) that lives as long as this run: made under a root with a name that
// starts with a prefix, locked while the object lives and removed with everything in it when it
// goes. A run that ends without removing it (a crash, SIGKILL) leaves the folder unlocked, and the
// next run that makes a folder with the same prefix removes it. The lock tells a live run from an
// ended one; the folder's age says nothing, since a run may last for days.
class run_folder {
public:
    // Removes the ended runs' folders (same prefix, this user's, lock free), then makes this run's.
    // Fails with the system's words when no folder can be made under `root`.
    static result<run_folder> make(const std::filesystem::path& root, const std::string& prefix);

    run_folder(run_folder&& other) noexcept;
    run_folder& operator=(run_folder&& other) noexcept;
    run_folder(const run_folder&) = delete;
    run_folder& operator=(const run_folder&) = delete;
    ~run_folder();

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    run_folder(std::filesystem::path path, unique_fd lock) : m_path(std::move(path)), m_lock(std::move(lock)) {}
    void remove() noexcept;

    std::filesystem::path m_path;
    unique_fd m_lock; // the folder itself, open and flock()ed for the run; not inherited
};

} // namespace qm
