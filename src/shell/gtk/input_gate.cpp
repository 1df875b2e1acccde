#include "shell/gtk/input_gate.hpp"

#include <optional>
#include <string>
#include <utility>

#include "embedded/scripts.hpp"
#include "shell/gtk/editing_keys.hpp"
#include "shell/gtk/page_call.hpp"

namespace qm::gtk {
namespace {

using user_script_ptr = ref_ptr<WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref>;
using input::clock;

// The counts live in a world of their own, out of the page's reach; the numbers are arguments.
constexpr const char* input_world = "quillmarquee-input";
constexpr const char* reach_body = "return await globalThis.quillmarqueeInput.reach(keys, releases, frame, patience);";
constexpr const char* composing_body = "return globalThis.quillmarqueeInput.composing();";
constexpr const char* composition_end_body = "return await globalThis.quillmarqueeInput.compositionEnd();";

// How long the page may see nothing new before it answers with what it has seen, and how much
// longer its answer may take to come back before the gate stops waiting for it: a page busy with a
// key in a large script answers only after it (a few seconds on a loaded machine), and one that
// never answers has hung.
constexpr std::chrono::milliseconds patience{1000};
constexpr std::chrono::milliseconds answer_slack{9000};

// IBus and fcitx5 mark a key they give back to the window, untaken, with modifier bits that GDK
// keeps free for them.
constexpr guint redelivery_mask = GDK_MODIFIER_RESERVED_24_MASK | GDK_MODIFIER_RESERVED_25_MASK;

// The events whose order with the page matters; all others are never held.
std::optional<input::kind> kind_of(GdkEventType type) {
    switch (type) {
    case GDK_KEY_PRESS: return input::kind::key_press;
    case GDK_KEY_RELEASE: return input::kind::key_release;
    case GDK_BUTTON_PRESS: return input::kind::press;
    case GDK_2BUTTON_PRESS: return input::kind::double_press;
    case GDK_3BUTTON_PRESS: return input::kind::triple_press;
    case GDK_BUTTON_RELEASE: return input::kind::release;
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
    case GDK_FOCUS_CHANGE:
    case GDK_GRAB_BROKEN:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
    case GDK_TOUCHPAD_SWIPE:
    case GDK_TOUCHPAD_PINCH: return input::kind::other;
    default: return std::nullopt;
    }
}

bool is_key(const GdkEvent* event) {
    return event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE;
}

// A release after which the page may move its focus, as the view gets it: the primary button's (a
// click on ▶), or a key's that presses a button or moves the focus (Space, Enter, Tab) unless an
// input method gives it back, having taken it first (then the page sees its keyup all the same).
bool moves_focus(const GdkEvent* event) {
    if (event->type == GDK_BUTTON_RELEASE) return event->button.button == GDK_BUTTON_PRIMARY;
    if (event->type != GDK_KEY_RELEASE || (event->key.state & redelivery_mask) != 0) return false;
    switch (event->key.keyval) {
    case GDK_KEY_space:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return true;
    default: return false;
    }
}

std::uint64_t count_of(JSCValue* object, const char* name) {
    gobject_ptr<JSCValue> value(jsc_value_object_get_property(object, name));
    const double number = jsc_value_is_number(value.get()) ? jsc_value_to_double(value.get()) : 0;
    return number > 0 ? static_cast<std::uint64_t>(number) : 0;
}

bool flag_of(JSCValue* object, const char* name) {
    gobject_ptr<JSCValue> value(jsc_value_object_get_property(object, name));
    return jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
}

// The page's answer to a question, or nothing when it gave none.
std::optional<input::answer> answer_of(JSCValue* value) {
    if (!value || !jsc_value_is_object(value)) return std::nullopt;
    input::answer given;
    given.seen = {count_of(value, "keys"), count_of(value, "releases")};
    given.reached = flag_of(value, "reached");
    given.moved = flag_of(value, "moved");
    return given;
}

} // namespace

input_gate::input_gate(GtkWindow* window, WebKitWebView* view, display_events& display)
    : m_window(window), m_view(view), m_display(display), m_alive(std::make_shared<input_gate*>(this)) {
    const std::string source(embedded::input_arrival_js);
    user_script_ptr script(webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, input_world,
                                                            nullptr, nullptr));
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script.get());
    // The generic signal comes before the specific ones, whatever was connected first, so every
    // release the view gets is seen here.
    m_view_events = signal_connection(view, g_signal_connect(view, "event", G_CALLBACK(on_view_event), this));
    m_display.add(*this);
}

gboolean input_gate::on_view_event(GtkWidget*, GdkEvent* event, gpointer data) {
    if (moves_focus(event)) static_cast<input_gate*>(data)->m_ordering.released();
    return FALSE;
}

input_gate::~input_gate() {
    m_display.remove(*this);
    *m_alive = nullptr;
}

