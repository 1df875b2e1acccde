/*
 * Builds a GTK top-level window from a window record and, for frameless windows, turns presses and
 * pointer motion near the content's edges into resize drags and border cursors. The constructor
 * applies every record setting before anything is shown and wires the destroy and delete-event
 * signals to the owner's callbacks. The owner then calls watch_borders and watch_caption on the
 * content and show last. The destroy handler clears m_window, so the destructor only destroys a
 * window GTK has not already destroyed.
 */
#include "shell/gtk/native_window.hpp"

#include "shell/gtk/window_ops.hpp"

#include <optional>

namespace qm::gtk {
namespace {

// How far from the edge, in logical pixels, a press starts a resize rather than reaching the page.
constexpr int resize_border = 5;

// Corners are tested before sides, so a point in both bands is a corner: in an 800-pixel-wide
// widget, x=797 is right (797 >= 795) and y=2 is top, giving north-east.
std::optional<GdkWindowEdge> edge_at(GtkWidget* widget, double x, double y) {
    const int w = gtk_widget_get_allocated_width(widget);
    const int h = gtk_widget_get_allocated_height(widget);
    const bool left = x < resize_border, right = x >= w - resize_border;
    const bool top = y < resize_border, bottom = y >= h - resize_border;
    if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
    if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
    if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
    if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
    if (top) return GDK_WINDOW_EDGE_NORTH;
    if (bottom) return GDK_WINDOW_EDGE_SOUTH;
    if (left) return GDK_WINDOW_EDGE_WEST;
    if (right) return GDK_WINDOW_EDGE_EAST;
    return std::nullopt;
}

// Any edge not listed, east included, falls to the default.
const char* cursor_name(GdkWindowEdge edge) {
    switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    default: return "e-resize";
    }
}

// Only a single primary press counts, since double and triple clicks have other event types.
// Returning TRUE keeps the press from the page, and a maximized window passes every press on.
gboolean on_press(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<native_window*>(data);
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
    if (gtk_window_is_maximized(self->widget())) return FALSE;
    auto edge = edge_at(widget, event->x, event->y);
    if (!edge) return FALSE;
    gtk_window_begin_resize_drag(self->widget(), *edge, static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
    return TRUE;
}

// Away from the border FALSE leaves the motion, and the cursor, to the page.
gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<native_window*>(data);
    if (gtk_window_is_maximized(self->widget())) return FALSE;
    auto edge = edge_at(widget, event->x, event->y);
    if (!edge) return FALSE;
    // Claim the motion so the page does not put its own cursor back over the border.
    GdkWindow* window = gtk_widget_get_window(widget);
    gobject_ptr<GdkCursor> cursor(gdk_cursor_new_from_name(gdk_window_get_display(window), cursor_name(*edge)));
    gdk_window_set_cursor(window, cursor.get());
    return TRUE;
}

// A transparent window must clear its own background, or GTK paints the theme's opaque one.
gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer) {
    // The SOURCE operator replaces the pixels with full transparency instead of blending over
    // them. Save and restore keep that operator from reaching later drawing, and FALSE lets the
    // children draw on top.
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
}

} // namespace

