#include "shell/gtk/session_bus.hpp"

#include "support/exit_signals.hpp"

namespace qm::gtk {

gobject_ptr<GDBusConnection> connect_session_bus() {
    // GLib starts the bus from this thread, by fork and exec, so the scope reaches it (the
    // end-to-end tests check it still does); WebKit's processes, started later and outside the
    // scope, keep the closing signals blocked.
    const exit_signals_for_children session_children;
    return gobject_ptr<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
}

} // namespace qm::gtk
