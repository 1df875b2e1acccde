#pragma once

#include <gtk/gtk.h>

#include <string_view>

#include "shell/gtk/window_lookup.hpp"
#include "shell/services/ports.hpp"

namespace qm::gtk {

// Whether a window was asked to stay above the others. Kept on the window itself, because the
// window manager's own report of that state is not there without one.
void set_kept_above(GtkWindow* window, bool above);
bool kept_above(GtkWindow* window);

// Window operations and queries on the shell's top-level windows.
class window_ops final : public services::window_port {
public:
    explicit window_ops(window_lookup lookup) : m_lookup(std::move(lookup)) {}
    result<void> set_always_on_top(std::string_view label, bool on_top) override;
    result<void> toggle_maximize(std::string_view label) override;
    std::optional<result<nlohmann::json>> query(std::string_view label, std::string_view query) override;

private:
    window_lookup m_lookup;
};

} // namespace qm::gtk
