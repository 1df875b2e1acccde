/*
 * Builds the permission manifests of the core services from static command tables. Each service
 * gets per-command permissions for all its commands and a default set made of the allow
 * identifiers of its default commands. An umbrella manifest "core" has only a default set, which
 * names every service's default set. add_core_manifests stores all of them in the map under "core"
 * and "core:<service>".
 */
#include <span>
#include <string>
#include <string_view>

#include "shell/acl/manifests.hpp"
#include "shell/acl/permission_rules.hpp"

namespace qm::acl {
namespace {

// Each service's commands in byte order, and the commands its default set allows, in stored order.
// Every permission of a service entry follows from these lists by the per-command rule.

constexpr std::string_view app_commands[] = {
    "app_hide",
    "app_show",
    "bundle_type",
    "default_window_icon",
    "fetch_data_store_identifiers",
    "identifier",
    "name",
    "register_listener",
    "remove_data_store",
    "remove_listener",
    "set_app_theme",
    "set_dock_visibility",
    "shell_version",
    "supports_multiple_windows",
    "version",
};
// The app default covers the commands that report information or manage listeners. app_hide,
// app_show, default_window_icon, the two data-store commands, set_app_theme and
// set_dock_visibility are left out and need a grant of their own.
constexpr std::string_view app_defaults[] = {
    "version",         "name",
    "shell_version",   "identifier",
    "bundle_type",     "register_listener",
    "remove_listener", "supports_multiple_windows",
};

constexpr std::string_view event_commands[] = {"emit", "emit_to", "listen", "unlisten"};
// All four event commands are defaults, listed in a different order from the command list.
constexpr std::string_view event_defaults[] = {"listen", "unlisten", "emit", "emit_to"};

constexpr std::string_view image_commands[] = {"from_bytes", "from_path", "new", "rgba", "size"};
// All five image commands are defaults.
constexpr std::string_view image_defaults[] = {"new", "from_bytes", "from_path", "rgba", "size"};

constexpr std::string_view menu_commands[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};
// All twenty-two menu commands are defaults.
constexpr std::string_view menu_defaults[] = {
    "new",
    "append",
    "prepend",
    "insert",
    "remove",
    "remove_at",
    "items",
    "get",
    "popup",
    "create_default",
    "set_as_app_menu",
    "set_as_window_menu",
    "text",
    "set_text",
    "is_enabled",
    "set_enabled",
    "set_accelerator",
    "set_as_windows_menu_for_nsapp",
    "set_as_help_menu_for_nsapp",
    "is_checked",
    "set_checked",
    "set_icon",
};

constexpr std::string_view path_commands[] = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
};
// All eight path commands are defaults.
constexpr std::string_view path_defaults[] = {
    "resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute",
};

constexpr std::string_view resources_commands[] = {"close"};
// The single resources command is a default.
constexpr std::string_view resources_defaults[] = {"close"};

constexpr std::string_view tray_commands[] = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};
// All twelve tray commands are defaults.
constexpr std::string_view tray_defaults[] = {
    "new",
    "get_by_id",
    "remove_by_id",
    "set_icon",
    "set_menu",
    "set_tooltip",
    "set_title",
    "set_visible",
    "set_temp_dir_path",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_show_menu_on_left_click",
};

constexpr std::string_view webview_commands[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "get_all_webviews",
    "internal_toggle_devtools",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_position",
    "webview_show",
    "webview_size",
};
// Only four of the eighteen webview commands are defaults: the listing, position and size reads
// and the devtools toggle. Creating, closing, moving, resizing, reparenting, printing and clearing
// browsing data are left out.
constexpr std::string_view webview_defaults[] = {
    "get_all_webviews",
    "webview_position",
    "webview_size",
    "internal_toggle_devtools",
};

