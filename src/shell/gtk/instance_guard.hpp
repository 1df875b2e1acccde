#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shell/core/instance.hpp"
#include "shell/gtk/handles.hpp"

namespace qm::gtk {

// Keeps one program per data folder. On the session bus the first program owns the folder's
// application name and is asked to bring its window forward by any later start; where there is no
// bus (or another bus), a lock on the data folder keeps a second program away from the store.
class instance_guard {
public:
    enum class outcome { first, other_runs };

    instance_guard() = default;
    ~instance_guard();
    instance_guard(const instance_guard&) = delete;
    instance_guard& operator=(const instance_guard&) = delete;

    // Called on the first program whenever a later start asks for its window.
    void on_activate(std::function<void()> callback) { m_on_activate = std::move(callback); }

    // Claims the data folder; with other_runs, the program that holds it has been asked to come
    // forward (when a bus joins the two) and this one must end without touching the store.
    outcome claim(const std::string& application_id, const std::optional<std::filesystem::path>& data_dir);

private:
    static void on_app_activate(GApplication*, gpointer self);

    gobject_ptr<GApplication> m_app;
    signal_connection m_activate;
    std::optional<shell::folder_lock> m_lock;
    std::function<void()> m_on_activate;
};

} // namespace qm::gtk
