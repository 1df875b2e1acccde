#include "support/error_line.hpp"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>

#include <pthread.h>
#include <unistd.h>

namespace qm {
namespace {

// Blocks SIGPIPE on this thread while it lives, so writing to a closed pipe fails with EPIPE
// instead of killing the process; a SIGPIPE raised meanwhile is taken off the thread before the
// old mask comes back.
class sigpipe_guard {
public:
    sigpipe_guard() noexcept {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        // A SIGPIPE that was already pending belongs to someone else; leave it alone.
        m_was_pending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        m_blocked = pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous) == 0;
    }

    ~sigpipe_guard() {
        if (!m_blocked) return;
        if (m_raised && !m_was_pending) {
            const timespec no_wait{0, 0};
            while (sigtimedwait(&m_pipe, nullptr, &no_wait) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }

    sigpipe_guard(const sigpipe_guard&) = delete;
    sigpipe_guard& operator=(const sigpipe_guard&) = delete;

    void note_broken_pipe() noexcept { m_raised = true; }

private:
    sigset_t m_pipe{};
    sigset_t m_previous{};
    bool m_blocked = false;
    bool m_was_pending = false;
    bool m_raised = false;
};

} // namespace

void write_error_line(std::string_view line) noexcept {
    const int saved_errno = errno;
    sigpipe_guard guard;
    while (!line.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EPIPE) guard.note_broken_pipe();
        if (written <= 0) break;
        line.remove_prefix(static_cast<std::size_t>(written));
    }
    errno = saved_errno;
}

void write_error_line(std::initializer_list<std::string_view> parts) noexcept {
    try {
        std::string line;
        for (const std::string_view part : parts) line += part;
        write_error_line(std::string_view(line));
    } catch (...) {
        // Reports of running out of memory come through here too: without room for the joined
        // line, the same bytes go out part by part.
        for (const std::string_view part : parts) write_error_line(part);
    }
}

} // namespace qm
