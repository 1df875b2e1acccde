#include "shell/gtk/backend.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "shell/core/instance.hpp"
#include "shell/core/page_origin.hpp"
#include "shell/core/page_store.hpp"
#include "shell/core/paths.hpp"
#include "shell/gtk/page_scheme.hpp"
#include "shell/gtk/store_notice.hpp"
#include "support/fatal.hpp"

namespace qm::gtk {
namespace {

using application_info_ptr = ref_ptr<WebKitApplicationInfo, webkit_application_info_ref, webkit_application_info_unref>;

// No logger is installed: the libraries' diagnostics are not the program's output.
GLogWriterOutput discard_log(GLogLevelFlags, const GLogField*, gsize, gpointer) {
    return G_LOG_WRITER_HANDLED;
}

// How often the disk under the store is looked at while the page runs: a statvfs and a few stats.
constexpr guint saves_watch_seconds = 3;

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

} // namespace

backend::backend() : m_dialogs(lookup()), m_window_ops(lookup()) {
    watch_exit_signals();
}

backend::~backend() {
    if (m_input_read) g_source_remove(m_input_read);
    if (m_saves_watch) g_source_remove(m_saves_watch);
}

services::platform_ports backend::ports() {
    return {m_dialogs, m_window_ops, [](std::function<void()> work) { post_to_main(std::move(work)); }};
}

window_lookup backend::lookup() {
    return [this](std::string_view label) -> GtkWindow* {
        for (auto& entry : m_windows)
            if (entry.window->label() == label) return entry.window->widget();
        return nullptr;
    };
}

result<int> backend::run(const shell::app_context& context, shell::page_channel channel) {
    m_channel = std::move(channel);
    // First of all that may use the bus: where none runs, what this starts must not take the
    // program's blocked closing signals along.
    m_session_bus = connect_session_bus();
    // A second start for the same data folder hands over to the first and touches nothing; one
    // that comes while the first is closing waits for it to end.
    auto claimed = claim_data_folder(context);
    if (!claimed) return error{claimed.error_message()};
    if (!*claimed) return 0;
    g_set_prgname(context.config.product_name.c_str());
    g_set_application_name(context.config.app.windows.empty() ? context.config.product_name.c_str()
                                                              : context.config.app.windows.front().title.c_str());
    // The program takes no options: GTK sees no command line at all.
    if (!gtk_init_check(nullptr, nullptr)) return error{"error while running application: cannot open the display"};
    g_log_set_writer_func(discard_log, nullptr, nullptr);
    m_display_events.emplace();
    // A display that goes from now on is not a silent end (display_loss.cpp).
    m_display_loss.emplace(gdk_display_get_default(), m_instance.folder_lock_descriptors());

    if (auto opened = open_windows(context); !opened) return error{"Failed to setup app: " + opened.error_message()};

    if (m_phase == run_phase::starting) {
        m_phase = run_phase::serving;
        watch_saves();
        gtk_main();
    }
    return finish_run();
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
        entry.view = std::make_unique<page_view>(m_context.get(), m_channel, std::move(opts), entry.window->widget(),
                                                 *m_display_events);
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
        // Closing the last window ends the program, by the user's hand, through the close; the
        // window goes with the teardown.
        entry.window->on_close_request([this] {
            if (m_open != 1) return false;
            close(0);
            return true;
        });
        const std::size_t index = m_windows.size();
        // A page that has just loaded (again, after its web process ended) starts without the
        // warning, so it is told at once if saves cannot be kept.
        entry.view->on_loaded([this, index] {
            m_windows[index].told_saves_kept = true;
            check_saves();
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

result<bool> backend::claim_data_folder(const shell::app_context& context) {
    const std::string& identifier = context.config.identifier;
    std::optional<std::filesystem::path> folder;
    if (auto dir = shell::local_data_dir(identifier)) folder = *dir;
    std::optional<std::filesystem::path> home_folder;
    if (auto dir = shell::default_data_dir(identifier)) home_folder = *dir;
    const std::string id = folder ? shell::instance_id(identifier, *folder, home_folder) : identifier;
    // The user's runtime folder is theirs alone and shared by all their programs on this machine:
    // there the locks stand in for those a data folder cannot keep.
    std::optional<std::filesystem::path> locks;
    if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime && g_path_is_absolute(runtime))
        locks = std::filesystem::path(runtime) / (identifier + "-instances");
    m_instance.on_activate([this] {
        for (auto& entry : m_windows) gtk_window_present(entry.window->widget());
    });
    auto claimed = m_instance.claim(id, folder, locks);
    if (!claimed) return error{claimed.error_message()};
    return *claimed == instance_guard::outcome::first;
}

void backend::watch_saves() {
    // The web view takes every save without a word when the disk cannot keep it, full or read-only:
    // the disk is looked at every few seconds, and each page is told when saves cannot be kept and
    // when they can again.
    if (!m_store) return;
    m_saves_watch = g_timeout_add_seconds(
        saves_watch_seconds,
        [](gpointer self) -> gboolean {
            static_cast<backend*>(self)->check_saves();
            return G_SOURCE_CONTINUE;
        },
        this);
}

void backend::check_saves() {
    if (!m_store || m_phase != run_phase::serving) return;
    const bool kept = m_store->saves_kept();
    for (std::size_t i = 0; i < m_windows.size(); ++i) {
        window_entry& entry = m_windows[i];
        if (!entry.view || entry.told_saves_kept == kept) continue;
        entry.view->tell_saves_kept(kept, [this, i, kept](bool taken) {
            if (taken) m_windows[i].told_saves_kept = kept;
        });
    }
}

} // namespace qm::gtk

namespace qm::shell {
std::unique_ptr<backend> make_backend() {
    return std::make_unique<gtk::backend>();
}
} // namespace qm::shell
