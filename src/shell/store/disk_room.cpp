#include "shell/store/disk_room.hpp"

#include <sys/statvfs.h>
#include <unistd.h>

namespace qm::store {

disk_room measure_room(const std::filesystem::path& folder) {
    disk_room room;
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return room;
    room.writable = (info.f_flag & ST_RDONLY) == 0 && ::access(folder.c_str(), W_OK) == 0;
    room.free_bytes = static_cast<std::uintmax_t>(info.f_bavail) * info.f_frsize;
    // A disk without free inodes cannot take the log or the copy even with blocks left.
    if (info.f_files != 0 && info.f_favail < 16) room.free_bytes = 0;
    return room;
}

std::uintmax_t room_needed(std::uintmax_t store_bytes) {
    constexpr std::uintmax_t margin = 1024 * 1024;
    return 2 * store_bytes + margin;
}

} // namespace qm::store
