#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace qm::store {

// The texts that tell the user what the guard did with the saved scripts. Each is one paragraph;
// a start that meets several cases shows them in order.
namespace notice {

std::string restored_damaged(const std::filesystem::path& kept);
std::string restored_empty(const std::filesystem::path& kept);
std::string restored_missing();
std::string damaged_without_copy(const std::filesystem::path& kept);
std::string damaged_left_in_place(const std::filesystem::path& store, bool copy_shown);
std::string read_only(const std::filesystem::path& folder);
std::string no_space(const std::filesystem::path& folder, std::uintmax_t free_bytes, std::uintmax_t needed);

// Why the page's last record could not be written to the store at the close: the disk has too
// little room, the data folder cannot be written, or SQLite's (or the system's) own words.
std::string cannot_save_no_space(const std::filesystem::path& folder, std::uintmax_t free_bytes, std::uintmax_t needed);
std::string cannot_save_read_only(const std::filesystem::path& folder);
std::string cannot_write(const std::filesystem::path& database, const std::string& reason);

// A size as people read it: "512 KiB", "3.2 MiB".
std::string size_text(std::uintmax_t bytes);

} // namespace notice
} // namespace qm::store
