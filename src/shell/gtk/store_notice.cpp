#include "shell/gtk/store_notice.hpp"

#include "shell/gtk/handles.hpp"

namespace qm::gtk {

void make_text_selectable(GtkMessageDialog* dialog) {
    GtkWidget* area = gtk_message_dialog_get_message_area(dialog);
    handle<GList, g_list_free> children(gtk_container_get_children(GTK_CONTAINER(area)));
    for (GList* child = children.get(); child; child = child->next)
        if (GTK_IS_LABEL(child->data)) gtk_label_set_selectable(GTK_LABEL(child->data), TRUE);
}

void show_store_notice(GtkWindow* parent, const std::vector<std::string>& paragraphs) {
    std::string text;
    for (const std::string& paragraph : paragraphs) text += (text.empty() ? "" : "\n\n") + paragraph;
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", text.c_str());
    // The button speaks the page's language whatever the system locale is.
    gtk_dialog_add_button(GTK_DIALOG(dialog), "确定", GTK_RESPONSE_OK);
    gtk_window_set_title(GTK_WINDOW(dialog), store_notice_title);
    // The main window starts above all others; the dialog must not open beneath it.
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    make_text_selectable(GTK_MESSAGE_DIALOG(dialog));
    // Enter answers the dialog, as it would without selectable text taking the focus.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK));
    g_signal_connect(dialog, "response",
                     G_CALLBACK(+[](GtkDialog* d, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(d)); }), nullptr);
    gtk_widget_show(dialog);
}

} // namespace qm::gtk
