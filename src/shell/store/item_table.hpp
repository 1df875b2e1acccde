#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace qm::store {

// The one table of the web view's local-storage database, as the web view creates it: text keys,
// each value the bytes of its string in UTF-16LE, without a terminator.
inline constexpr std::string_view item_table_schema =
    "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL)";

// The bytes stored under `key`, or nullopt when the database has no such row (or no table). Read
// from a checked scratch copy, which SQLite may change as it reads: never from the store itself.
// Fails with SQLite's words.
result<std::optional<std::string>> read_item(const std::filesystem::path& copy, const std::string& key);

// Stores `value` under `key` in the database file itself, in one transaction, and closes it. A
// missing database (and store folder) is created the web view's way: its table, the write-ahead
// log, readable by the user alone. SQLite runs in exclusive locking mode, so it keeps the log's
// index in memory and needs no shared-memory file, which a full disk may not take; no other
// process may have the database open; one that has not let go of it yet (a writer killed a moment
// ago on a loaded machine) is waited for until `lock_deadline`. Fails with SQLite's words (or the
// system's), leaving no database behind that was not there before.
result<void> write_item(const std::filesystem::path& database, const std::string& key, std::string_view value,
                        std::chrono::steady_clock::time_point lock_deadline);

} // namespace qm::store
