#pragma once

#include <glib.h>

#include <functional>

#include "support/unique_fd.hpp"

namespace qm::gtk {

// Calls `on_signal` on the main loop for each closing signal (SIGTERM, SIGINT, SIGHUP) the process
// receives, also one that arrived before the watch was made, and in nested loops (a modal dialog's).
// The signals stay blocked in every thread for the whole run and are read from a signalfd: WebKit's
// processes inherit the mask, so a signal sent to the process group or to every process at once
// reaches only the program, whose close then ends them in its order. A signal handler would not do:
// handlers are reset at exec, the mask is not.
class exit_signal_watch {
public:
    explicit exit_signal_watch(std::function<void()> on_signal);
    ~exit_signal_watch();
    exit_signal_watch(const exit_signal_watch&) = delete;
    exit_signal_watch& operator=(const exit_signal_watch&) = delete;

private:
    static gboolean on_readable(gint fd, GIOCondition condition, gpointer self);

    std::function<void()> m_on_signal;
    unique_fd m_fd;
    guint m_source = 0;
};

} // namespace qm::gtk
