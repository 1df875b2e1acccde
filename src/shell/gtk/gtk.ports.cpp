/*
 * Implements the shell's dialog and window ports on GTK, finding each target window by its label
 * through the lookup callback given at construction. The dialog methods return as soon as the
 * dialog is shown; the answer comes later through `done`, which the response handler or the
 * closure's destroy notify calls once. set_always_on_top stores a flag on the window, and query
 * reads that flag back, since GTK offers no getter for it. Every size and position query result is
 * multiplied by the window's scale factor.
 */
#include "shell/gtk/gtk.ports.hpp"

#include <memory>
#include <string>

#include "shell/gtk/gtk.handles.hpp"
#include "shell/services/file_pattern.hpp"

namespace qm::shell::gtk {
namespace {

// The error given by every operation and query whose label finds no window.
const std::string window_not_found = "window not found";

// A window not yet realized has no GdkWindow, so its state is empty and the minimized and
// fullscreen queries read false.
GdkWindowState state_of(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
}

// Outer size comes from the frame extents, which include the decorations, and an unrealized window
// reads 0×0; inner size is the window's own size. Both are scaled: 800×600 at scale 2 gives
// 1600×1200.
nlohmann::json size_of(GtkWindow* window, bool outer) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    int width = 0, height = 0;
    if (outer) {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
        GdkRectangle frame{};
        if (gdk) gdk_window_get_frame_extents(gdk, &frame);
        width = frame.width;
        height = frame.height;
    } else {
        gtk_window_get_size(window, &width, &height);
    }
    return {{"width", width * scale}, {"height", height * scale}};
}

// The position is scaled like the sizes, so (100, 50) at scale 2 reads (200, 100).
nlohmann::json position_of(GtkWindow* window) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    int x = 0, y = 0;
    gtk_window_get_position(window, &x, &y);
    return {{"x", x * scale}, {"y", y * scale}};
}

} // namespace

// Stored as 1 or 0 in the window's object data; a window never set has no data, which kept_above
// reads as 0, so false.
void set_kept_above(GtkWindow* window, bool above) {
    g_object_set_data(G_OBJECT(window), "qm-kept-above", GINT_TO_POINTER(above ? 1 : 0));
}

bool kept_above(GtkWindow* window) {
    return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), "qm-kept-above")) != 0;
}

// The filter is returned floating, so the chooser that adds it takes ownership and the caller
// keeps no reference.
GtkFileFilter* make_file_filter(const services::file_filter& filter) {
    GtkFileFilter* made = gtk_file_filter_new();
    gtk_file_filter_set_name(made, filter.name.c_str());
    // GTK compares patterns case-sensitively; the pattern itself folds the extension's case.
    for (const std::string& extension : filter.extensions)
        gtk_file_filter_add_pattern(made, services::extension_pattern(extension).c_str());
    return made;
}

void gtk_dialogs::open_file(services::open_dialog_request request,
                            std::function<void(std::optional<std::filesystem::path>)> done) {
    // A label that finds no window gives a null parent, and the dialog then opens tied to no
    // window.
    GtkWindow* parent = m_lookup(request.window_label);
    GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title ? request.title->c_str() : nullptr, parent,
                                                    GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    for (const services::file_filter& f : request.filters)
        gtk_file_chooser_add_filter(chooser, make_file_filter(f));  // the chooser takes the floating reference
    // An existing directory opens that folder. Anything else, including a path that does not exist
    // or cannot be checked (the error code is ignored), is preselected as a file name.
    if (request.default_path) {
        std::error_code ec;
        if (std::filesystem::is_directory(*request.default_path, ec))
            gtk_file_chooser_set_current_folder(chooser, request.default_path->c_str());
        else
            gtk_file_chooser_set_filename(chooser, request.default_path->c_str());
    }
    // Modal to its window, so the page takes no input while it is open; the answer comes later.
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // Held on the heap by the signal closure and freed by the destroy notify below, which runs
    // when the dialog is destroyed.
    auto* callback = new std::function<void(std::optional<std::filesystem::path>)>(std::move(done));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
            auto& finish = *static_cast<std::function<void(std::optional<std::filesystem::path>)>*>(data);
            std::optional<std::filesystem::path> chosen;
            if (response == GTK_RESPONSE_ACCEPT) {
                gchar_ptr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d)));
                if (file) chosen = std::filesystem::path(file.get());
            }
            // Taken out first: destroying the dialog runs the destroy notify below.
            auto answer = std::exchange(finish, nullptr);
            // Destruction frees the closure and runs its destroy notify, which finds `finish`
            // already empty and so does not answer a second time.
            gtk_widget_destroy(GTK_WIDGET(d));
            // Called only after the dialog is gone, so `done` may open another dialog or destroy
            // the parent window.
            if (answer) answer(std::move(chosen));
        }),
        callback,
        [](gpointer data, GClosure*) {
            // A dialog destroyed without an answer (its window closed) counts as cancelled.
            auto* finish = static_cast<std::function<void(std::optional<std::filesystem::path>)>*>(data);
            // Reached with a callback still set only when no response came first.
            if (*finish) (*finish)(std::nullopt);
            delete finish;
        },
        GConnectFlags{});
    gtk_widget_show(dialog);
}

