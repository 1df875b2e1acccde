#pragma once

#include "shell/protocol/asset_table.hpp"

namespace qm::generated {

// The built page, compiled in by qm_assetgen from the page build's output (library qm_page_assets,
// src/embedded/CMakeLists.txt).
protocol::asset_table page_asset_table();

} // namespace qm::generated
