/*
 * Runs window commands and state queries for the shell's top-level windows, each naming its window
 * by label. Every method first resolves the label through the injected lookup and fails with
 * "window not found" when it yields null. The keep-above request is recorded on the window object,
 * so the is_always_on_top query reads it back from there. Sizes and positions are reported
 * multiplied by the widget's scale factor.
 */
#include "shell/gtk/window_ops.hpp"

#include <string>

namespace qm::gtk {
namespace {

const std::string window_not_found = "window not found";

GdkWindowState state_of(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    // A widget with no GdkWindow yet reports an empty state, so the minimized and fullscreen
    // queries read false for it.
    return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
}

nlohmann::json size_of(GtkWindow* window, bool outer) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    int width = 0, height = 0;
    if (outer) {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
        GdkRectangle frame{};
        // Without a GdkWindow the frame stays zeroed and the outer size comes out as 0 by 0.
        if (gdk) gdk_window_get_frame_extents(gdk, &frame);
        width = frame.width;
        height = frame.height;
    } else {
        gtk_window_get_size(window, &width, &height);
    }
    // For example, an 800 by 600 window at scale factor 2 reports 1600 by 1200.
    return {{"width", width * scale}, {"height", height * scale}};
}

nlohmann::json position_of(GtkWindow* window) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    return {{"x", x * scale}, {"y", y * scale}};
}

} // namespace

void set_kept_above(GtkWindow* window, bool above) {
    // Stored as a pointer-sized 1 or 0; a window never set reads back null, which counts as false.
    g_object_set_data(G_OBJECT(window), "qm-kept-above", GINT_TO_POINTER(above ? 1 : 0));
}

bool kept_above(GtkWindow* window) {
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), "qm-kept-above")) != 0;
}

result<void> window_ops::set_always_on_top(std::string_view label, bool on_top) {
    GtkWindow* window = m_lookup(label);
    if (!window) return error{window_not_found};
    gtk_window_set_keep_above(window, on_top);
    // The flag records the request whether or not the window manager honours it.
    set_kept_above(window, on_top);
    return {};
}

result<void> window_ops::toggle_maximize(std::string_view label) {
    GtkWindow* window = m_lookup(label);
    if (!window) return error{window_not_found};
    // A window that is not resizable is left as it is, and the call still succeeds.
    if (!gtk_window_get_resizable(window)) return {};
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    else gtk_window_maximize(window);
    return {};
}

std::optional<result<nlohmann::json>> window_ops::query(std::string_view label, std::string_view query) {
    using answer = std::optional<result<nlohmann::json>>;
    GtkWindow* window = m_lookup(label);
    // The window is checked only once a query name has matched. An unknown name therefore returns
    // nothing even for a missing window, while a known name on a missing window returns the error.
    auto truth = [&](auto get) -> answer {
        if (!window) return result<nlohmann::json>(error{window_not_found});
        return result<nlohmann::json>(nlohmann::json(get()));
    };
    if (query == "is_always_on_top") return truth([&] { return kept_above(window); });
    if (query == "is_maximized") return truth([&] { return gtk_window_is_maximized(window) != FALSE; });
    if (query == "is_minimized") return truth([&] { return (state_of(window) & GDK_WINDOW_STATE_ICONIFIED) != 0; });
    if (query == "is_fullscreen") return truth([&] { return (state_of(window) & GDK_WINDOW_STATE_FULLSCREEN) != 0; });
    if (query == "is_focused") return truth([&] { return gtk_window_is_active(window) != FALSE; });
    if (query == "is_decorated") return truth([&] { return gtk_window_get_decorated(window) != FALSE; });
    if (query == "is_resizable" || query == "is_maximizable")
        return truth([&] { return gtk_window_get_resizable(window) != FALSE; });
    // Reported true for any window that is found, without asking GTK.
    if (query == "is_minimizable") return truth([] { return true; });
    if (query == "is_closable") return truth([&] { return gtk_window_get_deletable(window) != FALSE; });
    if (query == "is_visible") return truth([&] { return gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE; });
    if (query == "is_enabled") return truth([&] { return gtk_widget_get_sensitive(GTK_WIDGET(window)) != FALSE; });
    if (query == "title")
        return truth([&] { return std::string(gtk_window_get_title(window) ? gtk_window_get_title(window) : ""); });
    if (query == "scale_factor")
        return truth([&] { return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window))); });
    if (query == "inner_size") return truth([&] { return size_of(window, false); });
    if (query == "outer_size") return truth([&] { return size_of(window, true); });
    // Both names return the same gtk_window_get_position result.
    if (query == "inner_position" || query == "outer_position") return truth([&] { return position_of(window); });
    // Nothing, rather than an error, marks a query name that this class does not handle.
    return std::nullopt;
}

} // namespace qm::gtk
