#include "support/run_folder.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace fs = std::filesystem;
namespace {

// The folder, opened without following a link, and locked at once if no run holds it.
unique_fd lock_folder(const fs::path& folder) {
    unique_fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return {};
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return {};
    return fd;
}

// Removes the folders of ended runs: each is locked before it is removed, so a live run's folder is
// never touched, and a run that made its folder but has not locked it yet finds it gone (see make).
void sweep_ended_runs(const fs::path& root, const std::string& prefix) {
    std::vector<fs::path> ended;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& folder = it->path();
        if (!folder.filename().string().starts_with(prefix)) continue;
        struct stat info {};
        // Another user's folders are theirs to clean, even where this user (root) could.
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
        ended.push_back(folder);
    }
    for (const fs::path& folder : ended) {
        const unique_fd held = lock_folder(folder);
        if (!held.valid()) continue;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

} // namespace

result<run_folder> run_folder::make(const fs::path& root, const std::string& prefix) {
    sweep_ended_runs(root, prefix);
    // A sweep by a run starting beside this one can take a folder made here before it is locked:
    // then it is gone, or held by that sweep, or empty of links once the lock is had, and another
    // is made. Any other failure removes the folder and ends the attempt.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string made = (root / (prefix + "XXXXXX")).string();
        if (::mkdtemp(made.data()) == nullptr) return error{std::strerror(errno)};
        unique_fd lock(::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        int failure = lock.valid() ? 0 : errno;
        while (failure == 0 && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
            if (errno != EINTR) failure = errno;
        struct stat info {};
        if (failure == 0 && ::fstat(lock.get(), &info) != 0) failure = errno;
        if (failure == ENOENT || failure == EWOULDBLOCK || (failure == 0 && info.st_nlink == 0)) continue;
        if (failure != 0) {
            ::rmdir(made.c_str());
            return error{std::strerror(failure)};
        }
        return run_folder(std::move(made), std::move(lock));
    }
    return error{"every folder made here was taken by another run's clean-up"};
}

run_folder::run_folder(run_folder&& other) noexcept
    : m_path(std::exchange(other.m_path, {})), m_lock(std::move(other.m_lock)) {}

run_folder& run_folder::operator=(run_folder&& other) noexcept {
    if (this != &other) {
        remove();
        m_path = std::exchange(other.m_path, {});
        m_lock = std::move(other.m_lock);
    }
    return *this;
}

run_folder::~run_folder() {
    remove();
}

void run_folder::remove() noexcept {
    if (m_path.empty()) return;
    // Removed while still locked, so no other run's sweep works on it at the same time.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
    m_path.clear();
    m_lock = unique_fd();
}

} // namespace qm
