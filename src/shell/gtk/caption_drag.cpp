#include "shell/gtk/caption_drag.hpp"

#include "embedded/scripts.hpp"
#include "shell/gtk/page_call.hpp"

namespace qm::gtk {
namespace {

// Security: the question is asked in a script world of its own, which the page's scripts cannot
// reach, so the page cannot replace the DOM functions it calls; the coordinates are arguments,
// never script text. All the page decides is its own markup: it can make any of its elements a
// caption, so that the user's own press and move there moves the window. It cannot start a move
// itself, nor choose where the window goes, and nothing here answers the drag request that the
// drag-region script sends, which the access table refuses.
constexpr const char* hit_test_world = "quillmarquee-caption";

} // namespace

caption_drag::caption_drag(GtkWindow* window, WebKitWebView* view)
    : m_window(retain(window)), m_view(retain(view)), m_alive(std::make_shared<caption_drag*>(this)) {
    GtkWidget* widget = GTK_WIDGET(view);
    gtk_widget_add_events(widget, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    m_press_signal =
        signal_connection(widget, g_signal_connect(widget, "button-press-event", G_CALLBACK(on_press), this));
    m_release_signal =
        signal_connection(widget, g_signal_connect(widget, "button-release-event", G_CALLBACK(on_release), this));
    m_motion_signal =
        signal_connection(widget, g_signal_connect(widget, "motion-notify-event", G_CALLBACK(on_motion), this));
}

caption_drag::~caption_drag() {
    *m_alive = nullptr;
    forget_press();
}

void caption_drag::forget_press() {
    if (m_question) g_cancellable_cancel(m_question.get());
    m_question.reset();
    m_held = false;
    m_on_caption = false;
}

gboolean caption_drag::on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<caption_drag*>(data);
    // Every press ends the one followed before. The second press of a double click is followed
    // until its double-click event arrives, which ends it too: a double click only maximises.
    self->forget_press();
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
    self->m_press += 1;
    self->m_held = true;
    self->m_button = event->button;
    self->m_x = self->m_last_x = event->x;
    self->m_y = self->m_last_y = event->y;
    self->m_x_root = event->x_root;
    self->m_y_root = event->y_root;
    self->m_last_time = event->time;

    // The page answers later; the press goes on to the page meanwhile, whatever the answer.
    self->m_question = adopt(g_cancellable_new());
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "x", "d", event->x);
    g_variant_dict_insert(&arguments, "y", "d", event->y);
    // A cancelled question belongs to a press that is over; its answer finds no press to follow.
    call_in_page(
        self->m_view.get(), embedded::caption_hit_test_js.data(), g_variant_dict_end(&arguments), hit_test_world,
        self->m_alive,
        [self, press = self->m_press](JSCValue* value) {
            self->answer(press, value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value));
        },
        self->m_question.get());
    return FALSE;
}

gboolean caption_drag::on_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<caption_drag*>(data);
    if (event->button == self->m_button) self->forget_press();
    return FALSE;
}

gboolean caption_drag::on_motion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    auto* self = static_cast<caption_drag*>(data);
    self->m_last_x = event->x;
    self->m_last_y = event->y;
    self->m_last_time = event->time;
    if (self->m_held && self->m_on_caption) self->move_if_dragged();
    return FALSE;
}

void caption_drag::answer(unsigned press, bool on_caption) {
    if (press != m_press || !m_held) return;
    m_question.reset();
    if (!on_caption) {
        forget_press();
        return;
    }
    m_on_caption = true;
    // The pointer may have moved far enough while the page was answering.
    move_if_dragged();
}

void caption_drag::move_if_dragged() {
    GtkWidget* view = GTK_WIDGET(m_view.get());
    if (!gtk_widget_get_realized(GTK_WIDGET(m_window.get()))) return forget_press();
    if (!gtk_drag_check_threshold(view, static_cast<gint>(m_x), static_cast<gint>(m_y), static_cast<gint>(m_last_x),
                                  static_cast<gint>(m_last_y)))
        return;
    // From the press point, so the window keeps its place under the pointer as the move begins.
    gtk_window_begin_move_drag(m_window.get(), static_cast<gint>(m_button), static_cast<gint>(m_x_root),
                               static_cast<gint>(m_y_root), m_last_time);
    forget_press();
}

} // namespace qm::gtk