constexpr std::string_view window_commands[] = {
    "activity_name",
    "available_monitors",
    "center",
    "close",
    "create",
    "current_monitor",
    "cursor_position",
    "destroy",
    "get_all_windows",
    "hide",
    "inner_position",
    "inner_size",
    "internal_toggle_maximize",
    "is_always_on_top",
    "is_closable",
    "is_decorated",
    "is_enabled",
    "is_focused",
    "is_fullscreen",
    "is_maximizable",
    "is_maximized",
    "is_minimizable",
    "is_minimized",
    "is_resizable",
    "is_visible",
    "maximize",
    "minimize",
    "monitor_from_point",
    "outer_position",
    "outer_size",
    "primary_monitor",
    "request_user_attention",
    "scale_factor",
    "scene_identifier",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_badge_label",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_enabled",
    "set_focus",
    "set_focusable",
    "set_fullscreen",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_position",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "show",
    "start_dragging",
    "start_resize_dragging",
    "theme",
    "title",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};
// Of the commands that change a window only the maximise toggle is a default; pinning on top is
// granted separately and dragging, closing and every other setter stay out.
constexpr std::string_view window_defaults[] = {
    "get_all_windows",    "scale_factor",
    "inner_position",     "outer_position",
    "inner_size",         "outer_size",
    "is_fullscreen",      "is_minimized",
    "is_maximized",       "is_focused",
    "is_decorated",       "is_resizable",
    "is_maximizable",     "is_minimizable",
    "is_closable",        "is_visible",
    "is_enabled",         "title",
    "current_monitor",    "primary_monitor",
    "monitor_from_point", "available_monitors",
    "cursor_position",    "theme",
    "is_always_on_top",   "activity_name",
    "scene_identifier",   "internal_toggle_maximize",
};

// The spans view the static arrays above, so the table owns nothing and stays constexpr.
struct core_service {
    std::string_view name;
    std::span<const std::string_view> commands;
    std::span<const std::string_view> default_commands;
};

// core_default_order names the same nine services as this table, in another order. The umbrella's
// members therefore line up one to one with the service manifests stored under these names.
constexpr core_service core_services[] = {
    {"app", app_commands, app_defaults},          {"event", event_commands, event_defaults},
    {"image", image_commands, image_defaults},    {"menu", menu_commands, menu_defaults},
    {"path", path_commands, path_defaults},       {"resources", resources_commands, resources_defaults},
    {"tray", tray_commands, tray_defaults},       {"webview", webview_commands, webview_defaults},
    {"window", window_commands, window_defaults},
};

// The order in which "core:default" names the services' default sets.
constexpr std::string_view core_default_order[] = {
    "path", "event", "window", "webview", "app", "image", "resources", "menu", "tray",
};

// For example, "window" becomes "core:window".
std::string core_key(std::string_view service) {
    return "core:" + std::string{service};
}

// Each command gets its permissions from add_per_command_permissions. The default set then lists
// per_command_identifier("allow", command) for each default command, in the order of the default
// list. For "path", the first member is the allow identifier of resolve_directory.
permission_manifest build_service_manifest(const core_service& service) {
    permission_manifest manifest;
    for (std::string_view command : service.commands) add_per_command_permissions(manifest, command);
    permission_set defaults{"default", "", {}};
    for (std::string_view command : service.default_commands)
        defaults.members.push_back(per_command_identifier("allow", command));
    manifest.default_set = std::move(defaults);
    return manifest;
}

// The members follow core_default_order rather than core_services, so the first is
// "core:path:default" and the last is "core:tray:default".
permission_manifest build_core_umbrella() {
    permission_set defaults{"default", "", {}};
    for (std::string_view service : core_default_order) defaults.members.push_back(core_key(service) + ":default");
    permission_manifest manifest;
    manifest.default_set = std::move(defaults);
    return manifest;
}

} // namespace

void add_core_manifests(manifest_map& manifests) {
    // insert_or_assign replaces any manifest already stored under the same key, so these versions
    // win over earlier entries named "core" or "core:<service>".
    manifests.insert_or_assign("core", build_core_umbrella());
    for (const core_service& service : core_services)
        manifests.insert_or_assign(core_key(service.name), build_service_manifest(service));
}

} // namespace qm::acl
