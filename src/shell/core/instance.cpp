#include "shell/core/instance.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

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

// Takes an exclusive lock without waiting: true when taken, false when another holds it.
result<bool> lock_now(const unique_fd& fd) {
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        return error{std::string("cannot lock: ") + std::strerror(errno)};
    }
    return true;
}

// A lock file, made once and left in place: a lock file that is removed can be locked by two
// programs, one holding the removed file and one a new one. Opened for reading where its folder
// cannot be written, since an existing file still locks then. Not inherited by the web view's
// processes.
result<unique_fd> open_lock_file(const std::filesystem::path& file) {
    unique_fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid() && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = unique_fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) return error{"cannot open " + file.string() + ": " + std::strerror(errno)};
    return fd;
}

// The data folder itself, made for the user alone where it is missing. The folder is locked, not a
// file in it: that works on a folder that cannot be written, and leaves nothing behind. Not
// inherited by the web view's processes.
result<unique_fd> open_data_folder(const std::filesystem::path& folder) {
    if (const std::error_code failure = create_private_folders(folder))
        return error{"cannot create " + folder.string() + ": " + failure.message()};
    unique_fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return error{"cannot open " + folder.string() + ": " + std::strerror(errno)};
    return fd;
}

// The file in the folder for the locks that stands for the data folder's lock of the given kind,
// in a folder made for the user alone where it is missing. Named after the data folder's identity
// on its disk where it exists, so that two spellings of its path meet, else after its path.
result<unique_fd> open_beside(const std::filesystem::path& folder, const std::filesystem::path& locks,
                              std::string_view kind) {
    if (const std::error_code failure = create_private_folders(locks))
        return error{"cannot create " + locks.string() + ": " + failure.message()};
    char name[64];
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0)
        std::snprintf(name, sizeof name, "d%llx-i%llx.", static_cast<unsigned long long>(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino));
    else
        std::snprintf(name, sizeof name, "p%016llx.",
                      static_cast<unsigned long long>(path_hash(folder.lexically_normal().string())));
    return open_lock_file(locks / (name + std::string(kind)));
}

// One place of a lock: opens the folder or file that is locked there, or says why it cannot.
using place = std::function<result<unique_fd>()>;

// Takes the lock at every place that can be opened, in order: the descriptors, nothing when another
// program holds it at any of them, or an error when it could be taken at none.
result<std::optional<std::vector<unique_fd>>> take_everywhere(const std::vector<place>& places) {
    std::vector<unique_fd> held;
    std::string first_failure;
    for (const place& open_place : places) {
        auto opened = open_place();
        if (!opened) {
            if (first_failure.empty()) first_failure = opened.error_message();
            continue;
        }
        auto taken = lock_now(*opened);
        if (!taken) {
            if (first_failure.empty()) first_failure = taken.error_message();
            continue;
        }
        if (!*taken) return std::optional<std::vector<unique_fd>>{};
        held.push_back(std::move(*opened));
    }
    if (held.empty()) return error{first_failure};
    return std::optional<std::vector<unique_fd>>{std::move(held)};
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

result<std::optional<running_lock>> running_lock::try_take(const std::filesystem::path& folder,
                                                           const std::optional<std::filesystem::path>& locks) {
    std::vector<place> places{[&folder] { return open_data_folder(folder); }};
    if (locks) places.emplace_back([&folder, &locks] { return open_beside(folder, *locks, "running"); });
    auto taken = take_everywhere(places);
    if (!taken) return error{taken.error_message()};
    if (!*taken) return std::optional<running_lock>{};
    return std::optional<running_lock>{running_lock(std::move(**taken))};
}

result<std::optional<folder_lock>> folder_lock::try_take(const std::filesystem::path& folder,
                                                         const std::optional<std::filesystem::path>& locks) {
    std::vector<place> places{[&folder] { return open_lock_file(folder / folder_lock_name); }};
    if (locks) places.emplace_back([&folder, &locks] { return open_beside(folder, *locks, "folder"); });
    auto taken = take_everywhere(places);
    if (!taken) return error{taken.error_message()};
    if (!*taken) return std::optional<folder_lock>{};
    return std::optional<folder_lock>{folder_lock(std::move(**taken))};
}

result<std::optional<folder_lock>> folder_lock::take_when_free(const std::filesystem::path& folder,
                                                               const std::optional<std::filesystem::path>& locks,
                                                               std::chrono::milliseconds limit,
                                                               std::chrono::milliseconds step,
                                                               const std::function<bool()>& go_on) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto taken = try_take(folder, locks);
        if (!taken || *taken) return taken;
        if (!go_on() || std::chrono::steady_clock::now() >= deadline) return std::optional<folder_lock>{};
        // Polled rather than waited on: a blocking flock could not be bounded or stopped without a
        // timer signal, and a closing program lets the folder go once, so a short delay costs little.
        std::this_thread::sleep_for(step);
    }
}

std::vector<int> folder_lock::descriptors() const {
    std::vector<int> fds;
    for (const unique_fd& fd : m_fds) fds.push_back(fd.get());
    return fds;
}

} // namespace qm::shell
