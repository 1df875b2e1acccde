#include "app/commands/replace_file.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/unique_fd.hpp"

namespace qm::app {
namespace {

constexpr int name_attempts = 16;

qm::error failure(std::string_view what, const std::filesystem::path& path, int code) {
    return qm::error{std::string(what) + " " + path.string() + ": " + std::strerror(code)};
}

// A hidden name next to the target. O_EXCL below, not the name's unpredictability, is what keeps a
// planted file or symbolic link from being written through; the clock only makes clashes rare.
std::filesystem::path temporary_name(const std::filesystem::path& path, int attempt) {
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    std::string name = "." + path.filename().string() + "." + std::to_string(::getpid()) + "-" + std::to_string(tick) +
                       "-" + std::to_string(attempt) + ".tmp";
    return path.parent_path() / name;
}

qm::result<void> write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return qm::error{std::strerror(errno)};
        // A write that takes nothing would loop for ever; count it as the failure it is.
        if (written == 0) return qm::error{"the write took no bytes"};
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Removes the temporary file unless the rename has taken it over.
class temporary_file {
public:
    explicit temporary_file(std::filesystem::path path) : m_path(std::move(path)) {}
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;
    ~temporary_file() {
        if (!m_kept) ::unlink(m_path.c_str());
    }

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    void keep() { m_kept = true; }

private:
    std::filesystem::path m_path;
    bool m_kept = false;
};

// Makes the rename itself durable. Failure here does not undo a replacement that has happened.
void flush_folder(const std::filesystem::path& folder) {
    unique_fd handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.valid()) ::fsync(handle.get());
}

} // namespace

qm::result<void> replace_file(const std::filesystem::path& path, std::string_view content) {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        return failure("cannot replace", path, errno);

    unique_fd handle;
    std::filesystem::path temporary_path;
    for (int attempt = 0; attempt < name_attempts && !handle.valid(); ++attempt) {
        temporary_path = temporary_name(path, attempt);
        handle = unique_fd(::open(temporary_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!handle.valid() && errno != EEXIST) return failure("cannot create", temporary_path, errno);
    }
    if (!handle.valid()) return failure("cannot create", temporary_path, EEXIST);
    temporary_file temporary(temporary_path);

    if (auto written = write_all(handle.get(), content); !written)
        return qm::error{"cannot write " + temporary_path.string() + ": " + written.error_message()};
    if (::fsync(handle.get()) != 0) return failure("cannot flush", temporary_path, errno);
    if (handle.close() != 0) return failure("cannot close", temporary_path, errno);
    if (::rename(temporary_path.c_str(), path.c_str()) != 0) return failure("cannot rename over", path, errno);
    temporary.keep();
    flush_folder(path.parent_path());
    return {};
}

} // namespace qm::app
