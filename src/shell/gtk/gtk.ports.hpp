#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

#include "shell/services/ports.hpp"

namespace qm::shell::gtk {

// Finds a top-level window by its label; null when there is none (or it is gone).
using window_lookup = std::function<GtkWindow*(std::string_view label)>;

// Whether a window was asked to stay above the others. Kept on the window itself, because the
// window manager's own report of that state is not there without one.
void set_kept_above(GtkWindow* window, bool above);
bool kept_above(GtkWindow* window);

// A file chooser filter, with a floating reference, that lists the files with the filter's
// extensions in any case of their letters.
GtkFileFilter* make_file_filter(const services::file_filter& filter);

// Native dialogs, each modal to the window that asked for it.
class gtk_dialogs final : public services::dialog_port {
public:
    explicit gtk_dialogs(window_lookup lookup) : m_lookup(std::move(lookup)) {}
    void open_file(services::open_dialog_request request,
                   std::function<void(std::optional<std::filesystem::path>)> done) override;
    void show_message(std::string window_label, std::string title, std::string message,
                      std::function<void()> done) override;

private:
    window_lookup m_lookup;
};

// Window operations and queries on the shell's top-level windows.
class gtk_windows final : public services::window_port {
public:
    explicit gtk_windows(window_lookup lookup) : m_lookup(std::move(lookup)) {}
    result<void> set_always_on_top(std::string_view label, bool on_top) override;
    result<void> toggle_maximize(std::string_view label) override;
    std::optional<result<nlohmann::json>> query(std::string_view label, std::string_view query) override;

private:
    window_lookup m_lookup;
};

} // namespace qm::shell::gtk
