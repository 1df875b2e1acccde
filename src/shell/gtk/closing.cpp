// The end of a run, in the order it happens: the close begins (the page's close button, the window
// manager's close of the last window, or a signal) and arms its one budget (shell::close_budget),
// each page is given the keys typed before the close, its input method's composition ends, its
// window goes out of sight, it takes its edit in and hands over its newest record, its storage
// writes reach WebKit, the page has its last word, the loop ends, the views go, WebKit's processes
// end, and the store is made to hold the record before the data folder is let go. Every wait of it
// ends when the budget says.

#include <chrono>
#include <utility>

#include "shell/gtk/backend.hpp"
#include "shell/gtk/save_failure_dialog.hpp"
#include "shell/gtk/web_processes.hpp"
#include "support/error_line.hpp"

namespace qm::gtk {
namespace {

using clock = shell::close_budget::clock;

} // namespace

void backend::watch_exit_signals() {
    // The closing signals close the program as its window's close does: the same teardown runs and
    // the loop ends with status 0. One that comes before the loop runs is kept until it does.
    m_exit_signals.emplace([this] { on_exit_signal(); });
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

// Begins the close once; later requests (a signal during the teardown, say) change nothing.
void backend::close(int status) {
    if (m_phase != run_phase::starting && m_phase != run_phase::serving) return;
    m_budget.emplace(clock::now());
    // From now on a later start waits for this one to let the data folder go, and is never shown
    // the closing window.
    m_instance.closing();
    m_status = status;
    if (m_saves_watch) g_source_remove(std::exchange(m_saves_watch, 0));
    for (auto& entry : m_windows) entry.view->stop_reloading();
    // Before the loop runs there is nothing to hand over, and the loop never starts.
    if (m_phase == run_phase::starting) {
        m_phase = run_phase::ending;
        return;
    }
    m_phase = run_phase::handing_over;
    // The pages' answers are waited for until the budget's end for them, whatever becomes of the
    // input before them; once the input is taken, for their own span at most (limit_the_close).
    limit_the_close(m_budget->end_of(shell::close_step::answers));
    // Keys typed just before a signal may still wait in the display's connection: they are read
    // now, and handed to the views by the event source before the idle step below runs.
    gdk_display_sync(gdk_display_get_default());
    m_input_read = g_idle_add(
        [](gpointer self) -> gboolean {
            static_cast<backend*>(self)->m_input_read = 0;
            static_cast<backend*>(self)->take_edits();
            return G_SOURCE_REMOVE;
        },
        this);
}

// Each page takes its edit in first and hands over its newest record, which is checked against
// the store at the end; its writes must then reach WebKit's network process, or the teardown would
// drop a save still on its way.
void backend::take_edits() {
    if (m_phase == run_phase::handing_over) ask_pages(&backend::take_last_word);
}

// Asks every page that is still shown for its record, the first time or the last; `then` runs once
// all have settled.
void backend::ask_pages(void (backend::*then)()) {
    const bool last = m_phase == run_phase::last_word;
    m_pages_pending = 0;
    if (m_pages_loaded) {
        for (auto& entry : m_windows) {
            if (!entry.window->widget()) continue; // closed before, with its view
            ++m_pages_pending;
            auto taken = [this](std::string record) { m_record = std::move(record); };
            auto settled = [this, then] {
                if (m_pages_pending > 0 && --m_pages_pending == 0) (this->*then)();
            };
            if (last) {
                entry.view->hand_over_last(std::move(taken), std::move(settled));
                continue;
            }
            // The window goes out of sight once the page has the input given to it, a moment after
            // the close began: an input method hears nothing from a window that has gone. The wait
            // for the input is bounded by the view, the rest from then on.
            GtkWidget* window = GTK_WIDGET(entry.window->widget());
            auto input_taken = [this, window] {
                gtk_widget_hide(window);
                limit_the_close(m_budget->until(shell::close_step::answers, clock::now()));
            };
            entry.view->hand_over_for_close(*m_budget, std::move(input_taken), std::move(taken), std::move(settled));
        }
    }
    if (m_pages_pending == 0) (this->*then)();
}

// A page that hangs must not keep the program from ending: its answers and last writes are waited
// for until the deadline, or an earlier one set since.
void backend::limit_the_close(clock::time_point deadline) {
    if (m_close_limit.running() && deadline >= m_close_limit_at) return;
    m_close_limit_at = deadline;
    m_close_limit.start_at(deadline, [this] { end_loop(); });
}

// A page may still save after its answer (an import whose file arrived meanwhile): the last word
// takes that record too, and nothing the page saves after it can be newer.
void backend::take_last_word() {
    if (m_phase != run_phase::handing_over) return;
    m_phase = run_phase::last_word;
    ask_pages(&backend::end_loop);
}

void backend::end_loop() {
    if (m_phase == run_phase::ending) return;
    m_phase = run_phase::ending;
    m_close_limit.cancel();
    gtk_main_quit();
}

int backend::finish_run() {
    if (!m_budget) m_budget.emplace(clock::now());
    // Views go before their windows and the context last, so the web processes shut down in order.
    for (auto& entry : m_windows) entry.view.reset();
    m_windows.clear();
    m_context.reset();
    m_data.reset();
    // None of WebKit's processes may outlive the program: the next start takes the data folder as
    // soon as this one lets it go, and a network process left behind would share the store with it
    // and write its own old record last.
    end_web_processes(*m_budget);
    if (m_store) {
        keep_record();
        // The scratch folder goes with the guard; the data folder's lock goes with the backend.
        m_store.reset();
    }
    return m_status;
}

void backend::keep_record() {
    // WebKit says nothing when its network process dies with a save not yet written, or when the
    // disk refuses the write: the store is made to hold the page's newest record, by the shell
    // itself where WebKit did not write it.
    for (;;) {
        auto kept = m_store->after_close(m_record, m_budget->until(shell::close_step::store_lock, clock::now()));
        if (kept) return;
        if (m_signalled) {
            // A signal never waits on the user, but the changes it could not keep are not lost in
            // silence: a terminal or the session's log has the line.
            const store::unsaved_record& unsaved = kept.failure();
            write_error_line({"[quillmarquee] the last changes were not saved: the record could not be written to ",
                              unsaved.database.string(), ": ", unsaved.message, "\n"});
            return;
        }
        // A close by the user's own hand does not end silently on changes it could not keep.
        save_failure_dialog dialog(kept.error_message(), kept.failure().cause);
        m_save_failure = &dialog;
        const save_failure_dialog::answer answer = dialog.run();
        m_save_failure = nullptr;
        // A signal that ended the dialog tries once more, and says so if that fails too.
        if (answer == save_failure_dialog::answer::quit && !m_signalled) return;
    }
}

} // namespace qm::gtk
