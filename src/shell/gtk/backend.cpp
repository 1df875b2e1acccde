#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <glib-unix.h>

#include "shell/core/backend.hpp"
#include "shell/core/instance.hpp"
#include "shell/core/page_store.hpp"
#include "shell/core/paths.hpp"
#include "shell/gtk/content_filter.hpp"
#include "shell/gtk/dialogs.hpp"
#include "shell/gtk/handles.hpp"
#include "shell/gtk/instance_guard.hpp"
#include "shell/gtk/native_window.hpp"
#include "shell/gtk/page_scheme.hpp"
#include "shell/gtk/page_view.hpp"
#include "shell/gtk/store_notice.hpp"
#include "shell/gtk/web_processes.hpp"
#include "shell/gtk/window_ops.hpp"
#include "shell/store/guard.hpp"
#include "support/fatal.hpp"

namespace qm::gtk {
namespace {

// A window with the page it shows.
struct window_entry {
    std::unique_ptr<native_window> window;
    std::unique_ptr<page_view> view;
};

using application_info_ptr = ref_ptr<WebKitApplicationInfo, webkit_application_info_ref, webkit_application_info_unref>;

// No logger is installed: the libraries' diagnostics are not the program's output.
GLogWriterOutput discard_log(GLogLevelFlags, const GLogField*, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}

class backend final : public shell::backend {
public:
    backend() : m_dialogs(lookup()), m_window_ops(lookup()) { watch_exit_signals(); }
    ~backend() override {
        for (guint source : m_signal_sources) g_source_remove(source);
        if (m_settle_timeout) g_source_remove(m_settle_timeout);
    }

    result<int> run(const shell::app_context& context, shell::page_channel channel) override;
    // Ends the loop once; later requests (a signal during the teardown, say) change nothing.
    void request_exit(int status) override;
    services::platform_ports ports() override {
        return {m_dialogs, m_window_ops, [](std::function<void()> work) { post_to_main(std::move(work)); }};
    }

private:
    result<void> open_windows(const shell::app_context& context);
    void watch_exit_signals();
    bool claim_data_folder(const shell::app_context& context);
    void on_filter_ready(result<content_filter_ptr> filter);
    void load_pages();
    void on_window_destroyed();
    void end_loop();
    window_lookup lookup() {
        return [this](std::string_view label) -> GtkWindow* {
            for (auto& entry : m_windows)
                if (entry.window->label() == label) return entry.window->widget();
            return nullptr;
        };
    }

    shell::page_channel m_channel;
    gobject_ptr<WebKitWebsiteDataManager> m_data;
    gobject_ptr<WebKitWebContext> m_context;
    std::vector<window_entry> m_windows;
    std::optional<store::guard> m_store;
    std::size_t m_open = 0;
    bool m_running = false;
    bool m_finished = false;
    int m_status = 0;
    dialogs m_dialogs;
    window_ops m_window_ops;
    std::vector<guint> m_signal_sources;
    instance_guard m_instance;
    origin_filter_compiler m_filter_compiler;
    content_filter_ptr m_filter;
    bool m_pages_loaded = false;
    std::size_t m_settling = 0;
    guint m_settle_timeout = 0;
    bool m_loop_ended = false;
};

// How long an ending program waits for its pages' last storage writes to arrive: a web process
// that hangs must not keep it from ending.
constexpr guint settle_limit_ms = 2000;

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<std::pair<const shell::app_context*, WebKitWebView*>*>(data);
    application_info_ptr info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), self->first->package.name.c_str());
    const auto& v = self->first->package.version;
    webkit_application_info_set_version(info.get(), static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                        static_cast<guint64>(v.patch));
    webkit_automation_session_set_application_info(session, info.get());
    // The session drives the main window's own view instead of opening a browser window.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer view) -> WebKitWebView* {
                         return static_cast<WebKitWebView*>(view);
                     }),
                     self->second);
}

