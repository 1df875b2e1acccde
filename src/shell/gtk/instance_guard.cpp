#include "shell/gtk/instance_guard.hpp"

namespace qm::gtk {

instance_guard::~instance_guard() {
    m_activate.reset();
}

instance_guard::outcome instance_guard::claim(const std::string& application_id,
                                              const std::optional<std::filesystem::path>& data_dir) {
    if (g_application_id_is_valid(application_id.c_str())) {
        m_app.reset(g_application_new(application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
        m_activate = signal_connection(m_app.get(),
                                       g_signal_connect(m_app.get(), "activate", G_CALLBACK(on_app_activate), this));
        // Without a session bus registering still succeeds, as a program of its own; the lock
        // below then decides. The bus is the user's own: another program of the same user could
        // own the name and so stop a start, but it never gets near the store by it.
        if (g_application_register(m_app.get(), nullptr, nullptr) && g_application_get_is_remote(m_app.get())) {
            g_application_activate(m_app.get());
            // The request is sent asynchronously; it must be on the wire before this program ends.
            if (GDBusConnection* bus = g_application_get_dbus_connection(m_app.get()))
                g_dbus_connection_flush_sync(bus, nullptr, nullptr);
            return outcome::other_runs;
        }
    }
    if (!data_dir) return outcome::first;
    auto lock = shell::folder_lock::try_take(*data_dir);
    // A folder that cannot be opened or locked cannot be guarded; the web view meets the same
    // folder and reports what it can, so the start goes on rather than refusing the user.
    if (!lock) return outcome::first;
    if (!*lock) return outcome::other_runs;
    m_lock = std::move(*lock);
    return outcome::first;
}

void instance_guard::on_app_activate(GApplication*, gpointer data) {
    auto* self = static_cast<instance_guard*>(data);
    if (self->m_on_activate) self->m_on_activate();
}

} // namespace qm::gtk
