#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "app/process_start.hpp"

namespace {

std::string target_of(int fd) {
    char buffer[256];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

// In a child: the named descriptors closed, then the start-up step; the next file opened must not
// take a standard number, and each closed one now reads from /dev/null.
[[noreturn]] void check_in_child(const std::vector<int>& closed) {
    for (int fd : closed) ::close(fd);
    qm::app::open_standard_descriptors();
    const int next = ::open("/proc/self/status", O_RDONLY);
    bool ok = next > STDERR_FILENO;
    for (int fd : closed) ok = ok && target_of(fd) == "/dev/null";
    std::_Exit(ok ? 0 : 1);
}

TEST(standard_descriptors, closed_ones_are_opened_on_dev_null) {
    const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {1, 2}, {0, 2}, {0, 1, 2}};
    for (const auto& closed : cases)
        EXPECT_EXIT(check_in_child(closed), ::testing::ExitedWithCode(0), "") << "closed: " << closed.size();
}

TEST(standard_descriptors, open_ones_are_left_alone) {
    const std::string before = target_of(STDERR_FILENO);
    qm::app::open_standard_descriptors();
    EXPECT_EQ(target_of(STDERR_FILENO), before);
}

// In a child: the signal ignored, then a write across a 16-byte limit takes what fits and the next
// fails with EFBIG, where it would otherwise end the child by SIGXFSZ.
[[noreturn]] void write_over_the_limit_in_child() {
    qm::app::ignore_file_size_signal();
    const rlimit limit{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    char name[] = "/tmp/qm-fsize-XXXXXX";
    const int fd = ::mkstemp(name);
    ::unlink(name);
    const std::string text(64, 'x');
    const ssize_t first = ::write(fd, text.data(), text.size());
    const ssize_t second = ::write(fd, text.data(), text.size());
    std::_Exit(first == 16 && second < 0 && errno == EFBIG ? 0 : 1);
}

TEST(file_size_limit, a_write_over_the_limit_fails_instead_of_ending_the_process) {
    EXPECT_EXIT(write_over_the_limit_in_child(), ::testing::ExitedWithCode(0), "");
}

} // namespace