result<int> backend::run(const shell::app_context& context, shell::page_channel channel) {
    m_channel = std::move(channel);
    // A second start for the same data folder hands over to the first and touches nothing.
    if (!claim_data_folder(context)) return 0;
    g_set_prgname(context.config.product_name.c_str());
    g_set_application_name(context.config.app.windows.empty() ? context.config.product_name.c_str()
                                                              : context.config.app.windows.front().title.c_str());
    // The program takes no options: GTK sees no command line at all.
    if (!gtk_init_check(nullptr, nullptr)) return error{"error while running application: cannot open the display"};
    g_log_set_writer_func(discard_log, nullptr, nullptr);

    if (auto opened = open_windows(context); !opened) return error{"Failed to setup app: " + opened.error_message()};

    m_running = true;
    if (!m_finished) gtk_main();
    m_running = false;

    // Views go before their windows and the context last, so the web processes shut down in order.
    for (auto& entry : m_windows) entry.view.reset();
    m_windows.clear();
    m_context.reset();
    m_data.reset();
    // The store is looked after once WebKit's processes have written it and gone; a network process
    // that outlives the wait leaves the last-good copy as it was, which is never wrong.
    if (m_store) {
        if (wait_for_web_processes(std::chrono::seconds(5))) m_store->after_close(std::nullopt);
        m_store.reset();
    }
    return m_status;
}

result<void> backend::open_windows(const shell::app_context& context) {
    auto data_dir = shell::local_data_dir(context.config.identifier);
    if (data_dir) {
        // The store is checked, mended or copied to scratch before the web view can open it.
        store::guard_options guarding;
        guarding.data_dir = *data_dir;
        guarding.scratch_root = store::default_scratch_root();
        guarding.database_name = shell::page_store_database;
        guarding.record_key = shell::page_record_key;
        if (auto guarded = store::guard::open(std::move(guarding))) m_store.emplace(std::move(guarded.value()));
        const std::filesystem::path web_dir = m_store ? m_store->web_data_dir() : *data_dir;
        const std::string base = web_dir.string();
        if (g_mkdir_with_parents(base.c_str(), 0700) != 0)
            return error{"cannot create the web view data folder " + base + ": " + std::strerror(errno)};
        const std::string cache = (web_dir / "cache").string();
        m_data.reset(webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                                     cache.c_str(), nullptr));
    } else {
        // Without a resolvable folder the view keeps WebKit's own default storage.
        m_data.reset(webkit_website_data_manager_new(nullptr));
    }
    // Compiled while the windows are built; no page loads before it is in place (on_filter_ready).
    m_filter_compiler.start([this](result<content_filter_ptr> filter) { on_filter_ready(std::move(filter)); });
    m_context.reset(webkit_web_context_new_with_website_data_manager(m_data.get()));
    // The web process runs in WebKit's sandbox; this must be set before the first one starts.
    webkit_web_context_set_sandbox_enabled(m_context.get(), TRUE);
    webkit_web_context_set_cache_model(m_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    // WebKitWebDriver starts the program with this variable set; only then is automation allowed.
    const bool automation = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
    if (automation) webkit_web_context_set_automation_allowed(m_context.get(), TRUE);

    register_page_scheme(m_context.get(), *context.assets);

    for (const config::window_record& record : context.config.app.windows) {
        if (!record.create) continue;
        window_entry entry;
        entry.window = std::make_unique<native_window>(record, context.default_window_icon);
        page_view::options opts;
        opts.label = record.label;
        opts.window_label = record.label;
        opts.url = std::string(shell::page_origin) + "/" + record.url;
        opts.transparent = record.transparent;
        opts.controlled_by_automation = automation;
        entry.view = std::make_unique<page_view>(m_context.get(), m_channel, std::move(opts));
        // A fatal error of the main thread: the report, then the end, with no teardown that could
        // wait on the failing web process. The state record was written through long before.
        entry.view->on_gave_up([](std::string reason) {
            report_fatal("main", reason);
            std::_Exit(101);
        });
        gtk_container_add(GTK_CONTAINER(entry.window->widget()), entry.view->widget());
        entry.window->watch_borders(entry.view->widget());
        entry.window->watch_caption(entry.view->view());
        entry.window->on_destroyed([this] { on_window_destroyed(); });
        // Closing the last window ends the program through request_exit, which closes it later.
        entry.window->on_close_request([this] {
            if (m_open != 1) return false;
            request_exit(0);
            return true;
        });
        m_windows.push_back(std::move(entry));
    }
    if (automation && !m_windows.empty()) {
        auto* data = new std::pair<const shell::app_context*, WebKitWebView*>(&context, m_windows.front().view->view());
        g_signal_connect_data(
            m_context.get(), "automation-started", G_CALLBACK(on_automation_started), data,
            [](gpointer p, GClosure*) { delete static_cast<decltype(data)>(p); }, GConnectFlags{});
    }
    for (auto& entry : m_windows) {
        ++m_open;
        entry.window->show();
    }
    // Told once per start, over the main window.
    if (m_store && !m_store->notices().empty() && !m_windows.empty())
        show_store_notice(m_windows.front().window->widget(), m_store->notices());
    load_pages();
    return {};
}

