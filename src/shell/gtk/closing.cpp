// The end of a run, in the order it happens: the close begins (the page's close button, the window
// manager's close of the last window, or a signal), each page takes its edit in and hands over the
// record it last saved, its storage writes reach WebKit, the loop ends, the views go, WebKit's
// processes end, and the store is made to hold the record before the data folder is let go.

#include <chrono>
#include <utility>

#include <glib-unix.h>

#include "shell/gtk/backend.hpp"
#include "shell/gtk/save_failure_dialog.hpp"
#include "shell/gtk/web_processes.hpp"
#include "support/exit_signals.hpp"

namespace qm::gtk {
namespace {

// How long an ending program waits for its pages' answers and their last storage writes: a web
// process that hangs must not keep it from ending.
constexpr guint settle_limit_ms = 2000;

// How long WebKit's processes have to end by themselves once the views are gone; the network
// process then has written what the page last saved, about half a second after it.
constexpr std::chrono::seconds web_process_grace{5};

} // namespace

void backend::watch_exit_signals() {
    // The closing signals close the program as its window's close does: the same teardown runs and
    // the loop ends with status 0. GLib's handler takes them on whichever thread they arrive; one
    // that comes before the loop runs is kept until it does.
    for (int signal : exit_signals) {
        m_signal_sources.push_back(g_unix_signal_add(
            signal,
            [](gpointer self) -> gboolean {
                static_cast<backend*>(self)->on_exit_signal();
                return G_SOURCE_CONTINUE;
            },
            this));
    }
}

void backend::on_exit_signal() {
    // A signal never waits on the user: not at a close already under way, not on its dialog.
    m_signalled = true;
    if (m_save_failure) return m_save_failure->dismiss();
    close(0);
}

void backend::request_exit(int status) {
    close(status);
}

void backend::on_window_destroyed() {
    // When the last window is gone nothing prevents the exit, and the loop ends with status 0.
    if (m_open > 0 && --m_open == 0) close(0);
}

// Ends the loop once; later requests (a signal during the teardown, say) change nothing.
void backend::close(int status) {
    m_instance.closing();
    if (m_finished) return;
    m_finished = true;
    m_status = status;
    if (m_saves_watch) g_source_remove(std::exchange(m_saves_watch, 0));
    for (auto& entry : m_windows) entry.view->stop_reloading();
    if (!m_running) return;
    // Each page takes its edit in first and hands over the record it last saved, which is checked
    // against the store at the end; then its writes must reach WebKit's network process, or the
    // teardown would drop a save still on its way. The windows go out of sight at once.
    if (m_pages_loaded) {
        for (auto& entry : m_windows) {
            if (!entry.window->widget()) continue; // closed before, with its view
            gtk_widget_hide(GTK_WIDGET(entry.window->widget()));
            ++m_settling;
            entry.view->hand_over_for_close([this](std::string record) { m_record = std::move(record); },
                                            [this] {
                                                if (m_settling > 0 && --m_settling == 0) end_loop();
                                            });
        }
    }
    if (m_settling == 0) return end_loop();
    m_settle_timeout = g_timeout_add(
        settle_limit_ms,
        [](gpointer self) -> gboolean {
            static_cast<backend*>(self)->m_settle_timeout = 0;
            static_cast<backend*>(self)->end_loop();
            return G_SOURCE_REMOVE;
        },
        this);
}

void backend::end_loop() {
    if (m_loop_ended) return;
    m_loop_ended = true;
    if (m_settle_timeout) g_source_remove(std::exchange(m_settle_timeout, 0));
    gtk_main_quit();
}

int backend::finish_run() {
    // Views go before their windows and the context last, so the web processes shut down in order.
    for (auto& entry : m_windows) entry.view.reset();
    m_windows.clear();
    m_context.reset();
    m_data.reset();
    // None of WebKit's processes may outlive the program: the next start takes the data folder as
    // soon as this one lets it go, and a network process left behind would share the store with it
    // and write its own old record last.
    end_web_processes(web_process_grace);
    if (m_store) {
        keep_record();
        // The scratch folder goes with the guard; the data folder's lock goes with the backend.
        m_store.reset();
    }
    return m_status;
}

void backend::keep_record() {
    // WebKit says nothing when its network process dies with a save not yet written, or when the
    // disk refuses the write: the store is made to hold what the page last saved, by the shell
    // itself where WebKit did not write it.
    for (;;) {
        result<void> kept = m_store->after_close(m_record);
        if (kept || m_signalled) return;
        // A close by the user's own hand does not end silently on changes it could not keep.
        save_failure_dialog dialog(kept.error_message());
        m_save_failure = &dialog;
        const save_failure_dialog::answer answer = dialog.run();
        m_save_failure = nullptr;
        if (answer == save_failure_dialog::answer::quit || m_signalled) return;
    }
}

} // namespace qm::gtk
