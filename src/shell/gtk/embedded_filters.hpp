#pragma once

#include <string_view>

// The content-filter rules, compiled in from src/shell/filters/.
namespace qm::shell::gtk::embedded {
extern const std::string_view page_origin_rules_json;
} // namespace qm::shell::gtk::embedded
