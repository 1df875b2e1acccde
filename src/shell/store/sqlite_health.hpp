#pragma once

#include <filesystem>
#include <string>

namespace qm::store {

// What SQLite itself says of one database file.
struct health {
    bool intact = false;     // it opens and passes the integrity check
    bool has_record = false; // some table holds at least one row
    std::string problem;     // SQLite's own words when it is not intact
};

// Opens the database read/write, so that SQLite replays its write-ahead log, checks it and
// closes it, which folds the log into the file. Use it on a scratch copy only: the original must
// not change.
health check_database(const std::filesystem::path& file);

} // namespace qm::store
