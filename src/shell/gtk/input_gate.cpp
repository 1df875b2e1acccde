#include "shell/gtk/input_gate.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "embedded/scripts.hpp"
#include "shell/gtk/page_call.hpp"

namespace qm::gtk {
namespace {

using user_script_ptr = ref_ptr<WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref>;

// The count lives in a world of its own, out of the page's reach; the numbers are arguments.
constexpr const char* input_world = "quillmarquee-input";
constexpr const char* reach_body = "return await globalThis.quillmarqueeInput.reach(keys, releases, frame, patience);";
constexpr const char* composing_body = "return globalThis.quillmarqueeInput.composing();";
constexpr const char* composition_end_body = "return await globalThis.quillmarqueeInput.compositionEnd();";

// How long the page may take no key (or, for a release, not answer it) before the gate stops waiting
// for it, how much longer its answer may take to come back, and how long the gate waits for a page
// that takes keys but slowly: typing into a large script takes WebKit a while a key.
constexpr std::chrono::milliseconds patience{1000};
constexpr std::chrono::milliseconds answer_slack{1000};
constexpr std::chrono::seconds wait_cap{10};

bool is_press(const GdkEvent* event) {
    const GdkEventType type = event->type;
    return (type == GDK_BUTTON_PRESS || type == GDK_2BUTTON_PRESS || type == GDK_3BUTTON_PRESS) &&
           event->button.button <= 3;
}

bool is_release(const GdkEvent* event) {
    return event->type == GDK_BUTTON_RELEASE && event->button.button <= 3;
}

// What is held while the page catches up: everything whose order with a press or a key matters.
bool is_held_kind(const GdkEvent* event) {
    switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL: return true;
    default: return false;
    }
}

} // namespace

input_gate::input_gate(WebKitWebView* view) : m_view(view), m_alive(std::make_shared<input_gate*>(this)) {
    const std::string source(embedded::input_arrival_js);
    user_script_ptr script(webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, input_world,
                                                            nullptr, nullptr));
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script.get());
    // The generic signal comes before the specific ones, so whatever is held is held from all of
    // the view's handlers; keys are counted among the specific ones, after those that take a key
    // for the shell (undo, redo) and never hand it to the page.
    m_event_signal = signal_connection(view, g_signal_connect(view, "event", G_CALLBACK(on_event), this));
    m_key_signal = signal_connection(view, g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press), this));
}

input_gate::~input_gate() {
    *m_alive = nullptr;
    if (m_limit_source) g_source_remove(m_limit_source);
    if (m_composition_limit) g_source_remove(m_composition_limit);
}

gboolean input_gate::on_event(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<input_gate*>(data);
    if (!self->m_replaying && is_held_kind(event)) {
        if (!self->m_held.empty() || self->m_asking || self->must_wait(event)) {
            self->m_held.emplace_back(gdk_event_copy(event));
            self->hand_on_held();
            return TRUE;
        }
    }
    if (is_release(event)) ++self->m_handed_on.releases;
    return FALSE;
}

gboolean input_gate::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<input_gate*>(data);
    const key_identity key{event->time, event->hardware_keycode, event->state, event->keyval};
    const auto& recent = self->m_recent;
    if (std::find(recent.begin(), recent.end(), key) != recent.end()) return FALSE;
    self->m_recent[self->m_next_recent++ % recent.size()] = key;
    ++self->m_handed_on.keys;
    return FALSE;
}

bool input_gate::must_wait(const GdkEvent* event) const {
    if (is_press(event)) return m_handed_on.keys > m_arrived.keys;
    if (event->type == GDK_KEY_PRESS) return m_handed_on.releases > m_arrived.releases;
    return false;
}

// Hands on the held input in its order, stopping at the first that must wait for the page.
void input_gate::hand_on_held() {
    while (!m_asking && !m_held.empty()) {
        const GdkEvent* next = m_held.front().get();
        if (must_wait(next)) {
            const bool key = next->type == GDK_KEY_PRESS;
            const arrival wanted{key ? 0 : m_handed_on.keys, key ? m_handed_on.releases : 0};
            ask(wanted, key, std::chrono::steady_clock::now() + wait_cap, [] {});
            return;
        }
        event_ptr event = std::move(m_held.front());
        m_held.pop_front();
        replay(std::move(event));
    }
}

void input_gate::replay(event_ptr event) {
    m_replaying = true;
    gtk_widget_event(GTK_WIDGET(m_view), event.get());
    m_replaying = false;
}

void input_gate::ask(arrival wanted, bool after_frame, std::chrono::steady_clock::time_point deadline,
                     std::function<void()> done) {
    m_asking = true;
    m_on_answer = std::move(done);
    m_give_up_at = deadline;
    m_keys_seen = m_arrived.keys;
    ask_again(wanted, after_frame);
}

