#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::config {

// One window of the application. Absent keys take the reader's defaults below; sizes and positions
// are logical pixels.
struct window_record {
    std::string label = "main";
    bool create = true;
    std::string url = "index.html";
    std::optional<std::string> user_agent;
    bool drag_drop_enabled = true;
    bool center = false;
    std::optional<double> x;
    std::optional<double> y;
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title = "quillmarquee";
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool shadow = true;
    bool incognito = false;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    std::optional<bool> devtools;
    bool javascript_disabled = false;
    bool allow_link_preview = true;
    std::optional<std::string> data_directory;
    bool general_autofill_enabled = true;
};

struct asset_protocol {
    bool enable = false;
    std::vector<std::string> scope;
};

struct security_settings {
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    std::string pattern = "plain";
    asset_protocol assets;
};

struct app_settings {
    std::vector<window_record> windows;
    security_settings security;
    bool with_global_api = false;
};

struct dev_server {
    std::string scheme;
    std::string host;
    unsigned port = 0;
    std::string path;
};

struct build_settings {
    std::optional<dev_server> dev_url;
    std::filesystem::path frontend_dist;
};

struct bundle_settings {
    bool active = false;
    std::vector<std::string> icons;
    // Only "is a fixed web view runtime folder configured?" is ever asked of the installation mode.
    std::optional<std::filesystem::path> fixed_runtime_folder;
};

struct configuration {
    std::string product_name;
    std::string version;
    std::string identifier;
    app_settings app;
    build_settings build;
    bundle_settings bundle;
    std::map<std::string, nlohmann::json> plugins;
};

// Reads the application configuration text. Malformed text or a bad development address throws,
// which the context construction reports as a fatal error: the text is compiled in, so this never
// happens in a built program.
configuration parse_configuration(std::string_view json_text);

// Parses "scheme://host:port/path"; throws std::invalid_argument with the reason.
dev_server parse_dev_url(std::string_view url);

} // namespace qm::config
