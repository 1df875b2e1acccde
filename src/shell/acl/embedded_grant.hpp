#pragma once

#include <string_view>

namespace qm::embedded {

// The text of config/capabilities/default.json, compiled in by the build.
extern const std::string_view capability_grant_json;

} // namespace qm::embedded
