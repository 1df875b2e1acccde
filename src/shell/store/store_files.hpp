#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::store {

// The web view keeps one database per origin in the store folder, named "<origin>.localstorage".
// Those files and their companions are the store; anything else there (a file manager's
// ".directory", say) is not, and the guard leaves it alone.
inline constexpr const char* database_suffix = ".localstorage";
// The names SQLite gives a database's write-ahead log, its index and its journal, after its own.
inline constexpr std::array<std::string_view, 3> companion_suffixes = {"-wal", "-shm", "-journal"};

// A file that belongs to the database beside it: SQLite's write-ahead log, its index, the journal.
bool is_companion(const std::string& name);
// One of the web view's databases, or a companion of one.
bool is_store_file(const std::string& name);

// The databases in a store folder (regular files named "*.localstorage"), sorted.
std::vector<std::string> databases_in(const std::filesystem::path& folder);
// Every file of the store in a folder: its databases and their companions, sorted.
std::vector<std::string> store_files_in(const std::filesystem::path& folder);
// A database's file and the companions that exist beside it.
std::vector<std::filesystem::path> files_of(const std::filesystem::path& folder, const std::string& database);

// The size of the store's databases with their companions.
std::uintmax_t store_size(const std::filesystem::path& folder);
// Write access to the store folder and each of the store's files, where they exist: a folder the
// user made read-only by hand refuses the web view's writes as surely as a read-only disk.
bool store_writable(const std::filesystem::path& folder);

// Some file in `folder` is the same file (a hard link) as one in `other`.
bool shares_files_with(const std::filesystem::path& folder, const std::filesystem::path& other);

} // namespace qm::store
