#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace qm::store {

// What a store folder holds, as SQLite reads a copy of it.
enum class contents { missing, damaged, empty, holds_record };

struct snapshot {
    contents what = contents::missing;
    std::filesystem::path folder;               // the checked copies, one self-contained file per database
    std::vector<std::string> databases;         // their names, as in the store folder
    std::uintmax_t bytes = 0;                   // the size of the store's own files, companions included
    std::string problem;                        // SQLite's words for the first damaged database
    std::map<std::string, std::string> damaged; // each damaged database with SQLite's words
};

// Copies each database of `store` with its write-ahead log and journal (never its shared-memory
// index, which belongs to the processes that had it open) into the new folder `into`, and checks
// the copies. Other files in the store folder are not the store's and are not looked at. The
// store itself is only read. Fails only when the copies cannot be made.
result<snapshot> take_snapshot(const std::filesystem::path& store, const std::filesystem::path& into);

// The snapshot's files are byte for byte the files of `folder`, and the folder has no others.
bool matches(const snapshot& taken, const std::filesystem::path& folder);

} // namespace qm::store
