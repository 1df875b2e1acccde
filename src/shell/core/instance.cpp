#include "shell/core/instance.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>

#include "support/private_folders.hpp"

namespace qm::shell {
namespace {

// FNV-1a over the path's bytes: stable across runs and builds, which is all the name needs.
std::uint64_t path_hash(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace

std::string instance_id(std::string_view identifier, const std::filesystem::path& data_dir,
                        const std::optional<std::filesystem::path>& default_data_dir) {
    const std::filesystem::path folder = data_dir.lexically_normal();
    if (default_data_dir && folder == default_data_dir->lexically_normal()) return std::string(identifier);
    char element[24];
    // A bus name element may not begin with a digit, hence the letter in front.
    std::snprintf(element, sizeof element, "f%016llx", static_cast<unsigned long long>(path_hash(folder.string())));
    return std::string(identifier) + "." + element;
}

result<std::optional<folder_lock>> folder_lock::try_take(const std::filesystem::path& folder) {
    if (const std::error_code failure = create_private_folders(folder))
        return error{"cannot create " + folder.string() + ": " + failure.message()};
    // The folder itself is locked, not a file in it: that works on a folder that cannot be
    // written, and leaves nothing behind. Not inherited by the web view's processes.
    unique_fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return error{"cannot open " + folder.string() + ": " + std::strerror(errno)};
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return std::optional<folder_lock>{};
        return error{"cannot lock " + folder.string() + ": " + std::strerror(errno)};
    }
    return std::optional<folder_lock>{folder_lock(std::move(fd))};
}

} // namespace qm::shell
