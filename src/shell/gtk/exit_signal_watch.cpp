#include "shell/gtk/exit_signal_watch.hpp"

#include <glib-unix.h>

#include <utility>

#include "support/exit_signals.hpp"

namespace qm::gtk {

exit_signal_watch::exit_signal_watch(std::function<void()> on_signal)
    : m_on_signal(std::move(on_signal)), m_fd(open_exit_signal_fd()) {
    if (!m_fd.valid()) {
        // Without a descriptor to read them from, blocked signals would never close the program;
        // let them end it as they would any program rather than not at all.
        unblock_exit_signals();
        return;
    }
    m_source = g_unix_fd_add(m_fd.get(), G_IO_IN, on_readable, this);
}

exit_signal_watch::~exit_signal_watch() {
    if (m_source) g_source_remove(m_source);
}

gboolean exit_signal_watch::on_readable(gint fd, GIOCondition, gpointer self) {
    auto* watch = static_cast<exit_signal_watch*>(self);
    while (read_exit_signal(fd)) watch->m_on_signal();
    return G_SOURCE_CONTINUE;
}

} // namespace qm::gtk
