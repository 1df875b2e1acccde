#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/config/configuration.hpp"
#include "shell/core/semver.hpp"

namespace qm::acl {
class access_authority;
}
namespace qm::protocol {
struct asset_table;
}

namespace qm::shell {

struct package_info {
    std::string name;
    semantic_version version;
    std::string_view authors;
    std::string_view description;
    std::string_view crate_name;
};

// Pixels are referenced in place: rows top to bottom, four bytes a pixel (red, green, blue, alpha).
struct rgba_image {
    int width = 0;
    int height = 0;
    std::string_view pixels;
};

// Everything the shell needs to know about the program, built once at start-up and never changed.
struct app_context {
    app_context();
    app_context(app_context&&) noexcept;
    app_context& operator=(app_context&&) noexcept;
    ~app_context();

    config::configuration config;
    package_info package;
    std::optional<std::string_view> app_icon;
    rgba_image default_window_icon;
    std::unique_ptr<acl::access_authority> authority;
    std::unique_ptr<protocol::asset_table> assets;
    std::shared_ptr<const std::vector<std::string_view>> global_api_scripts;
};

} // namespace qm::shell
