#include "shell/gtk/instance_guard.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "shell/core/close_budget.hpp"

namespace qm::gtk {
namespace {

// How long a start waits for a closing program to let the data folder go: what the close's budget
// gives it (see there).
constexpr std::chrono::seconds close_wait_limit = shell::close_budget::waiting_start_limit;

// How often a waiting start looks again: short beside a close, long beside the lock's few calls.
constexpr std::chrono::milliseconds wait_step{50};

// How long a start waits for a running program to answer its request to come forward. One that
// serves its window answers at once, and one whose close has begun either answers without coming
// forward or has let the name go, so the request fails at once; one busy for longer still has the
// request when it is free again, and is taken to run.
constexpr std::chrono::milliseconds forward_answer_limit{5000};

} // namespace

instance_guard::~instance_guard() {
    m_activate.reset();
}

result<instance_guard::outcome> instance_guard::claim(const std::string& application_id,
                                                      const std::optional<std::filesystem::path>& data_dir,
                                                      const std::optional<std::filesystem::path>& locks) {
    if (data_dir) return claim_folder(application_id, *data_dir, locks);
    // Nothing to lock: the bus alone decides.
    return claim_name(application_id);
}

result<instance_guard::outcome> instance_guard::claim_folder(const std::string& application_id,
                                                             const std::filesystem::path& folder,
                                                             const std::optional<std::filesystem::path>& locks) {
    const auto deadline = std::chrono::steady_clock::now() + close_wait_limit;
    auto running = shell::running_lock::try_take(folder, locks);
    if (running && !*running) {
        // A program runs for this folder (or is starting, or waits for a close as this one would).
        // It is asked forward, and its answer awaited: a close that began before it handled the
        // request has let the running lock go by then, and is waited for below.
        ask_forward(application_id);
        running = shell::running_lock::try_take(folder, locks);
        if (running && !*running) return outcome::other_runs;
    }
    // A folder that can be locked nowhere cannot be guarded; the web view meets the same folder and
    // reports what it can, so the start goes on rather than refusing the user.
    if (!running) return claim_name(application_id);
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
    auto held = shell::folder_lock::take_when_free(folder, locks, std::max(left, std::chrono::milliseconds{0}),
                                                   wait_step, [this] { return wait_a_step(); });
    // Where the folder lock can be kept nowhere (a folder that cannot be written, where none was
    // made before, and no folder for the locks) the running lock is the only guard, and is kept for
    // the whole run.
    if (!held) return outcome::first;
    if (!*held) {
        if (m_closing) return outcome::stopped;
        return error{"the program that last used " + folder.string() + " is still closing after " +
                     std::to_string(close_wait_limit.count()) + " seconds; start it again once it has ended"};
    }
    m_folder = std::move(**held);
    return outcome::first;
}

result<instance_guard::outcome> instance_guard::claim_name(const std::string& application_id) {
    if (own_name(application_id)) return outcome::first;
    ask_forward(application_id);
    // One that was closing let its name go before it answered.
    if (own_name(application_id)) return outcome::first;
    return outcome::other_runs;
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

void instance_guard::ask_forward(const std::string& application_id) {
    if (!g_application_id_is_valid(application_id.c_str())) return;
    // A launcher never becomes the owner itself, so the program that is about to own the name (a
    // start waiting for a close) is not kept from it; with no owner, registering fails.
    gobject_ptr<GApplication> app(g_application_new(application_id.c_str(), G_APPLICATION_IS_LAUNCHER));
    if (!g_application_register(app.get(), nullptr, nullptr) || !g_application_get_is_remote(app.get())) return;
    GDBusConnection* bus = g_application_get_dbus_connection(app.get());
    if (!bus) return;
    // Asked as g_application_activate asks, but awaiting the answer, which comes once the running
    // program has handled the request: either it came forward, or its close had begun and it has let
    // its running lock go (closing()). The object path is GApplication's, made from the name.
    std::string path = "/" + application_id;
    std::replace(path.begin(), path.end(), '.', '/');
    std::replace(path.begin(), path.end(), '-', '_');
    GVariantBuilder platform_data;
    g_variant_builder_init(&platform_data, G_VARIANT_TYPE_VARDICT);
    // The answer itself says nothing; that it came is what counts.
    handle<GVariant, g_variant_unref> answer(
        g_dbus_connection_call_sync(bus, application_id.c_str(), path.c_str(), "org.gtk.Application", "Activate",
                                    g_variant_new("(a{sv})", &platform_data), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                    static_cast<int>(forward_answer_limit.count()), nullptr, nullptr));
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
