/*
 * Provides the file steps that the store guard builds on. A copy counts only once it has been
 * flushed and closed, and a folder flush makes renames in that folder durable. Two folders are
 * swapped with the kernel's atomic exchange, or with three renames through a side folder where the
 * file system rejects it. same_bytes compares sizes first and then contents block by block.
 * Failures return an error naming the step, the path and the system's message.
 */
#include "shell/store/durable_files.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/unique_fd.hpp"

namespace qm::store {
namespace fs = std::filesystem;
namespace {

// The message has the shape "<what> <path>: <strerror>", for example "cannot create /d/x: File
// exists" when O_EXCL finds the target already present.
error os_error(const std::string& what, const fs::path& path, int code) {
    return error{what + " " + path.string() + ": " + std::strerror(code)};
}

// Writes all of a buffer, carrying on after short writes and signals.
bool write_all(int fd, const char* data, std::size_t size) {
    // write may take fewer bytes than asked, so the pointer and the count advance by what it took.
    // Any error other than EINTR returns false with errno still set for the caller.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

result<void> copy_durably(const fs::path& from, const fs::path& to) {
    unique_fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) return os_error("cannot read", from, errno);
    // The copy holds the user's scripts: readable by the user alone.
    unique_fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out.valid()) return os_error("cannot create", to, errno);
    std::array<char, 1 << 16> buffer{};
    int failure = 0;
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        if (n == 0) break;
        if (!write_all(out.get(), buffer.data(), static_cast<std::size_t>(n))) {
            failure = errno;
            break;
        }
    }
    // A full disk may show only at the flush or the close; either failure means no copy.
    if (failure == 0 && ::fsync(out.get()) != 0) failure = errno;
    // close is checked too, because deferred write errors can surface there; the first error seen
    // is the one reported.
    if (out.close() != 0 && failure == 0) failure = errno;
    if (failure != 0) {
        ::unlink(to.c_str());
        return os_error("cannot write", to, failure);
    }
    return {};
}

result<void> sync_folder(const fs::path& folder) {
    unique_fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return os_error("cannot open", folder, errno);
    if (::fsync(fd.get()) != 0) return os_error("cannot flush", folder, errno);
    return {};
}

result<void> exchange_folders(const fs::path& a, const fs::path& b) {
    // RENAME_EXCHANGE swaps both names in one step, so neither name is ever missing. Plain renames
    // are tried only on EINVAL or ENOSYS, where the file system or kernel lacks the exchange.
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return os_error("cannot swap", a, errno);
    return exchange_by_renames(a, b);
}

fs::path side_folder_of(const fs::path& b) {
    return b.string() + ".old";
}

result<void> exchange_by_renames(const fs::path& a, const fs::path& b) {
    // b goes to a side name first, so that one whole copy is always under one of the names.
    const fs::path side = side_folder_of(b);
    if (::rename(b.c_str(), side.c_str()) != 0) return os_error("cannot move", b, errno);
    // If a cannot take b's name, b's contents are moved back from the side name; the result of
    // that move is not checked.
    if (::rename(a.c_str(), b.c_str()) != 0) {
        const int code = errno;
        ::rename(side.c_str(), b.c_str());
        return os_error("cannot move", a, code);
    }
    if (::rename(side.c_str(), a.c_str()) != 0) return os_error("cannot move", side, errno);
    return {};
}

bool same_bytes(const fs::path& a, const fs::path& b) {
    std::error_code ec1, ec2;
    const auto size_a = fs::file_size(a, ec1), size_b = fs::file_size(b, ec2);
    if (ec1 || ec2 || size_a != size_b) return false;
    std::FILE* fa = std::fopen(a.c_str(), "rbe");
    std::FILE* fb = std::fopen(b.c_str(), "rbe");
    bool same = fa && fb;
    std::array<char, 1 << 16> ba{}, bb{};
    while (same) {
        const std::size_t na = std::fread(ba.data(), 1, ba.size(), fa);
        const std::size_t nb = std::fread(bb.data(), 1, bb.size(), fb);
        if (na != nb || std::memcmp(ba.data(), bb.data(), na) != 0) same = false;
        // A short read marks the end: the files match only if both streams reached end of file at
        // the same point.
        if (na < ba.size()) {
            same = same && std::feof(fa) && std::feof(fb);
            break;
        }
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

} // namespace qm::store
