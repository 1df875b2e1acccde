#pragma once

#include <filesystem>
#include <functional>

#include "support/result.hpp"

namespace qm::store {

// Copies one file to a new name and makes it durable (written, flushed, closed without error).
// The target must not exist; on any failure nothing is left under the target's name.
using copier = std::function<result<void>(const std::filesystem::path& from, const std::filesystem::path& to)>;
result<void> copy_durably(const std::filesystem::path& from, const std::filesystem::path& to);

// Flushes a folder's entries, so that a rename or a new file in it survives a power cut.
result<void> sync_folder(const std::filesystem::path& folder);

// Swaps two folders in one step; falls back to `exchange_by_renames` where the file system cannot.
result<void> exchange_folders(const std::filesystem::path& a, const std::filesystem::path& b);
// Swaps two folders in three renames through b's side folder. A crash between them leaves the side
// folder: beside a missing b it holds b's old contents, which go back; beside b it is stale, and
// a later swap cannot use the name until it is removed. The guard's start-up does both.
result<void> exchange_by_renames(const std::filesystem::path& a, const std::filesystem::path& b);
std::filesystem::path side_folder_of(const std::filesystem::path& b);

// The bytes of two files are the same.
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace qm::store
