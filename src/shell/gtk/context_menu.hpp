#pragma once

#include <webkit2/webkit2.h>

namespace qm::gtk {

// True for the web view's menu items that edit text where the user is typing: cut, copy, paste,
// delete, select all, input methods, emoji and spelling. Everything else is dropped: navigation
// and reload (which would drop the typing since the last commit), opening or saving links, images,
// frames and media, the inspector, and text formatting that the plain-text script does not keep.
bool keeps_menu_action(WebKitContextMenuAction action);

// Removes from the menu every item that keeps_menu_action refuses, with the
// separators that are left leading, trailing or doubled. Returns false when nothing is left.
bool filter_context_menu(WebKitContextMenu* menu);

} // namespace qm::gtk
