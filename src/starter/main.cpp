// The command a user starts. The program itself spends about a tenth of a second in the system's
// loader (WebKit, GTK and their libraries) before its first instruction runs, and a signal in that
// time would end it with no teardown. This small executable is loaded in a moment: it blocks the
// signals that close the program, then becomes the program, which keeps the mask across the exec
// and takes any pending signal once its event loop can. Arguments and environment pass unchanged.

#include <cerrno>
#include <cstring>
#include <string>

#include <unistd.h>

#include "support/exit_signals.hpp"
#include "support/fatal.hpp"

namespace {

constexpr int failure_status = 101;

// The program lies beside this executable's real file (a link to it on PATH is followed).
std::string program_path() {
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= self.size()) return {};
    self.resize(static_cast<std::size_t>(length));
    return self.substr(0, self.rfind('/') + 1) + QM_PROGRAM_FILE_NAME;
}

} // namespace

int main(int, char** argv) {
    qm::block_exit_signals();
    const std::string program = program_path();
    if (program.empty()) {
        qm::report_fatal("main", "cannot find the program: /proc/self/exe cannot be read");
        return failure_status;
    }
    ::execv(program.c_str(), argv);
    qm::report_fatal("main", "cannot start " + program + ": " + std::strerror(errno));
    return failure_status;
}
