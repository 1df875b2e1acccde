#include "shell/services/fs_read.hpp"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "shell/services/fs_texts.hpp"
#include "support/base64.hpp"

namespace qm::services {
namespace {

constexpr std::size_t chunk_bytes = 64u * 1024u;

qm::error too_large(std::string_view path) {
    return read_failure(path, "file is larger than 64 MiB");
}

} // namespace

qm::result<std::string> read_granted_file(const file_grant& grant, std::string_view path) {
    auto file = grant.open_for_reading(path);
    if (!file) return qm::error{file.error_message()};
    const int fd = file->get();
    struct stat status {};
    if (::fstat(fd, &status) != 0) return read_failure(path, os_error_text(errno));
    if (static_cast<std::uint64_t>(status.st_size) > max_read_bytes) return too_large(path);

    std::string bytes;
    // Room for the whole file and the last read that finds its end, so the buffer grows only when
    // the file does.
    bytes.reserve(static_cast<std::size_t>(status.st_size) + chunk_bytes);
    // The size can change while the file is read; the cap holds for what is actually read.
    for (;;) {
        const std::size_t before = bytes.size();
        const std::size_t room = std::min<std::size_t>(chunk_bytes, max_read_bytes + 1 - before);
        bytes.resize(before + room);
        const ssize_t got = ::read(fd, bytes.data() + before, room);
        if (got < 0) {
            if (errno == EINTR) {
                bytes.resize(before);
                continue;
            }
            return read_failure(path, os_error_text(errno));
        }
        bytes.resize(before + static_cast<std::size_t>(got));
        if (got == 0) break;
        if (bytes.size() > max_read_bytes) return too_large(path);
    }
    return base64_encode(bytes);
}

} // namespace qm::services
