#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace qm::services {

// What makes a file the same file: its device and inode.
struct file_identity {
    dev_t device;
    ino_t inode;
    bool operator==(const file_identity&) const = default;
};

// The files that the user picked in the open dialog during this run, and the only files that the
// file-system service reads. The list lives in memory only, starts empty and only grows. The
// dialog adds to it on the main thread while reads check it on the service's workers, so it has a
// lock of its own.
class file_grant {
public:
    // How a granted file is opened. `no_symlinks` asks the kernel to refuse a symbolic link in any
    // component (openat2) and falls back to `nofollow` where the kernel lacks that call; `nofollow`
    // refuses a link only in the last component and relies on the identity check for the rest.
    enum class opener { no_symlinks, nofollow };

    explicit file_grant(opener how = opener::no_symlinks) : m_opener(how) {}
    file_grant(const file_grant&) = delete;
    file_grant& operator=(const file_grant&) = delete;

    // Grants the picked file, recorded by its resolved path and its identity (device and inode) as
    // they are now.
    void add(const std::filesystem::path& picked);

    // Opens `requested` (the path as the page sent it) for reading, when it resolves to a granted
    // path and the file there is still the one that was picked. The error is the full answer text:
    // "forbidden path: " for anything outside the grant, the open or read failure texts for a
    // granted file that cannot be read, or that is a directory, FIFO, socket or device.
    [[nodiscard]] qm::result<unique_fd> open_for_reading(std::string_view requested) const;

private:
    struct entry {
        // The path as picked, absolute and lexically normal: it still names the file after the
        // file is gone, so that a read of a removed pick reports the open failure.
        std::filesystem::path picked;
        // Empty when the file could not be resolved at the moment it was picked.
        std::filesystem::path resolved;
        std::optional<file_identity> id;
    };

    [[nodiscard]] std::vector<file_identity> identities_at(const std::filesystem::path& resolved) const;
    [[nodiscard]] bool names_a_pick(const std::filesystem::path& lexical) const;
    [[nodiscard]] int open_resolved(const std::filesystem::path& resolved) const;

    opener m_opener;
    mutable std::mutex m_lock;
    std::vector<entry> m_entries;
};

} // namespace qm::services
