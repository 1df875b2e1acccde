#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/result.hpp"

namespace qm::services {

// What the platform services need of the windowing system. The backend implements these; every
// call is made on the main thread, and every callback runs on the main thread.

struct file_filter {
    std::string name;
    std::vector<std::string> extensions;
};

struct open_dialog_request {
    std::string window_label;         // the dialog is modal to this window
    std::vector<file_filter> filters; // exactly these, no "all files" entry added
    std::optional<std::string> title;
    std::optional<std::filesystem::path> default_path;
};

class dialog_port {
public:
    virtual ~dialog_port() = default;
    // Shows a single-file open dialog; `done` gets the chosen file's absolute path, or nothing.
    virtual void open_file(open_dialog_request request,
                           std::function<void(std::optional<std::filesystem::path>)> done) = 0;
    // Shows a message box with one OK button; `done` runs when it is dismissed.
    virtual void show_message(std::string window_label, std::string title, std::string message,
                              std::function<void()> done) = 0;
};

class window_port {
public:
    virtual ~window_port() = default;
    // Pins the window above all others or releases it; neither moves, resizes nor activates it.
    virtual result<void> set_always_on_top(std::string_view label, bool on_top) = 0;
    virtual result<void> toggle_maximize(std::string_view label) = 0;
    // A cheap, truthful answer to one granted query ("is_maximized", "inner_size", ...), or an
    // error when the window does not exist; nothing when the query is not answered at all.
    virtual std::optional<result<nlohmann::json>> query(std::string_view label, std::string_view query) = 0;
};

// What the backend offers the services. It exists as soon as the backend does and lives as long,
// so the services are built from it and keep its references for the whole run.
struct platform_ports {
    dialog_port& dialogs;
    window_port& windows;
    // Posts work to the main thread; safe to call from any thread.
    std::function<void(std::function<void()>)> post_to_main;
};

} // namespace qm::services
