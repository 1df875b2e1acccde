#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/store/disk_room.hpp"
#include "shell/store/durable_files.hpp"
#include "support/result.hpp"
#include "support/run_folder.hpp"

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
    std::string database_name;          // the page origin's database file in the store folder
    std::string record_key;             // the key under which the page keeps its record
};

// Why the close could not keep the page's record, told by what the user can do about it.
enum class unsaved_cause {
    no_room,   // the disk is too full for the write: freeing space helps
    read_only, // the data folder or the store in it cannot be written
    other,     // anything else, in SQLite's or the system's own words
};

// A close that could not keep the page's record: the text to tell the user, what stood in the
// way, and the database the record was to be written to.
struct unsaved_record {
    std::string message;
    unsaved_cause cause = unsaved_cause::other;
    std::filesystem::path database;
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

    guard(guard&& other) noexcept = default;
    guard& operator=(guard&&) = delete;
    guard(const guard&) = delete;
    ~guard() = default;

    // Where the web view keeps its data this run: the data folder, or the scratch copy.
    [[nodiscard]] const std::filesystem::path& web_data_dir() const { return m_web_dir; }
    // False when this run's changes are not kept (the scratch copy is thrown away at the end).
    [[nodiscard]] bool keeps_changes() const { return !m_from_scratch; }
    // What to tell the user, once, in order; empty when nothing happened worth saying.
    [[nodiscard]] const std::vector<std::string>& notices() const { return m_notices; }

    // Whether the data folder can keep the page's saves now, by the start-up rule: it can be
    // written, and its disk has the room the store needs. Cheap enough to ask every few seconds
    // (no SQLite, no copies). In a scratch run it says whether the close could write the record.
    [[nodiscard]] bool saves_kept() const;

    // The close step, once every process of the web view has ended; may be called again (after the
    // user freed space, say). Given the page's newest record (UTF-8 JSON), makes sure that the data
    // folder's store holds exactly that under the record key, writing it there when it does not;
    // also in a scratch run, whose changes are kept this way if the folder can take them now. A
    // damaged database is never written over: the store is moved aside as at start-up and a fresh
    // database takes the record. Then takes the last-good copy of a store that holds a record.
    // A writer that has not let go of the database yet is waited for until `lock_deadline` (by
    // default not at all). Fails with what to tell the user, and why, when the record could not be
    // written.
    result<void, unsaved_record> after_close(const std::optional<std::string>& record,
                                             std::chrono::steady_clock::time_point lock_deadline = {});

private:
    explicit guard(guard_options options, run_folder scratch);
    void start();
    result<void, unsaved_record> write_unless_stored(const std::string& record,
                                                     std::chrono::steady_clock::time_point lock_deadline,
                                                     std::optional<snapshot>& found);
    unsaved_record why_not_written(const std::filesystem::path& database, std::uintmax_t bytes,
                                   const std::string& reason) const;
    void restore_side_folder();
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
    run_folder m_scratch; // removed with everything in it when the guard goes
    std::filesystem::path m_web_dir;
    disk_room m_room;
    bool m_from_scratch = false;
    bool m_checked = false; // the store could be read; only then is it looked after
    int m_scratch_uses = 0;
    std::vector<std::string> m_notices;
};

} // namespace qm::store
