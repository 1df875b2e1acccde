#include "shell/gtk/editing_keys.hpp"

#include <gtk/gtk.h>

#include <string>

#include "embedded/scripts.hpp"
#include "shell/gtk/handles.hpp"

namespace qm::gtk {
namespace {

using user_script_ptr = ref_ptr<WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref>;

// The history's script lives in a world of its own, out of the page's reach, and the question is
// asked there; the step is an argument, never script text.
constexpr const char* history_world = "quillmarquee-editing";

const char* question_argument(history_step step) {
    return step == history_step::undo ? "undo" : "redo";
}

const char* editing_command(history_step step) {
    return step == history_step::undo ? WEBKIT_EDITING_COMMAND_UNDO : WEBKIT_EDITING_COMMAND_REDO;
}

gpointer as_data(history_step step) {
    return GINT_TO_POINTER(static_cast<int>(step));
}

history_step from_data(gpointer data) {
    return static_cast<history_step>(GPOINTER_TO_INT(data));
}

// A key press asks three things in turn: the history's script whether the step may run now (in edit
// mode, and for a redo only over the speaker's own undone steps), WebKit whether it can, and then
// WebKit to run it. Each answer comes back in the order asked, so presses are handled in order.
void on_tested(GObject* source, GAsyncResult* result, gpointer data) {
    auto* view = WEBKIT_WEB_VIEW(source);
    GError* raw_error = nullptr;
    const gboolean can = webkit_web_view_can_execute_editing_command_finish(view, result, &raw_error);
    gerror_ptr error(raw_error);
    if (can) webkit_web_view_execute_editing_command(view, editing_command(from_data(data)));
}

void on_answered(GObject* source, GAsyncResult* result, gpointer data) {
    auto* view = WEBKIT_WEB_VIEW(source);
    GError* raw_error = nullptr;
    gobject_ptr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(view, result, &raw_error));
    gerror_ptr error(raw_error);
    if (error || !value || !jsc_value_is_boolean(value.get()) || !jsc_value_to_boolean(value.get())) return;
    webkit_web_view_can_execute_editing_command(view, editing_command(from_data(data)), nullptr, on_tested, data);
}

gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
    const history_step step = history_step_for_key(event->keyval, static_cast<GdkModifierType>(event->state));
    if (step == history_step::none) return FALSE;
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "command", "s", question_argument(step));
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(widget), embedded::editing_question_js.data(),
                                                   static_cast<gssize>(embedded::editing_question_js.size()),
                                                   g_variant_dict_end(&arguments), history_world, nullptr, nullptr,
                                                   on_answered, as_data(step));
    // Taken here whatever the answer: the page has no use for these keys, and a key the page
    // leaves alone comes back to the view's handlers a second time.
    return TRUE;
}

} // namespace

history_step history_step_for_key(guint keyval, GdkModifierType state) {
    // The modifiers that make another key of it, named here rather than taken from GTK's default
    // mask, which depends on the display; Super shows as Mod4 on X11.
    constexpr guint held_modifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_MOD4_MASK |
                                     GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK;
    const guint modifiers = state & held_modifiers;
    const guint key = gdk_keyval_to_lower(keyval);
    if (modifiers == GDK_CONTROL_MASK) {
        if (key == GDK_KEY_z) return history_step::undo;
        if (key == GDK_KEY_y) return history_step::redo;
    }
    if (modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) && key == GDK_KEY_z) return history_step::redo;
    return history_step::none;
}

void watch_editing_keys(WebKitWebView* view) {
    // At the start of the document, so that its listeners run before any of the page's (see the script).
    const std::string source(embedded::editing_history_js);
    user_script_ptr script(webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, history_world,
                                                            nullptr, nullptr));
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script.get());
    // Connected to the view itself, so it goes with the view; before the view's own handler, which
    // would hand the key to the page.
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), nullptr);
}

} // namespace qm::gtk