native_window::native_window(const config::window_record& record, const shell::rgba_image& icon)
    : m_label(record.label), m_resizable(record.resizable) {
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(m_window, record.title.c_str());
    gtk_window_set_default_size(m_window, static_cast<gint>(record.width), static_cast<gint>(record.height));
    gtk_window_set_resizable(m_window, record.resizable);
    gtk_window_set_decorated(m_window, record.decorations);
    gtk_window_set_keep_above(m_window, record.always_on_top);
    set_kept_above(m_window, record.always_on_top);
    gtk_window_set_keep_below(m_window, record.always_on_bottom);
    gtk_window_set_skip_taskbar_hint(m_window, record.skip_taskbar);
    gtk_window_set_accept_focus(m_window, record.focusable);
    gtk_window_set_focus_on_map(m_window, record.focus);
    gtk_window_set_deletable(m_window, record.closable);
    // Explicit coordinates are used only when both are given, and centering wins over them.
    if (record.x && record.y && !record.center)
        gtk_window_move(m_window, static_cast<gint>(*record.x), static_cast<gint>(*record.y));
    if (record.center) gtk_window_set_position(m_window, GTK_WIN_POS_CENTER);

    GdkGeometry geometry{};
    int hints = 0;
    // A missing minimum is taken as 0.
    if (record.min_width || record.min_height) {
        geometry.min_width = static_cast<gint>(record.min_width.value_or(0));
        geometry.min_height = static_cast<gint>(record.min_height.value_or(0));
        hints |= GDK_HINT_MIN_SIZE;
    }
    // A missing maximum is taken as G_MAXSHORT, so a max_width of 1024 alone caps only the width.
    if (record.max_width || record.max_height) {
        geometry.max_width = static_cast<gint>(record.max_width.value_or(G_MAXSHORT));
        geometry.max_height = static_cast<gint>(record.max_height.value_or(G_MAXSHORT));
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints) gtk_window_set_geometry_hints(m_window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));

    if (record.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(m_window));
        // Without an RGBA visual, as with no compositor, the default visual stays and the window
        // is still painted clear by on_draw.
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(m_window), visual);
        gtk_widget_set_app_paintable(GTK_WIDGET(m_window), TRUE);
        g_signal_connect(m_window, "draw", G_CALLBACK(on_draw), nullptr);
    }

    // The buffer must hold exactly 4 bytes per pixel: a 32 by 32 icon needs 4096 bytes, and any
    // other size leaves the window without an icon.
    if (icon.width > 0 && icon.pixels.size() == static_cast<std::size_t>(icon.width * icon.height * 4)) {
        // The pixel bytes are constant data of the program, referenced in place.
        m_icon.reset(gdk_pixbuf_new_from_data(reinterpret_cast<const guchar*>(icon.pixels.data()), GDK_COLORSPACE_RGB,
                                              TRUE, 8, icon.width, icon.height, icon.width * 4, nullptr, nullptr));
        gtk_window_set_icon(m_window, m_icon.get());
    }
    // m_window is cleared before the callback runs, so the destructor does not destroy it again.
    // The callback is moved out first, so it runs at most once.
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* self = static_cast<native_window*>(data);
                         self->m_window = nullptr;
                         if (auto callback = std::move(self->m_on_destroyed)) callback();
                     }),
                     this);
    // TRUE stops GTK's default close. With no callback set, or a false answer, the window is
    // destroyed.
    g_signal_connect(m_window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         auto* self = static_cast<native_window*>(data);
                         return self->m_on_close_request && self->m_on_close_request() ? TRUE : FALSE;
                     }),
                     this);
    // Maximize and fullscreen come last, after every other setting and signal is in place.
    if (record.maximized) gtk_window_maximize(m_window);
    if (record.fullscreen) gtk_window_fullscreen(m_window);
}

native_window::~native_window() {
    // The caption drag goes first, while the window it was made with still exists.
    m_caption.reset();
    if (m_window) gtk_widget_destroy(GTK_WIDGET(m_window));
}

void native_window::watch_borders(GtkWidget* content) {
    // Decorated windows already get resize handles from the window manager, and fixed-size windows
    // need none.
    if (!m_resizable || gtk_window_get_decorated(m_window)) return;
    // Without these masks the content is never sent the motion and press events the handlers need.
    gtk_widget_add_events(content, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
    g_signal_connect(content, "button-press-event", G_CALLBACK(on_press), this);
    g_signal_connect(content, "motion-notify-event", G_CALLBACK(on_motion), this);
}

void native_window::watch_caption(WebKitWebView* view) {
    if (gtk_window_get_decorated(m_window)) return;
    m_caption = std::make_unique<caption_drag>(m_window, view);
}

void native_window::show() {
    // show_all maps the content as well, and present raises and focuses the window.
    gtk_widget_show_all(GTK_WIDGET(m_window));
    gtk_window_present(m_window);
}

} // namespace qm::gtk
