#include "shell/gtk/instance_guard.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace qm::gtk {
namespace {

// How long a start waits for a closing program to let the data folder go. A close takes a few
// seconds after a large edit and some twelve at most with a web process that does not answer (the
// page's two seconds, WebKit's five, the kill); longer, it waits on the user at its save-failure
// dialog, and a start that waits on unseen is worse than one that says why it did not start.
constexpr std::chrono::seconds close_wait_limit{30};

// How often a waiting start looks again: short beside a close, long beside the lock's few calls.
constexpr std::chrono::milliseconds wait_step{50};

} // namespace

instance_guard::~instance_guard() {
    m_activate.reset();
}

result<instance_guard::outcome> instance_guard::claim(const std::string& application_id,
                                                      const std::optional<std::filesystem::path>& data_dir) {
    if (data_dir) return claim_folder(application_id, *data_dir);
    // Nothing to lock: the bus alone decides.
    if (own_name(application_id)) return outcome::first;
    ask_forward(application_id);
    return outcome::other_runs;
}

result<instance_guard::outcome> instance_guard::claim_folder(const std::string& application_id,
                                                             const std::filesystem::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + close_wait_limit;
    auto running = shell::running_lock::try_take(folder);
    if (!running) {
        // A folder that cannot be opened or locked cannot be guarded; the web view meets the same
        // folder and reports what it can, so the start goes on rather than refusing the user.
        if (own_name(application_id)) return outcome::first;
        ask_forward(application_id);
        return outcome::other_runs;
    }
    if (!*running) {
        // A program runs for this folder (or is starting, or waits for a close as this one would).
        ask_forward(application_id);
        return outcome::other_runs;
    }
    m_running = std::move(**running);

    // A closing program lets its name go just after its running lock, so the name can still be
    // owned for a moment. Without the name by the deadline (another program of the user's holds
    // it), this one goes on unnamed: the locks still keep the store to one program.
    while (!own_name(application_id) && std::chrono::steady_clock::now() < deadline) {
        if (!wait_a_step()) return outcome::stopped;
        std::this_thread::sleep_for(wait_step);
    }
    if (m_closing) return outcome::stopped;

    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto held = shell::folder_lock::take_when_free(folder, std::max(left, std::chrono::milliseconds{0}), wait_step,
                                                   [this] { return wait_a_step(); });
    // Without a lock file (a folder that cannot be written, where none was made before) the running
    // lock is the only guard, and is kept for the whole run.
    if (!held) return outcome::first;
    if (!*held) {
        if (m_closing) return outcome::stopped;
        return error{"the program that last used " + folder.string() + " is still closing after " +
                     std::to_string(close_wait_limit.count()) + " seconds; start it again once it has ended"};
    }
    m_folder = std::move(**held);
    return outcome::first;
}

void instance_guard::closing() {
    if (m_closing) return;
    m_closing = true;
    // The running lock goes before the name: a start that then finds the name still owned tries
    // again until it is free, while one that found the name free but the lock held would end.
    if (m_folder) m_running.reset();
    if (!m_owns_name) return;
    m_owns_name = false;
    // Not waited for: the close must not hang on the bus.
    if (GDBusConnection* bus = g_application_get_dbus_connection(m_app.get()))
        g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "ReleaseName", g_variant_new("(s)", g_application_get_application_id(m_app.get())),
                               G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

bool instance_guard::own_name(const std::string& application_id) {
    m_activate.reset();
    m_app.reset();
    if (!g_application_id_is_valid(application_id.c_str())) return true;
    m_app.reset(g_application_new(application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    m_activate =
        signal_connection(m_app.get(), g_signal_connect(m_app.get(), "activate", G_CALLBACK(on_app_activate), this));
    // Without a session bus registering still succeeds, as a program of its own; the locks then
    // decide. The bus is the user's own: another program of the same user could own the name and
    // so stop a start, but it never gets near the store by it.
    if (!g_application_register(m_app.get(), nullptr, nullptr)) return true;
    if (!g_application_get_is_remote(m_app.get())) {
        m_owns_name = g_application_get_dbus_connection(m_app.get()) != nullptr;
        return true;
    }
    m_activate.reset();
    m_app.reset();
    return false;
}

bool instance_guard::ask_forward(const std::string& application_id) {
    if (!g_application_id_is_valid(application_id.c_str())) return false;
    // A launcher never becomes the owner itself, so the program that is about to own the name (a
    // start waiting for a close) is not kept from it; with no owner, registering fails.
    gobject_ptr<GApplication> app(g_application_new(application_id.c_str(), G_APPLICATION_IS_LAUNCHER));
    if (!g_application_register(app.get(), nullptr, nullptr) || !g_application_get_is_remote(app.get())) return false;
    g_application_activate(app.get());
    // The request is sent asynchronously; it must be on the wire before this program ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(app.get()))
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return true;
}

bool instance_guard::wait_a_step() {
    // The main context runs while waiting: a closing signal begins the close, which ends the wait.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    return !m_closing;
}

void instance_guard::on_app_activate(GApplication*, gpointer data) {
    auto* self = static_cast<instance_guard*>(data);
    // A closing window is never brought back.
    if (self->m_closing || !self->m_on_activate) return;
    self->m_on_activate();
}

} // namespace qm::gtk
