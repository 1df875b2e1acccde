#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/core/page_origin.hpp"

namespace qm::protocol {
struct asset_table;
}

namespace qm::gtk {

// Registers the scheme on the context; every request is answered from the table, on every path.
void register_page_scheme(WebKitWebContext* context, const protocol::asset_table& assets);

} // namespace qm::gtk
