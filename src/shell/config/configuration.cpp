/*
 * Turns the configuration JSON text into a configuration struct with nlohmann::json. The two read
 * overloads copy a key into a field only when it is present and not null, so the struct's own
 * defaults stand for absent keys. read_window applies this to each window entry, and
 * parse_configuration walks the top-level sections, sending build.devUrl through parse_dev_url.
 * Malformed text, a value of the wrong type or a missing "app" object throws from the json
 * library.
 */
#include "shell/config/configuration.hpp"

#include <charconv>
#include <stdexcept>

namespace qm::config {
namespace {

using json = nlohmann::json;

// A present key of the wrong type throws from get<T>; null counts as absent, so it never
// overwrites a default.
template <typename T>
void read(const json& object, const char* key, T& into) {
    if (auto it = object.find(key); it != object.end() && !it->is_null()) into = it->get<T>();
}

// Picked over the first overload for optional fields; the optional stays empty when the key is
// absent or null.
template <typename T>
void read(const json& object, const char* key, std::optional<T>& into) {
    if (auto it = object.find(key); it != object.end() && !it->is_null()) into = it->get<T>();
}

// Starts from window_record's defaults; each present key overrides one field, and unknown keys are
// ignored.
window_record read_window(const json& w) {
    window_record r;
    read(w, "label", r.label);
    read(w, "create", r.create);
    read(w, "url", r.url);
    read(w, "userAgent", r.user_agent);
    read(w, "dragDropEnabled", r.drag_drop_enabled);
    read(w, "center", r.center);
    read(w, "x", r.x);
    read(w, "y", r.y);
    read(w, "width", r.width);
    read(w, "height", r.height);
    read(w, "minWidth", r.min_width);
    read(w, "minHeight", r.min_height);
    read(w, "maxWidth", r.max_width);
    read(w, "maxHeight", r.max_height);
    read(w, "resizable", r.resizable);
    read(w, "maximizable", r.maximizable);
    read(w, "minimizable", r.minimizable);
    read(w, "closable", r.closable);
    read(w, "title", r.title);
    read(w, "fullscreen", r.fullscreen);
    read(w, "focus", r.focus);
    read(w, "focusable", r.focusable);
    read(w, "transparent", r.transparent);
    read(w, "maximized", r.maximized);
    read(w, "visible", r.visible);
    read(w, "decorations", r.decorations);
    read(w, "alwaysOnBottom", r.always_on_bottom);
    read(w, "alwaysOnTop", r.always_on_top);
    read(w, "visibleOnAllWorkspaces", r.visible_on_all_workspaces);
    read(w, "contentProtected", r.content_protected);
    read(w, "skipTaskbar", r.skip_taskbar);
    read(w, "shadow", r.shadow);
    read(w, "incognito", r.incognito);
    read(w, "zoomHotkeysEnabled", r.zoom_hotkeys_enabled);
    read(w, "browserExtensionsEnabled", r.browser_extensions_enabled);
    read(w, "useHttpsScheme", r.use_https_scheme);
    read(w, "devtools", r.devtools);
    read(w, "javascriptDisabled", r.javascript_disabled);
    read(w, "allowLinkPreview", r.allow_link_preview);
    read(w, "dataDirectory", r.data_directory);
    read(w, "generalAutofillEnabled", r.general_autofill_enabled);
    return r;
}

} // namespace

dev_server parse_dev_url(std::string_view url) {
    dev_server out;
    auto scheme_end = url.find("://");
    // Rejects a missing or empty scheme, as in "localhost:1420" or "://x".
    if (scheme_end == std::string_view::npos || scheme_end == 0)
        throw std::invalid_argument("relative URL without a base");
    out.scheme = std::string(url.substr(0, scheme_end));
    auto rest = url.substr(scheme_end + 3);
    auto path_start = rest.find('/');
    auto authority = rest.substr(0, path_start);
    out.path = path_start == std::string_view::npos ? "/" : std::string(rest.substr(path_start));
    // The last colon splits off the port; with no colon the port follows the scheme: https gives
    // 443, any other scheme 80.
    auto colon = authority.rfind(':');
    if (colon == std::string_view::npos) {
        out.host = std::string(authority);
        out.port = out.scheme == "https" ? 443 : 80;
    } else {
        out.host = std::string(authority.substr(0, colon));
        auto digits = authority.substr(colon + 1);
        // from_chars refuses an empty or signed port, the end check refuses trailing text such as
        // "80x", and values above 65535 are refused although unsigned can hold them.
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out.port);
        if (ec != std::errc() || end != digits.data() + digits.size() || out.port > 65535)
            throw std::invalid_argument("invalid port number");
    }
    if (out.host.empty()) throw std::invalid_argument("empty host");
    return out;
}

// "app" is the one required section, since at throws when it is absent; build, bundle, plugins and
// security are optional.
configuration parse_configuration(std::string_view json_text) {
    const json root = json::parse(json_text);
    configuration c;
    read(root, "productName", c.product_name);
    read(root, "version", c.version);
    read(root, "identifier", c.identifier);

    const json& app = root.at("app");
    read(app, "withGlobalApi", c.app.with_global_api);
    // A missing windows key iterates an empty array, so the list stays empty.
    for (const json& w : app.value("windows", json::array())) c.app.windows.push_back(read_window(w));
    if (auto sec = app.find("security"); sec != app.end()) {
        read(*sec, "csp", c.app.security.csp);
        read(*sec, "devCsp", c.app.security.dev_csp);
        read(*sec, "freezePrototype", c.app.security.freeze_prototype);
        read(*sec, "pattern", c.app.security.pattern);
        if (auto ap = sec->find("assetProtocol"); ap != sec->end()) {
            read(*ap, "enable", c.app.security.assets.enable);
            read(*ap, "scope", c.app.security.assets.scope);
        }
    }

    if (auto build = root.find("build"); build != root.end()) {
        // A devUrl that is not a string, such as null, leaves dev_url empty; a malformed string
        // throws from parse_dev_url.
        if (auto dev = build->find("devUrl"); dev != build->end() && dev->is_string())
            c.build.dev_url = parse_dev_url(dev->get<std::string>());
        // value gives an empty path when frontendDist is absent, but throws when it is present and
        // not a string.
        c.build.frontend_dist = build->value("frontendDist", std::string());
    }
    if (auto bundle = root.find("bundle"); bundle != root.end()) {
        read(*bundle, "active", c.bundle.active);
        read(*bundle, "icon", c.bundle.icons);
    }
    // Each plugin's section is kept unconverted as JSON under its name.
    if (auto plugins = root.find("plugins"); plugins != root.end())
        for (auto& [name, value] : plugins->items()) c.plugins.emplace(name, value);
    return c;
}

} // namespace qm::config
