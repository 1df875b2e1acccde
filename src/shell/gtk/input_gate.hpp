#pragma once

#include <webkit2/webkit2.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "shell/gtk/handles.hpp"

namespace qm::gtk {

using event_ptr = handle<GdkEvent, gdk_event_free>;

// Keeps the user's input in the order it was given as it reaches the page. WebKit hands the page
// one key event at a time, apart from pointer events and script calls, so a press (or the close's
// commit) can overtake keys typed before it; and a key typed right after a release can reach the
// view before the page's answer to that release (the caret put back in the script), and so miss
// the input method. The gate counts the key presses and releases it hands to WebKit, a script in
// a world of its own counts those that reach the page, and input that would overtake is held and
// handed on in its order once the page has caught up, or after a short while, so that a web
// process that hangs holds nothing for long.
class input_gate {
public:
    // Watches the view's input from now on; made after the view's other input handlers, so it
    // counts only what they leave to WebKit.
    explicit input_gate(WebKitWebView* view);
    ~input_gate();
    input_gate(const input_gate&) = delete;
    input_gate& operator=(const input_gate&) = delete;

    // Hands on whatever is held, then calls `done` once every key handed to WebKit so far has
    // reached the page, or once the page has taken none for a while, by `deadline` at the latest.
    // Called only while the gate exists.
    void after_keys_arrived(std::chrono::steady_clock::time_point deadline, std::function<void()> done);

    // Ends the input method's composition, if one is under way in the page, and calls `done` once
    // the page has seen it end, or at `deadline`. Called only while the gate exists.
    void end_composition(std::chrono::steady_clock::time_point deadline, std::function<void()> done);

    // A new document counts from the start.
    void restart();

private:
    struct key_identity {
        guint32 time = 0;
        guint16 keycode = 0;
        guint state = 0;
        guint keyval = 0;
        bool operator==(const key_identity&) const = default;
    };
    struct arrival {
        std::uint64_t keys = 0;
        std::uint64_t releases = 0;
    };

    static gboolean on_event(GtkWidget*, GdkEvent* event, gpointer self);
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
    bool must_wait(const GdkEvent* event) const;
    void ask(arrival wanted, bool after_frame, std::chrono::steady_clock::time_point deadline,
             std::function<void()> done);
    void ask_again(arrival wanted, bool after_frame);
    void hand_on_held();
    void replay(event_ptr event);
    // Runs a function body in the gate's script world; `answered` gets its value, or null when
    // the page could not answer, but only while the gate exists.
    void call_in_world(const char* body, GVariant* arguments, std::function<void(input_gate&, JSCValue*)> answered);

    WebKitWebView* m_view;
    signal_connection m_event_signal;
    signal_connection m_key_signal;
    arrival m_handed_on;
    arrival m_arrived;
    std::deque<event_ptr> m_held;
    bool m_asking = false;
    bool m_replaying = false;
    unsigned m_question = 0; // answers to an earlier question are dropped
    guint m_limit_source = 0;
    guint m_composition_limit = 0;
    std::function<void()> m_on_answer;
    std::chrono::steady_clock::time_point m_give_up_at;
    std::uint64_t m_keys_seen = 0; // by the page, as it last answered
    // The last key presses handed on: WebKit gives a key that the page left alone back to the
    // view, which is the same event again and never reaches the page a second time.
    std::array<key_identity, 16> m_recent{};
    std::size_t m_next_recent = 0;
    std::shared_ptr<input_gate*> m_alive;
};

} // namespace qm::gtk
