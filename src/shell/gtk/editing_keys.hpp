#pragma once

#include <gdk/gdk.h>
#include <webkit2/webkit2.h>

namespace qm::gtk {

// What a key press asks of the script editor's history.
enum class history_step { none, undo, redo };

// Ctrl+Z undoes; Ctrl+Shift+Z and Ctrl+Y redo. Caps Lock and Num Lock make no difference; any
// other modifier makes it another key.
history_step history_step_for_key(guint keyval, GdkModifierType state);

// Gives the script editor its undo and redo keys, which WebKitGTK binds to nothing in an editable
// page: each goes to the view's editing command, while the page is in edit mode and the command
// can run, and never reaches back past the last time the page set the text itself (see
// editing_history.js). Called once for a view, before its page loads.
void watch_editing_keys(WebKitWebView* view);

} // namespace qm::gtk
