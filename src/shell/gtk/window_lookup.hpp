#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

namespace qm::gtk {

// Finds a top-level window by its label; null when there is none (or it is gone).
using window_lookup = std::function<GtkWindow*(std::string_view label)>;

} // namespace qm::gtk
