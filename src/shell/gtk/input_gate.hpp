#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "shell/gtk/display_events.hpp"
#include "shell/gtk/handles.hpp"
#include "shell/gtk/timeout.hpp"
#include "shell/input/ordering.hpp"

namespace qm::gtk {

using event_ptr = handle<GdkEvent, gdk_event_free>;

// Holds the input of the page's window while it would overtake input given before it, and hands it
// on in its order (the decisions are input::ordering's). It takes the window's events from the
// display before GTK dispatches them, so that a held event is dispatched later exactly as if it had
// come then: through the input method's key snooper, to whatever holds a grab then, and to every
// handler of the window, whatever order they were connected in. A script in a world of its own
// counts the keydowns and the releases that reach the page and answers the gate's questions.
class input_gate final : public display_event_taker, private input::ordering_port {
public:
    // Watches the input of `window`, which shows `view`, from now on.
    input_gate(GtkWindow* window, WebKitWebView* view, display_events& display);
    ~input_gate() override;
    input_gate(const input_gate&) = delete;
    input_gate& operator=(const input_gate&) = delete;

    // The close: calls `done` once whatever is held has been handed on and every key handed to the
    // page has reached it, or, with everything held handed on at once, at `deadline`.
    void after_keys_arrived(std::chrono::steady_clock::time_point deadline, std::function<void()> done);

    // Ends the input method's composition, if one is under way in the page, and calls `done` once the
    // page has seen it end, or at `deadline`.
    void end_composition(std::chrono::steady_clock::time_point deadline, std::function<void()> done);

    // A new document counts from the start.
    void restart();

    bool take(GdkEvent* event) override;

private:
    void hand_on(std::uint64_t token) override;
    void discard(std::uint64_t token) override;
    void ask(const input::question& asked) override;
    void settled() override;

    static gboolean on_view_event(GtkWidget*, GdkEvent* event, gpointer self);
    input::event classify(const GdkEvent* event, input::kind kind) const;
    bool reaches_view(const GdkEvent* event) const;
    // Runs a function body in the gate's script world; `answered` gets its value, or null when the
    // page could not answer, but only while the gate exists.
    void call_in_world(const char* body, GVariant* arguments, std::function<void(JSCValue*)> answered);

    GtkWindow* m_window;
    WebKitWebView* m_view;
    display_events& m_display;
    signal_connection m_view_events;
    input::ordering m_ordering{*this};
    std::map<std::uint64_t, event_ptr> m_held; // copies of the events the ordering holds, by token
    std::uint64_t m_next_token = 0;
    timeout m_unanswered;      // the page has not answered the pending question
    timeout m_close_deadline;  // the close waits no longer for the keys
    timeout m_composition_end; // the close waits no longer for the composition
    std::function<void()> m_on_settled;
    std::shared_ptr<input_gate*> m_alive; // lets the page's answers that come after the gate be dropped
};

} // namespace qm::gtk
