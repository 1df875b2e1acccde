#pragma once

#include <gio/gio.h>

#include "shell/gtk/handles.hpp"

namespace qm::gtk {

// Connects to the session bus for the whole run, before anything else asks for it, or returns
// nothing without one. Where no bus runs (a bare X session, ssh -X), GLib starts one for the display
// here (dbus-launch), and that bus and what it starts in turn (the accessibility bus and its
// registry) stay after the program: they are the session's, so they get the closing signals as any
// program has them, and a log-out ends them. GLib keeps this connection as its one session bus while
// it is held, so the program's later users (its single-instance name, GTK, WebKit) start no other.
gobject_ptr<GDBusConnection> connect_session_bus();

} // namespace qm::gtk
