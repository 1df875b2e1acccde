#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "shell/gtk/window_lookup.hpp"
#include "shell/services/ports.hpp"

namespace qm::gtk {

// A file chooser filter, with a floating reference, that lists the files with the filter's
// extensions in any case of their letters.
GtkFileFilter* make_file_filter(const services::file_filter& filter);

// Native dialogs, each modal to the window that asked for it.
class dialogs final : public services::dialog_port {
public:
    explicit dialogs(window_lookup lookup) : m_lookup(std::move(lookup)) {}
    void open_file(services::open_dialog_request request,
                   std::function<void(std::optional<std::filesystem::path>)> done) override;
    void show_message(std::string window_label, std::string title, std::string message,
                      std::function<void()> done) override;

private:
    window_lookup m_lookup;
};

} // namespace qm::gtk