bool input_gate::take(GdkEvent* event) {
    GdkWindow* target = event->any.window;
    GdkWindow* own = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (!target || !own || gdk_window_get_toplevel(target) != own) return false;
    const std::optional<input::kind> kind = kind_of(event->type);
    if (!kind) return false;
    const std::uint64_t token = ++m_next_token;
    if (!m_ordering.arrive(classify(event, *kind), token, clock::now())) return false;
    m_held.emplace(token, event_ptr(gdk_event_copy(event)));
    return true;
}

input::event input_gate::classify(const GdkEvent* event, input::kind kind) const {
    input::event given;
    given.kind = kind;
    given.to_view = reaches_view(event);
    if (is_key(event)) {
        given.redelivered = (event->key.state & redelivery_mask) != 0;
        // The undo and redo keys go to the view's editing command instead (editing_keys.cpp).
        given.for_shell = history_step_for_key(event->key.keyval, static_cast<GdkModifierType>(event->key.state)) !=
                          history_step::none;
    } else if (kind != input::kind::other) {
        given.button = event->button.button;
    }
    return given;
}

// Where GTK will dispatch the event: to the view, unless another widget holds a grab, and keys only
// while the view has the window's focus.
bool input_gate::reaches_view(const GdkEvent* event) const {
    GtkWidget* view = GTK_WIDGET(m_view);
    GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(m_window));
    if (grab && grab != view && !gtk_widget_is_ancestor(view, grab)) return false;
    if (is_key(event)) return gtk_window_get_focus(m_window) == view;
    GtkWidget* target = gtk_get_event_widget(const_cast<GdkEvent*>(event));
    return target && (target == view || gtk_widget_is_ancestor(target, view));
}

void input_gate::hand_on(std::uint64_t token) {
    auto held = m_held.find(token);
    if (held == m_held.end()) return;
    event_ptr event = std::move(held->second);
    m_held.erase(held);
    gtk_main_do_event(event.get());
}

void input_gate::discard(std::uint64_t token) {
    m_held.erase(token);
}

void input_gate::ask(const input::question& asked) {
    const unsigned id = asked.id;
    m_unanswered.start(patience + answer_slack, [this, id] { m_ordering.answered(id, std::nullopt, clock::now()); });
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "keys", "d", static_cast<double>(asked.wanted.keys));
    g_variant_dict_insert(&arguments, "releases", "d", static_cast<double>(asked.wanted.releases));
    // WebKit converts numbers and strings to script values, but refuses a boolean argument.
    g_variant_dict_insert(&arguments, "frame", "i", asked.frame ? 1 : 0);
    g_variant_dict_insert(&arguments, "patience", "d", static_cast<double>(patience.count()));
    call_in_world(reach_body, g_variant_dict_end(&arguments), [this, id](JSCValue* value) {
        const auto& pending = m_ordering.pending();
        if (!pending || pending->id != id) return;
        m_unanswered.cancel();
        m_ordering.answered(id, answer_of(value), clock::now());
    });
}

void input_gate::settled() {
    m_close_deadline.cancel();
    if (std::function<void()> done = std::exchange(m_on_settled, nullptr)) done();
}

void input_gate::after_keys_arrived(std::chrono::steady_clock::time_point deadline, std::function<void()> done) {
    if (std::function<void()> earlier = std::exchange(m_on_settled, nullptr))
        done = [earlier = std::move(earlier), done = std::move(done)] {
            earlier();
            done();
        };
    m_on_settled = std::move(done);
    m_close_deadline.start_at(deadline, [this] {
        m_ordering.flush();
        m_unanswered.cancel();
        settled();
    });
    m_ordering.settle(clock::now());
}

void input_gate::end_composition(std::chrono::steady_clock::time_point deadline, std::function<void()> done) {
    // Whichever comes first goes on: the page seeing the composition end, or the deadline.
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    auto finish = [once] {
        if (auto call = std::exchange(*once, nullptr)) call();
    };
    m_composition_end.start_at(deadline, finish);
    call_in_world(composing_body, nullptr, [this, finish](JSCValue* composing) {
        if (!composing || !jsc_value_is_boolean(composing) || !jsc_value_to_boolean(composing)) return finish();
        // As a press on the view does: the input method drops what is not chosen yet and the page
        // takes its text out of the document. It must still hold the focus to be heard.
        if (WebKitInputMethodContext* method = webkit_web_view_get_input_method_context(m_view))
            webkit_input_method_context_reset(method);
        call_in_world(composition_end_body, nullptr, [finish](JSCValue*) { finish(); });
    });
}

void input_gate::call_in_world(const char* body, GVariant* arguments, std::function<void(JSCValue*)> answered) {
    call_in_page(m_view, body, arguments, input_world, m_alive, std::move(answered));
}

void input_gate::restart() {
    m_unanswered.cancel();
    m_ordering.restart(clock::now());
}

} // namespace qm::gtk