void backend::on_filter_ready(result<content_filter_ptr> filter) {
    if (!filter) {
        // Showing the page without the filter would let it reach other servers; this ends the run
        // as a failed set-up instead, through the usual teardown.
        report_fatal("main", "Failed to setup app: " + filter.error_message());
        request_exit(101);
        return;
    }
    m_filter = std::move(*filter);
    load_pages();
}

void backend::load_pages() {
    // Whichever comes last, the filter or the windows, starts the loads.
    if (!m_filter || m_pages_loaded || m_windows.empty()) return;
    m_pages_loaded = true;
    for (auto& entry : m_windows) {
        entry.view->add_filter(m_filter.get());
        entry.view->load();
    }
}

void backend::watch_exit_signals() {
    // SIGTERM (log-out, kill), SIGINT (Ctrl+C in a terminal) and SIGHUP (the terminal went away)
    // close the program as its window's close does: the loop ends with status 0 and the same
    // teardown runs. GLib's handler takes them on whichever thread they arrive; one that comes
    // before the loop runs is kept until it does.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        m_signal_sources.push_back(g_unix_signal_add(
            signal,
            [](gpointer self) -> gboolean {
                static_cast<backend*>(self)->request_exit(0);
                return G_SOURCE_CONTINUE;
            },
            this));
    }
}

bool backend::claim_data_folder(const shell::app_context& context) {
    const std::string& identifier = context.config.identifier;
    std::optional<std::filesystem::path> folder;
    if (auto dir = shell::local_data_dir(identifier)) folder = *dir;
    std::optional<std::filesystem::path> home_folder;
    if (auto dir = shell::default_data_dir(identifier)) home_folder = *dir;
    const std::string id = folder ? shell::instance_id(identifier, *folder, home_folder) : identifier;
    m_instance.on_activate([this] {
        for (auto& entry : m_windows) gtk_window_present(entry.window->widget());
    });
    return m_instance.claim(id, folder) == instance_guard::outcome::first;
}

void backend::on_window_destroyed() {
    // When the last window is gone nothing prevents the exit, and the loop ends with status 0.
    if (m_open > 0 && --m_open == 0) request_exit(0);
}

void backend::request_exit(int status) {
    if (m_finished) return;
    m_finished = true;
    m_status = status;
    for (auto& entry : m_windows) entry.view->stop_reloading();
    if (!m_running) return;
    // A save the page made just before may still be on its way to WebKit's network process, which
    // writes the store, and the teardown would drop it: the loop ends once every page's writes have
    // arrived. The windows go out of sight at once.
    if (m_pages_loaded) {
        for (auto& entry : m_windows) {
            if (!entry.window->widget()) continue; // closed before, with its view
            gtk_widget_hide(GTK_WIDGET(entry.window->widget()));
            ++m_settling;
            entry.view->after_storage_writes([this] {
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

} // namespace
} // namespace qm::gtk

namespace qm::shell {
std::unique_ptr<backend> make_backend() {
    return std::make_unique<gtk::backend>();
}
} // namespace qm::shell
