#pragma once

#include <cstdint>
#include <filesystem>

namespace qm::store {

// Whether the data folder can take the store's writes, and how much room its disk has left.
struct disk_room {
    bool writable = false;
    std::uintmax_t free_bytes = 0;
};

// Asks the system about the folder: write access as the kernel grants it (a read-only mount is
// refused even to root) and the space its file system leaves to unprivileged users.
disk_room measure_room(const std::filesystem::path& folder);

// The free space the store needs to run in place: a last-good copy of it, one save of a record of
// its size into the write-ahead log, and a margin for the web view's other files and for the record
// growing during the run.
std::uintmax_t room_needed(std::uintmax_t store_bytes);

} // namespace qm::store
