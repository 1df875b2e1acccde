/*
 * Fills an app_context only from compiled-in data and the asset table passed in: the parsed
 * configuration, package info taken from it, a 16 by 16 icon, the access authority and three
 * global API scripts.
 */
#include "app/context.hpp"

#include "embedded/files.hpp"
#include "embedded/scripts.hpp"
#include "shell/acl/access_authority.hpp"
#include "shell/config/configuration.hpp"
#include "shell/core/semver.hpp"

namespace qm::app {
namespace {

constexpr std::string_view authors = "you";
constexpr std::string_view description = "Standalone quillmarquee window";
constexpr std::string_view crate_name = "quillmarquee";

} // namespace

shell::app_context build_context(protocol::asset_table assets) {
    shell::app_context context;
    context.config = config::parse_configuration(embedded::app_config_json);

    // The record holds the version as text; the package info holds it parsed.
    context.package.name = context.config.product_name;
    context.package.version = shell::parse_semantic_version(context.config.version);
    context.package.authors = authors;
    context.package.description = description;
    context.package.crate_name = crate_name;

    // As RGBA, each of the 16 by 16 pixels takes 4 bytes, 1024 in all.
    context.default_window_icon = shell::rgba_image{16, 16, embedded::window_icon_rgba};
    context.authority = acl::build_access_authority();
    // The context owns the moved-in table through a unique pointer.
    context.assets = std::make_unique<protocol::asset_table>(std::move(assets));
    // Shared read-only, in this order: the base API, then dialog, then fs.
    context.global_api_scripts = std::make_shared<const std::vector<std::string_view>>(std::vector<std::string_view>{
        embedded::global_api_js, embedded::global_api_dialog_js, embedded::global_api_fs_js});
    return context;
}

} // namespace qm::app
