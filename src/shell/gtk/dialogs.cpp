/*
 * Shows native GTK dialogs for the dialog port: a chooser that opens one local file, and an
 * information box. Neither call waits for the user. Each finds its parent through the window
 * lookup and stores its callback on the heap as the data of the dialog's response handler. The
 * handler's destroy notify runs when the dialog is destroyed, so the callback runs once, whether
 * the user answers or the dialog goes with its window.
 */
#include "shell/gtk/dialogs.hpp"

#include <memory>
#include <string>

#include "shell/gtk/handles.hpp"
#include "shell/services/file_pattern.hpp"

namespace qm::gtk {

GtkFileFilter* make_file_filter(const services::file_filter& filter) {
    GtkFileFilter* made = gtk_file_filter_new();
    gtk_file_filter_set_name(made, filter.name.c_str());
    // GTK compares patterns case-sensitively; the pattern itself folds the extension's case.
    for (const std::string& extension : filter.extensions)
        gtk_file_filter_add_pattern(made, services::extension_pattern(extension).c_str());
    return made;
}

void dialogs::open_file(services::open_dialog_request request,
                        std::function<void(std::optional<std::filesystem::path>)> done) {
    GtkWindow* parent = m_lookup(request.window_label);
    GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title ? request.title->c_str() : nullptr, parent,
                                                    GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, FALSE);
    // Only local files are offered, since the answer is read with gtk_file_chooser_get_filename,
    // which has no path to give for any other.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    for (const services::file_filter& f : request.filters)
        gtk_file_chooser_add_filter(chooser, make_file_filter(f)); // the chooser takes the floating reference
    // A folder opens the chooser inside it. Anything else is handed over as a file name to select,
    // including a path that does not exist or cannot be checked, whose error stays in ec instead
    // of being thrown.
    if (request.default_path) {
        std::error_code ec;
        if (std::filesystem::is_directory(*request.default_path, ec))
            gtk_file_chooser_set_current_folder(chooser, request.default_path->c_str());
        else gtk_file_chooser_set_filename(chooser, request.default_path->c_str());
    }
    // Modal to its window, so the page takes no input while it is open; the answer comes later.
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // From here the handler's closure owns this; the destroy notify deletes it.
    auto* callback = new std::function<void(std::optional<std::filesystem::path>)>(std::move(done));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
            auto& finish = *static_cast<std::function<void(std::optional<std::filesystem::path>)>*>(data);
            std::optional<std::filesystem::path> chosen;
            if (response == GTK_RESPONSE_ACCEPT) {
                gchar_ptr file(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d)));
                // With no file name the answer stays empty, the same as a cancel.
                if (file) chosen = std::filesystem::path(file.get());
            }
            // Taken out first: destroying the dialog runs the destroy notify below.
            auto answer = std::exchange(finish, nullptr);
            gtk_widget_destroy(GTK_WIDGET(d));
            // Called after the destroy, so the answer never meets a dialog still on screen.
            if (answer) answer(std::move(chosen));
        }),
        callback,
        [](gpointer data, GClosure*) {
            // A dialog destroyed without an answer (its window closed) counts as cancelled.
            auto* finish = static_cast<std::function<void(std::optional<std::filesystem::path>)>*>(data);
            if (*finish) (*finish)(std::nullopt);
            delete finish;
        },
        GConnectFlags{});
    gtk_widget_show(dialog);
}

void dialogs::show_message(std::string window_label, std::string title, std::string message,
                           std::function<void()> done) {
    GtkWindow* parent = m_lookup(window_label);
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", message.c_str());
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // The callback runs from the destroy notify, so it runs once the dialog is gone, whether by
    // its OK button, by its own closing, or by its parent's destruction (DESTROY_WITH_PARENT).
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

} // namespace qm::gtk
