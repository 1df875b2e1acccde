#pragma once

#include <string_view>

// The backend's compiled-in files: the request filter's rules (src/shell/filters/) and the web
// view's own page script (src/shell/scripts/context_menu.js).
namespace qm::gtk::embedded {
extern const std::string_view page_origin_rules_json;
extern const std::string_view context_menu_js;
} // namespace qm::gtk::embedded
