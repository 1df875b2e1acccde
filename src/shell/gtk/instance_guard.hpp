#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/instance.hpp"
#include "shell/gtk/handles.hpp"
#include "support/result.hpp"

namespace qm::gtk {

// Keeps one program per data folder. On the session bus the running program owns the folder's
// application name and is asked to bring its window forward by any later start; where there is no
// bus (or another bus), two locks on the data folder (shell::running_lock, shell::folder_lock) keep
// a second program away from the store. Once a program's close begins it answers as the running one
// no more: a later start waits for it to let the folder go and then starts, also when the close
// began while the start asked it forward.
class instance_guard {
public:
    enum class outcome {
        first,      // this program has the folder
        other_runs, // a running program has it (and was asked forward, where a bus joins the two)
        stopped,    // the close began while waiting for a closing program
    };

    instance_guard() = default;
    ~instance_guard();
    instance_guard(const instance_guard&) = delete;
    instance_guard& operator=(const instance_guard&) = delete;

    // Called on the running program whenever a later start asks for its window.
    void on_activate(std::function<void()> callback) { m_on_activate = std::move(callback); }

    // Claims the data folder, with `locks` a folder of the user's own for the locks where the data
    // folder cannot keep them (see shell::running_lock). A program that is closing is waited for, a
    // bounded time: an error says that it did not end within it. While waiting, the main context
    // runs, so that a closing signal ends the wait (stopped).
    result<outcome> claim(const std::string& application_id, const std::optional<std::filesystem::path>& data_dir,
                          const std::optional<std::filesystem::path>& locks);

    // The close has begun: the program lets its application name and its running lock go and
    // ignores activations from now on, so a closing window is never shown again. The folder lock
    // stays until the guard goes, after the store's last check.
    void closing();

    // The folder lock's descriptors while it is held, or none.
    [[nodiscard]] std::vector<int> folder_lock_descriptors() const {
        return m_folder ? m_folder->descriptors() : std::vector<int>{};
    }

private:
    result<outcome> claim_folder(const std::string& application_id, const std::filesystem::path& folder,
                                 const std::optional<std::filesystem::path>& locks);
    result<outcome> claim_name(const std::string& application_id);
    void ask_forward(const std::string& application_id);
    bool own_name(const std::string& application_id);
    bool wait_a_step();
    static void on_app_activate(GApplication*, gpointer self);

    gobject_ptr<GApplication> m_app;
    signal_connection m_activate;
    bool m_owns_name = false;
    std::optional<shell::running_lock> m_running;
    std::optional<shell::folder_lock> m_folder;
    bool m_closing = false;
    std::function<void()> m_on_activate;
};

} // namespace qm::gtk
