#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/config/configuration.hpp"
#include "shell/core/app_context.hpp"
#include "shell/gtk/caption_drag.hpp"
#include "shell/gtk/handles.hpp"

namespace qm::gtk {

// A native top-level window built from its configuration record. Frameless windows get border
// resizing from us, since GTK gives an undecorated window no resize handles of its own.
class native_window {
public:
    native_window(const config::window_record& record, const shell::rgba_image& icon);
    ~native_window();
    native_window(const native_window&) = delete;
    native_window& operator=(const native_window&) = delete;

    GtkWindow* widget() const { return m_window; }
    const std::string& label() const { return m_label; }

    // Hands pointer events near the window's edges to a resize drag instead of the content.
    void watch_borders(GtkWidget* content);
    // Lets the page's drag regions move a frameless window; called after watch_borders, so that a
    // press on the border resizes even where a drag region reaches the edge.
    void watch_caption(WebKitWebView* view);
    void show();
    // Called once when the window is gone, whoever destroyed it.
    void on_destroyed(std::function<void()> callback) { m_on_destroyed = std::move(callback); }
    // Asked when the window manager (Alt+F4, say) asks the window to close; true keeps the window,
    // which its owner then closes itself.
    void on_close_request(std::function<bool()> callback) { m_on_close_request = std::move(callback); }

private:
    GtkWindow* m_window = nullptr; // owned by GTK's top-level list until destroyed
    std::string m_label;
    bool m_resizable = true;
    gobject_ptr<GdkPixbuf> m_icon;
    std::function<void()> m_on_destroyed;
    std::function<bool()> m_on_close_request;
    std::unique_ptr<caption_drag> m_caption;
};

} // namespace qm::gtk
