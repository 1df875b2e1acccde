#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>

#include "shell/core/backend.hpp"
#include "shell/core/close_budget.hpp"
#include "shell/gtk/handles.hpp"
#include "shell/gtk/input_gate.hpp"

namespace qm::gtk {

// The web view that shows the page: kept on the page origin, with the channel's scripts and
// message handler, transparent, and reloaded when its web process ends unexpectedly.
class page_view {
public:
    struct options {
        std::string label;
        std::string window_label;
        std::string url; // absolute, at the page origin
        bool transparent = false;
        bool controlled_by_automation = false;
    };

    // Shown in `window`, whose input reaches the view through `display`'s gate.
    page_view(WebKitWebContext* context, const shell::page_channel& channel, options opts, GtkWindow* window,
              display_events& display);
    ~page_view();
    page_view(const page_view&) = delete;
    page_view& operator=(const page_view&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_view); }
    WebKitWebView* view() const { return m_view; }
    // Applies a content filter to every load of this view; added before the first load.
    void add_filter(WebKitUserContentFilter* filter);
    void load();

    // The program is ending: a web process that ends now (Ctrl+C in a terminal reaches it too)
    // is not replaced.
    void stop_reloading() { m_reloading = false; }

    // Called when the web process has ended unexpectedly too often to go on.
    void on_gave_up(std::function<void(std::string)> callback) { m_on_gave_up = std::move(callback); }

    // The program is closing: once the keys typed before have reached the page and the input
    // method's composition has ended as a press on the view ends it, each waited for as long as the
    // close's budget gives it, `input_taken` is called (the window may go out of sight now), the
    // page takes its edit in and answers with its newest record, which `taken` gets (nothing when
    // the page has none); then `settled` is called once WebKit's network process, which writes the
    // store, has taken every storage write the page made before. When the page cannot answer (no
    // page yet, a web process gone) only `input_taken` and `settled` are called; none is when the
    // view goes first. A network process that is stuck never settles.
    void hand_over_for_close(shell::close_budget budget, std::function<void()> input_taken,
                             std::function<void(std::string)> taken, std::function<void()> settled);

    // The close's last word with the page: no answer to its calls reaches it any more, so nothing
    // it saves after this answer (an import whose file arrives late) can be newer than the record
    // `taken` gets; then `settled` as above.
    void hand_over_last(std::function<void(std::string)> taken, std::function<void()> settled);

    // Tells the page whether the disk can keep its saves; `done` learns whether the page took it
    // (a page still loading has nobody to take it yet).
    void tell_saves_kept(bool kept, std::function<void(bool)> done);

    // Called each time a page has finished loading: at start and after a reload.
    void on_loaded(std::function<void()> callback) { m_on_loaded = std::move(callback); }

    // Delivers the answer of one page call.
    void settle(double id, bool ok, const std::string& text);

private:
    // Runs a function body in the page, in the named script world (the page's own when null);
    // `done` gets its value, or null when it failed, but only while this view exists.
    void call(const char* body, GVariant* arguments, const char* world, std::function<void(JSCValue*)> done);
    // Sends the page one of the shell's events; `done` gets the handler's answer, or null when
    // the page could not answer.
    void notify(const char* name, int detail, std::function<void(JSCValue*)> done);
    void ask_record(int round, std::function<void(std::string)> taken, std::function<void()> settled);
    void after_storage_writes(std::function<void()> done);
    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

    const shell::page_channel& m_channel;
    options m_options;
    gobject_ptr<WebKitUserContentManager> m_content;
    WebKitWebView* m_view = nullptr; // owned by its window once packed
    signal_connection m_message_signal;
    std::deque<std::chrono::steady_clock::time_point> m_crashes;
    std::function<void(std::string)> m_on_gave_up;
    std::function<void()> m_on_loaded;
    bool m_reloading = true;
    bool m_answering = true;
    std::unique_ptr<input_gate> m_input;
    // Lets answers that arrive after the view is gone be dropped safely.
    std::shared_ptr<page_view*> m_alive;
};

} // namespace qm::gtk
