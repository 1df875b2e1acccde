#include "shell/services/file_grant.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

#include "shell/services/fs_texts.hpp"

namespace qm::services {
namespace {

struct free_deleter {
    void operator()(char* text) const noexcept { std::free(text); }
};

// The path with every link, "." and ".." resolved, as the system sees it now.
std::optional<std::filesystem::path> resolve(const std::string& path, int& error_number) {
    const std::unique_ptr<char, free_deleter> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) {
        error_number = errno;
        return std::nullopt;
    }
    return std::filesystem::path(resolved.get());
}

// The path made absolute and normal by its text alone, without asking the file system.
std::filesystem::path lexical_absolute(const std::string& path) {
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    return (failed ? std::filesystem::path(path) : absolute).lexically_normal();
}

file_identity identity_of(const struct stat& status) {
    return {status.st_dev, status.st_ino};
}

bool contains(const std::vector<file_identity>& identities, const file_identity& id) {
    return std::find(identities.begin(), identities.end(), id) != identities.end();
}

// Only regular files are read. A directory opens on this system but cannot be read, so it fails as
// a read does. FIFOs, sockets and devices are refused before they are ever opened: opening one can
// block the reader for good or act on a device.
std::optional<qm::error> refuse_kind(std::string_view requested, mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISDIR(mode)) return read_failure(requested, os_error_text(EISDIR));
    return open_failure(requested, "not a regular file");
}

} // namespace

void file_grant::add(const std::filesystem::path& picked) {
    entry added{lexical_absolute(picked.string()), {}, std::nullopt};
    int ignored = 0;
    if (auto resolved = resolve(picked.string(), ignored)) {
        struct stat status {};
        if (::stat(resolved->c_str(), &status) == 0) added.id = identity_of(status);
        added.resolved = std::move(*resolved);
    }
    const std::lock_guard hold(m_lock);
    const bool known = std::any_of(m_entries.begin(), m_entries.end(), [&added](const entry& existing) {
        return existing.picked == added.picked && existing.resolved == added.resolved && existing.id == added.id;
    });
    if (!known) m_entries.push_back(std::move(added));
}

std::vector<file_identity> file_grant::identities_at(const std::filesystem::path& resolved) const {
    std::vector<file_identity> found;
    const std::lock_guard hold(m_lock);
    for (const entry& granted : m_entries)
        if (granted.id && granted.resolved == resolved) found.push_back(*granted.id);
    return found;
}

bool file_grant::names_a_pick(const std::filesystem::path& lexical) const {
    const std::lock_guard hold(m_lock);
    return std::any_of(m_entries.begin(), m_entries.end(), [&lexical](const entry& granted) {
        return granted.picked == lexical || (!granted.resolved.empty() && granted.resolved == lexical);
    });
}

int file_grant::open_resolved(const std::filesystem::path& resolved) const {
    // Non-blocking, so that a FIFO swapped in after the checks cannot stall the reader on open.
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
#if defined(SYS_openat2) && defined(RESOLVE_NO_SYMLINKS)
    if (m_opener == opener::no_symlinks) {
        open_how how{};
        how.flags = flags;
        how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long opened = ::syscall(SYS_openat2, AT_FDCWD, resolved.c_str(), &how, sizeof how);
        // A kernel without the call says ENOSYS; a sandbox that filters it may say EPERM. Either
        // way the plain open below gives the real answer.
        if (opened >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(opened);
    }
#endif
    return ::open(resolved.c_str(), flags | O_NOFOLLOW);
}

qm::result<unique_fd> file_grant::open_for_reading(std::string_view requested) const {
    // The system reads a path only up to a NUL, so a path holding one would be checked as one text
    // and opened as a shorter one.
    if (requested.empty() || requested.find('\0') != std::string_view::npos) return forbidden_path(requested);
    const std::string text(requested);
    int resolve_error = 0;
    const auto resolved = resolve(text, resolve_error);
    if (!resolved) {
        // Only a path that names a pick learns why it cannot be resolved (a removed file, say); any
        // other path stays forbidden, so reads do not tell which paths exist.
        if (names_a_pick(lexical_absolute(text))) return open_failure(requested, os_error_text(resolve_error));
        return forbidden_path(requested);
    }
    // A path is granted by what it resolves to: a link or a ".." path that lands on the picked file
    // reads that file, one that lands anywhere else is refused.
    const std::vector<file_identity> granted = identities_at(*resolved);
    if (granted.empty()) return forbidden_path(requested);

    struct stat before {};
    if (::stat(resolved->c_str(), &before) != 0) return open_failure(requested, os_error_text(errno));
    // Another file put in the picked file's place is not the file the user chose.
    if (!contains(granted, identity_of(before))) return forbidden_path(requested);
    if (auto refused = refuse_kind(requested, before.st_mode)) return *std::move(refused);

    unique_fd file(open_resolved(*resolved));
    if (!file.valid()) return open_failure(requested, os_error_text(errno));
    struct stat opened {};
    if (::fstat(file.get(), &opened) != 0) return open_failure(requested, os_error_text(errno));
    // Checked again on what was opened: a link or another file swapped in between the checks
    // above and the open must not be read in the picked file's name.
    if (!contains(granted, identity_of(opened))) return forbidden_path(requested);
    if (auto refused = refuse_kind(requested, opened.st_mode)) return *std::move(refused);
    return file;
}

} // namespace qm::services