// `done` is always called from the destroy notify, whether the OK response destroyed the dialog or
// the dialog went with its parent. The message goes through "%s", so a percent sign in it is shown
// as it is.
void gtk_dialogs::show_message(std::string window_label, std::string title, std::string message,
                               std::function<void()> done) {
    GtkWindow* parent = m_lookup(window_label);
    GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", message.c_str());
    // An empty title leaves the dialog's default title.
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    auto* callback = new std::function<void()>(std::move(done));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(d)); }),
        callback,
        [](gpointer data, GClosure*) {
            auto* finish = static_cast<std::function<void()>*>(data);
            if (*finish) (*finish)();
            delete finish;
        },
        GConnectFlags{});
    gtk_widget_show(dialog);
}

result<void> gtk_windows::set_always_on_top(std::string_view label, bool on_top) {
    GtkWindow* window = m_lookup(label);
    if (!window) return error{window_not_found};
    gtk_window_set_keep_above(window, on_top);
    // Recorded as well, because is_always_on_top answers from this flag and not from the window
    // manager.
    set_kept_above(window, on_top);
    return {};
}

result<void> gtk_windows::toggle_maximize(std::string_view label) {
    GtkWindow* window = m_lookup(label);
    if (!window) return error{window_not_found};
    // A window that cannot be resized is left as it is and still reports success.
    if (!gtk_window_get_resizable(window)) return {};
    if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
    else gtk_window_maximize(window);
    return {};
}

// Returns nothing for a query name it does not know. A known name whose window is missing gives
// the not-found error, because truth checks the window before it calls the getter.
std::optional<result<nlohmann::json>> gtk_windows::query(std::string_view label, std::string_view query) {
    using answer = std::optional<result<nlohmann::json>>;
    GtkWindow* window = m_lookup(label);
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
    // Always true, but still an error when the window is missing.
    if (query == "is_minimizable") return truth([] { return true; });
    if (query == "is_closable") return truth([&] { return gtk_window_get_deletable(window) != FALSE; });
    if (query == "is_visible") return truth([&] { return gtk_widget_get_visible(GTK_WIDGET(window)) != FALSE; });
    if (query == "is_enabled") return truth([&] { return gtk_widget_get_sensitive(GTK_WIDGET(window)) != FALSE; });
    // A window with no title reads as an empty string.
    if (query == "title") return truth([&] { return std::string(gtk_window_get_title(window) ? gtk_window_get_title(window) : ""); });
    if (query == "scale_factor") return truth([&] { return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window))); });
    if (query == "inner_size") return truth([&] { return size_of(window, false); });
    if (query == "outer_size") return truth([&] { return size_of(window, true); });
    // Both names give the same position, as GTK reports it.
    if (query == "inner_position" || query == "outer_position") return truth([&] { return position_of(window); });
    return std::nullopt;
}

} // namespace qm::shell::gtk
