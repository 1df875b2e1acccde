#include "shell/store/guard.hpp"

// The guard's part while the page runs and after it has closed: whether saves are kept, and the
// close step that makes sure the store holds the page's last record.
#include <algorithm>
#include <utility>

#include "shell/store/item_table.hpp"
#include "shell/store/notices.hpp"
#include "shell/store/snapshot.hpp"
#include "shell/store/store_files.hpp"
#include "support/utf8.hpp"

namespace qm::store {
namespace fs = std::filesystem;

bool guard::saves_kept() const {
    const disk_room room = m_options.room(m_options.data_dir);
    return room.writable && store_writable(store_dir()) && room.free_bytes >= room_needed(store_size(store_dir()));
}

result<void, unsaved_record> guard::after_close(const std::optional<std::string>& record,
                                                std::chrono::steady_clock::time_point lock_deadline) {
    // The store as the close left it, when it was read for the record and not written since.
    std::optional<snapshot> found;
    if (record) {
        auto kept = write_unless_stored(*record, lock_deadline, found);
        if (!kept) {
            drop_checked_copies();
            return kept;
        }
    }
    const disk_room room = m_options.room(m_options.data_dir);
    if (m_checked && room.writable) {
        if (!found) {
            auto taken = take_snapshot(store_dir(), scratch_for("closed"));
            if (taken) found = std::move(taken.value());
        }
        // Only a store holding a record replaces the copy: an empty, missing or damaged one never does.
        if (found && found->what == contents::holds_record) refresh_last_good(*found);
    }
    drop_checked_copies();
    return {};
}

result<void, unsaved_record> guard::write_unless_stored(const std::string& record,
                                                        std::chrono::steady_clock::time_point lock_deadline,
                                                        std::optional<snapshot>& found) {
    const std::string& name = m_options.database_name;
    const fs::path database = store_dir() / name;
    const std::string value = utf16le_bytes(record);
    auto taken = take_snapshot(store_dir(), scratch_for("closing"));
    if (taken) {
        if (const auto damaged = taken->damaged.find(name); damaged != taken->damaged.end()) {
            // Never written over: the damaged files are kept aside as start-up keeps them, and a fresh
            // database takes the record, so that the next start shows this run's last state instead
            // of the copy taken at its start.
            if (!m_options.room(m_options.data_dir).writable || move_aside("damaged").empty())
                return why_not_written(database, value.size(), damaged->second);
        } else if (const auto& names = taken->databases; std::find(names.begin(), names.end(), name) != names.end()) {
            auto stored = read_item(taken->folder / name, m_options.record_key);
            if (stored && *stored == value) {
                found = std::move(taken.value());
                return {};
            }
        }
    }
    // A store that could not be copied for the check is written all the same: the record is worth
    // more than the check, and SQLite itself refuses a file that is not a database.
    auto written = write_item(database, m_options.record_key, value, lock_deadline);
    if (!written) return why_not_written(database, value.size(), written.error_message());
    return {};
}

// A failed write is told by what the user can mend: the folder's writability and the disk's room
// as measured now, else SQLite's own words.
unsaved_record guard::why_not_written(const fs::path& database, std::uintmax_t bytes, const std::string& reason) const {
    const disk_room room = m_options.room(m_options.data_dir);
    if (!room.writable || !store_writable(store_dir()))
        return {notice::cannot_save_read_only(m_options.data_dir), unsaved_cause::read_only, database};
    if (const std::uintmax_t needed = room_needed(bytes); room.free_bytes < needed)
        return {notice::cannot_save_no_space(m_options.data_dir, room.free_bytes, needed), unsaved_cause::no_room,
                database};
    return {notice::cannot_write(database, reason), unsaved_cause::other, database};
}

} // namespace qm::store
