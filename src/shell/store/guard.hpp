#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/store/disk_room.hpp"
#include "shell/store/durable_files.hpp"
#include "support/result.hpp"

namespace qm::store {

struct snapshot;

// The web view's local-storage folder inside the data folder, and what the guard keeps beside it.
inline constexpr const char* store_folder_name = "localstorage";
inline constexpr const char* last_good_folder_name = "localstorage.last-good";

struct guard_options {
    std::filesystem::path data_dir;     // the web view's data folder
    std::filesystem::path scratch_root; // a writable folder for checks and, if need be, this run's data
    copier copy = copy_durably;         // every copy that lands on the data folder's disk
    std::function<disk_room(const std::filesystem::path&)> room = measure_room;
    std::function<std::string()> stamp; // the date in the name of a store moved aside
};

// A writable temporary folder: $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp.
std::filesystem::path default_scratch_root();
// The local time as "20261216-101500".
std::string local_time_stamp();

// Looks after the local-storage folder before the web view opens it and after the web view has
// closed it: checks it with SQLite, keeps a last-good copy, puts the copy back over a store that is
// missing, empty or damaged (the damaged one is moved aside and kept), and runs the web view on a
// scratch copy when the data folder cannot take the store's writes.
class guard {
public:
    // Runs the start-up step. Fails only when no scratch folder can be made; the caller then runs
    // the web view on the data folder unguarded.
    static result<guard> open(guard_options options);

    guard(guard&& other) noexcept;
    guard& operator=(guard&&) = delete;
    guard(const guard&) = delete;
    ~guard();

    // Where the web view keeps its data this run: the data folder, or the scratch copy.
    [[nodiscard]] const std::filesystem::path& web_data_dir() const { return m_web_dir; }
    // False when this run's changes are not kept (the scratch copy is thrown away at the end).
    [[nodiscard]] bool keeps_changes() const { return !m_from_scratch; }
    // What to tell the user, once, in order; empty when nothing happened worth saying.
    [[nodiscard]] const std::vector<std::string>& notices() const { return m_notices; }

    // After a clean close, once the web view's processes have ended: takes the last-good copy.
    void after_clean_close();

private:
    explicit guard(guard_options options, std::filesystem::path scratch);
    void start();
    void drop_checked_copies();
    void run_from_scratch(const snapshot* shown);
    void refresh_last_good(const snapshot& found);
    std::filesystem::path move_aside(const std::string& kind);
    bool restore(const snapshot& copy);
    bool room_for(std::uintmax_t store_bytes) const;
    std::filesystem::path scratch_for(const std::string& what);
    [[nodiscard]] std::filesystem::path store_dir() const { return m_options.data_dir / store_folder_name; }
    [[nodiscard]] std::filesystem::path good_dir() const { return m_options.data_dir / last_good_folder_name; }

    guard_options m_options;
    std::filesystem::path m_scratch; // removed with everything in it when the guard goes
    std::filesystem::path m_web_dir;
    disk_room m_room;
    bool m_from_scratch = false;
    bool m_checked = false; // the store could be read; only then is it looked after
    int m_scratch_uses = 0;
    std::vector<std::string> m_notices;
};

} // namespace qm::store
