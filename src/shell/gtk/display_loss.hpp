#pragma once

#include <gdk/gdk.h>

#include <vector>

#include "shell/gtk/handles.hpp"

namespace qm::gtk {

// The end of a run whose X display has gone: a crashed X server or compositor, `xkill` on the
// window, or a desktop that ends its clients that way at log-out. Xlib tells the program once and
// ends the process if the program returns; nothing of GTK may be used any more. The program says
// in one line what happened and ends with the status of a fatal error, 101. The store then holds
// what the page saved last: WebKit's processes write it once the program's own process has gone,
// and a keeper process holds the data folder's lock until they have ended, or have been killed a
// few seconds later, so that a start meanwhile waits for them instead of sharing the store.
class display_loss {
public:
    // Watches `display` if it is an X11 one; a display of another kind is left as it is.
    // `folder_lock` holds the descriptors of the data folder's lock (none without one).
    display_loss(GdkDisplay* display, std::vector<int> folder_lock);
    ~display_loss();
    display_loss(const display_loss&) = delete;
    display_loss& operator=(const display_loss&) = delete;

    // Ends the program whose display `display_name` has gone; called by Xlib's handler.
    [[noreturn]] void end(const char* display_name) const noexcept;

private:
    gobject_ptr<GdkDisplay> m_display; // the X11 display watched, or nothing
    std::vector<int> m_folder_lock;
};

} // namespace qm::gtk
