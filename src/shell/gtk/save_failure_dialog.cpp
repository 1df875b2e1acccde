#include "shell/gtk/save_failure_dialog.hpp"

#include "shell/gtk/store_notice.hpp"

namespace qm::gtk {
namespace {

constexpr const char* heading = "最后的更改未能保存";
// Retrying helps once the cause is mended; only the user knows when that is.
const char* advice_for(store::unsaved_cause cause) {
    switch (cause) {
    case store::unsaved_cause::no_room:
        return "释放磁盘空间后，选择“重试”即可保存；选择“不保存退出”，这些更改将会丢失。";
    case store::unsaved_cause::read_only:
        return "恢复写入权限后，选择“重试”即可保存；选择“不保存退出”，这些更改将会丢失。";
    case store::unsaved_cause::other: break;
    }
    return "可以选择“重试”再试一次；选择“不保存退出”，这些更改将会丢失。";
}
// With access keys, as the other answers of the desktop have them: Alt+R and Alt+Q.
constexpr const char* retry_label = "重试(_R)";
constexpr const char* quit_label = "不保存退出(_Q)";

} // namespace

save_failure_dialog::save_failure_dialog(const std::string& reason, store::unsaved_cause cause) {
    // The window is gone by now: the dialog stands alone, in the middle of the screen and above
    // other windows, as the window was.
    m_dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s", heading);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(m_dialog), "%s\n\n%s", reason.c_str(),
                                             advice_for(cause));
    // The buttons speak the page's language whatever the system locale is.
    gtk_dialog_add_button(GTK_DIALOG(m_dialog), quit_label, GTK_RESPONSE_REJECT);
    gtk_dialog_add_button(GTK_DIALOG(m_dialog), retry_label, GTK_RESPONSE_ACCEPT);
    gtk_window_set_title(GTK_WINDOW(m_dialog), store_notice_title);
    gtk_window_set_position(GTK_WINDOW(m_dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(m_dialog), TRUE);
    // The reason names a folder the user may want to open or copy.
    make_text_selectable(GTK_MESSAGE_DIALOG(m_dialog));
    // Enter tries again: the answer that loses nothing.
    gtk_dialog_set_default_response(GTK_DIALOG(m_dialog), GTK_RESPONSE_ACCEPT);
    gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(m_dialog), GTK_RESPONSE_ACCEPT));
}

save_failure_dialog::~save_failure_dialog() {
    gtk_widget_destroy(m_dialog);
}

save_failure_dialog::answer save_failure_dialog::run() {
    const gint response = gtk_dialog_run(GTK_DIALOG(m_dialog));
    gtk_widget_hide(m_dialog);
    return response == GTK_RESPONSE_REJECT ? answer::quit : answer::try_again;
}

void save_failure_dialog::dismiss() {
    gtk_dialog_response(GTK_DIALOG(m_dialog), GTK_RESPONSE_REJECT);
}

} // namespace qm::gtk