// One question to the page: it answers once the input has arrived, or after its patience with the
// keys it has seen by then. A page that takes keys slowly (a large script on a busy machine) is
// waited for while it takes them; one that takes none for a while, or never answers, is not.
void input_gate::ask_again(arrival wanted, bool after_frame) {
    const unsigned question = ++m_question;
    auto finish = [wanted, question](input_gate& gate) {
        if (question != gate.m_question || !gate.m_asking) return;
        gate.m_asking = false;
        if (gate.m_limit_source) g_source_remove(std::exchange(gate.m_limit_source, 0));
        // Arrived or given up on, the same count is never waited for twice.
        gate.m_arrived.keys = std::max(gate.m_arrived.keys, wanted.keys);
        gate.m_arrived.releases = std::max(gate.m_arrived.releases, wanted.releases);
        std::function<void()> done = std::move(gate.m_on_answer);
        gate.hand_on_held();
        if (done) done();
    };
    using finisher = decltype(finish);
    struct on_limit {
        std::weak_ptr<input_gate*> gate;
        finisher give_up;
    };
    const auto until_deadline =
        std::chrono::ceil<std::chrono::milliseconds>(m_give_up_at - std::chrono::steady_clock::now());
    const auto limit = std::clamp(until_deadline, std::chrono::milliseconds{0}, patience + answer_slack);
    m_limit_source = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(limit.count()),
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<on_limit*>(data);
            if (auto gate = pending->gate.lock(); gate && *gate) {
                (*gate)->m_limit_source = 0;
                pending->give_up(**gate);
            }
            return G_SOURCE_REMOVE;
        },
        new on_limit{m_alive, finish}, [](gpointer data) { delete static_cast<on_limit*>(data); });

    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert(&arguments, "keys", "d", static_cast<double>(wanted.keys));
    g_variant_dict_insert(&arguments, "releases", "d", static_cast<double>(wanted.releases));
    // WebKit converts numbers and strings to script values, but refuses a boolean argument.
    g_variant_dict_insert(&arguments, "frame", "i", after_frame ? 1 : 0);
    g_variant_dict_insert(&arguments, "patience", "d", static_cast<double>(patience.count()));
    call_in_world(reach_body, g_variant_dict_end(&arguments),
                  [finish, wanted, after_frame, question](input_gate& gate, JSCValue* answer) {
                      if (question != gate.m_question || !gate.m_asking) return;
                      // A negative answer: all has arrived. Otherwise the keys seen so far.
                      const double seen = answer && jsc_value_is_number(answer) ? jsc_value_to_double(answer) : -2;
                      const bool progressed = seen > static_cast<double>(gate.m_keys_seen);
                      if (seen >= 0 && progressed && std::chrono::steady_clock::now() < gate.m_give_up_at) {
                          gate.m_keys_seen = static_cast<std::uint64_t>(seen);
                          if (gate.m_limit_source) g_source_remove(std::exchange(gate.m_limit_source, 0));
                          return gate.ask_again(wanted, after_frame);
                      }
                      finish(gate);
                  });
}

void input_gate::after_keys_arrived(std::chrono::steady_clock::time_point deadline, std::function<void()> done) {
    // Input held for a page's answer was given before the close: it goes to the page first.
    while (!m_held.empty()) {
        event_ptr event = std::move(m_held.front());
        m_held.pop_front();
        replay(std::move(event));
    }
    if (m_handed_on.keys <= m_arrived.keys) return done();
    if (m_asking) {
        // The question under way is replaced by one that waits for every key; whoever waited on
        // it is answered with the new one.
        m_asking = false;
        if (m_limit_source) g_source_remove(std::exchange(m_limit_source, 0));
        if (auto earlier = std::move(m_on_answer))
            done = [earlier = std::move(earlier), done = std::move(done)] {
                earlier();
                done();
            };
    }
    ask({m_handed_on.keys, 0}, false, deadline, std::move(done));
}

void input_gate::end_composition(std::chrono::steady_clock::time_point deadline, std::function<void()> done) {
    // Whichever comes first goes on: the page seeing the composition end, or the limit.
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    auto finish = [once] {
        if (auto call = std::exchange(*once, nullptr)) call();
    };
    struct on_limit {
        std::weak_ptr<input_gate*> gate;
        std::function<void()> finish;
    };
    const auto limit = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    m_composition_limit = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max(limit, std::chrono::milliseconds{0}).count()),
        [](gpointer data) -> gboolean {
            auto* pending = static_cast<on_limit*>(data);
            if (auto gate = pending->gate.lock(); gate && *gate) {
                (*gate)->m_composition_limit = 0;
                pending->finish();
            }
            return G_SOURCE_REMOVE;
        },
        new on_limit{m_alive, finish}, [](gpointer data) { delete static_cast<on_limit*>(data); });
    call_in_world(composing_body, nullptr, [finish](input_gate& gate, JSCValue* composing) {
        if (!composing || !jsc_value_is_boolean(composing) || !jsc_value_to_boolean(composing)) return finish();
        // As a press on the view does: the input method drops what is not chosen yet and the page
        // takes its text out of the document. It must still hold the focus to be heard.
        if (WebKitInputMethodContext* method = webkit_web_view_get_input_method_context(gate.m_view))
            webkit_input_method_context_reset(method);
        gate.call_in_world(composition_end_body, nullptr, [finish](input_gate&, JSCValue*) { finish(); });
    });
}

void input_gate::call_in_world(const char* body, GVariant* arguments,
                               std::function<void(input_gate&, JSCValue*)> answered) {
    call_in_page(m_view, body, arguments, input_world, m_alive,
                 [this, answered = std::move(answered)](JSCValue* value) { answered(*this, value); });
}

void input_gate::restart() {
    m_handed_on = {};
    m_arrived = {};
    m_recent = {};
    if (m_asking) {
        ++m_question;
        m_asking = false;
        if (m_limit_source) g_source_remove(std::exchange(m_limit_source, 0));
        if (auto done = std::move(m_on_answer)) done();
    }
    hand_on_held();
}

} // namespace qm::gtk
