#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/result.hpp"

namespace qm::store {

// Copies one file to a new name and makes it durable (written, flushed, closed without error).
// The target must not exist; on any failure nothing is left under the target's name.
using copier = std::function<result<void>(const std::filesystem::path& from, const std::filesystem::path& to)>;
result<void> copy_durably(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a folder's entries, so that a rename or a new file in it survives a power cut.
result<void> sync_folder(const std::filesystem::path& folder);

// Swaps two folders in one step; falls back to two renames where the file system cannot swap.
result<void> exchange_folders(const std::filesystem::path& a, const std::filesystem::path& b);

// A file that belongs to the database beside it: SQLite's write-ahead log, its index, the journal.
bool is_companion(const std::string& name);
// The files of a folder that are databases (every regular file that is not a companion), sorted.
std::vector<std::string> databases_in(const std::filesystem::path& folder);
// A database's file and the companions that exist beside it.
std::vector<std::filesystem::path> files_of(const std::filesystem::path& folder, const std::string& database);

// The bytes of two files are the same.
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace qm::store
