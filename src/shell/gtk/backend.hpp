#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/backend.hpp"
#include "shell/core/close_budget.hpp"
#include "shell/gtk/content_filter.hpp"
#include "shell/gtk/dialogs.hpp"
#include "shell/gtk/display_events.hpp"
#include "shell/gtk/display_loss.hpp"
#include "shell/gtk/exit_signal_watch.hpp"
#include "shell/gtk/handles.hpp"
#include "shell/gtk/instance_guard.hpp"
#include "shell/gtk/native_window.hpp"
#include "shell/gtk/page_view.hpp"
#include "shell/gtk/session_bus.hpp"
#include "shell/gtk/timeout.hpp"
#include "shell/gtk/window_ops.hpp"
#include "shell/store/guard.hpp"

namespace qm::gtk {

class save_failure_dialog;

// The GTK/WebKitGTK backend. A run has three phases, each in a file of its own: start-up (the
// data folder, the store's check, the windows and their pages: backend.cpp), serving the pages
// (the event loop, the watch on the disk under the store: backend.cpp), and the end of the run
// (the close however it comes, the wait for WebKit's processes, the store's last check: closing.cpp).
// A run whose display goes ends apart from these, without the display (display_loss.cpp).
class backend final : public shell::backend {
public:
    backend();
    ~backend() override;

    result<int> run(const shell::app_context& context, shell::page_channel channel) override;
    // A close by the program's own request (the page's close button) or a failed set-up.
    void request_exit(int status) override;
    services::platform_ports ports() override;

private:
    // A window with the page it shows, and what the page was last told of its saves.
    struct window_entry {
        std::unique_ptr<native_window> window;
        std::unique_ptr<page_view> view;
        bool told_saves_kept = true; // a page starts without the warning
    };

    // Start-up and serving (backend.cpp).
    result<void> open_windows(const shell::app_context& context);
    result<bool> claim_data_folder(const shell::app_context& context);
    void on_filter_ready(result<content_filter_ptr> filter);
    void load_pages();
    void watch_saves();
    void check_saves();
    void on_window_destroyed();
    window_lookup lookup();

    // The end of the run (closing.cpp), in the order it happens.
    void watch_exit_signals();
    void on_exit_signal();
    void close(int status);
    void take_edits();
    void ask_pages(void (backend::*then)());
    void limit_the_close(std::chrono::steady_clock::time_point deadline);
    void take_last_word();
    void end_loop();
    int finish_run();
    void keep_record();

    shell::page_channel m_channel;
    // Made once GTK is up; before the windows, so that it outlives their input gates.
    std::optional<display_events> m_display_events;
    gobject_ptr<WebKitWebsiteDataManager> m_data;
    gobject_ptr<WebKitWebContext> m_context;
    std::vector<window_entry> m_windows;
    std::optional<store::guard> m_store;
    std::size_t m_open = 0;
    dialogs m_dialogs;
    window_ops m_window_ops;
    gobject_ptr<GDBusConnection> m_session_bus; // held for the run, see connect_session_bus
    instance_guard m_instance;
    // Made once the display is open; goes before the instance guard, whose folder lock it names.
    std::optional<display_loss> m_display_loss;
    origin_filter_compiler m_filter_compiler;
    content_filter_ptr m_filter;
    bool m_pages_loaded = false;
    guint m_saves_watch = 0;

    // Where the run is, each phase after the one before.
    enum class run_phase {
        starting,     // windows and pages are made; the loop has not run
        serving,      // the loop serves the pages
        handing_over, // the close has begun: the pages take their edits in and hand over their records
        last_word,    // each page's record once more, after which nothing it saves is newer
        ending,       // the loop ends, or never runs
    };

    // The close.
    std::optional<exit_signal_watch> m_exit_signals;
    std::optional<shell::close_budget> m_budget; // armed when the close begins
    run_phase m_phase = run_phase::starting;
    bool m_signalled = false; // a signal came: nothing may wait on the user
    int m_status = 0;
    std::size_t m_pages_pending = 0; // pages yet to settle in this round of the close
    guint m_input_read = 0;
    timeout m_close_limit;                                  // ends the loop when the pages take too long
    std::chrono::steady_clock::time_point m_close_limit_at; // when m_close_limit fires
    std::optional<std::string> m_record;                    // the page's newest record, handed over at the close
    save_failure_dialog* m_save_failure = nullptr;
};

} // namespace qm::gtk
