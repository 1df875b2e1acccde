#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/gtk/handles.hpp"

namespace qm::gtk {

// Makes the page's bare drag regions the caption of a frameless window: a primary press on such
// an element followed by a move beyond the drag threshold moves the window. The press, the move
// and the release still reach the page, so a click and a double click there (maximise or
// restore, asked for by the drag-region script) act as before.
//
// The shell asks the page which element is under the press instead of taking a message from the
// page that asks for a move: so the page holds no new power, nothing it sends can start a move,
// and a move needs the user's own press, still held, and a move of the pointer. With a window
// manager the move is its own (_NET_WM_MOVERESIZE); without one GDK follows the pointer itself.
class caption_drag {
public:
    caption_drag(GtkWindow* window, WebKitWebView* view);
    ~caption_drag();
    caption_drag(const caption_drag&) = delete;
    caption_drag& operator=(const caption_drag&) = delete;

private:
    static gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_release(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean on_motion(GtkWidget*, GdkEventMotion* event, gpointer self);

    void forget_press();
    void answer(unsigned press, bool on_caption);
    void move_if_dragged();

    // Held, so that neither is freed under a late answer; GTK still destroys both as usual.
    gobject_ptr<GtkWindow> m_window;
    gobject_ptr<WebKitWebView> m_view;
    std::shared_ptr<caption_drag*> m_alive; // lets answers that arrive after this is gone be dropped
    signal_connection m_press_signal;
    signal_connection m_release_signal;
    signal_connection m_motion_signal;
    gobject_ptr<GCancellable> m_question; // the page's pending answer for the current press

    // The press being followed: which one, where it began, and what is known of it so far.
    unsigned m_press = 0;
    bool m_held = false;
    bool m_on_caption = false;
    guint m_button = 0;
    double m_x = 0, m_y = 0;           // in the web view
    double m_x_root = 0, m_y_root = 0; // on the screen
    double m_last_x = 0, m_last_y = 0;
    guint32 m_last_time = 0;
};

} // namespace qm::gtk
