#include "shell/gtk/context_menu.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace qm::gtk {
namespace {

// A list of what stays rather than of what goes, so that an item a later WebKit adds is dropped
// until someone decides it belongs.
constexpr std::array kept_actions{
    WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_COPY,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
    WEBKIT_CONTEXT_MENU_ACTION_DELETE,
    WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
    WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS,
    WEBKIT_CONTEXT_MENU_ACTION_UNICODE,
    WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI,
    WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS,
    WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING,
    WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR,
};

std::vector<WebKitContextMenuItem*> items_of(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuItem*> items;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next)
        items.push_back(WEBKIT_CONTEXT_MENU_ITEM(node->data));
    return items;
}

} // namespace

bool keeps_menu_action(WebKitContextMenuAction action) {
    return std::find(kept_actions.begin(), kept_actions.end(), action) != kept_actions.end();
}

bool filter_context_menu(WebKitContextMenu* menu) {
    for (WebKitContextMenuItem* item : items_of(menu)) {
        if (webkit_context_menu_item_is_separator(item)) continue;
        // A kept item keeps its submenu whole: those are WebKit's own editing helpers (the input
        // methods, the Unicode control characters), whose entries carry no stock action.
        if (!keeps_menu_action(webkit_context_menu_item_get_stock_action(item))) webkit_context_menu_remove(menu, item);
    }
    // Separators only between kept groups: none first, none last, never two in a row.
    bool after_item = false;
    WebKitContextMenuItem* pending_separator = nullptr;
    for (WebKitContextMenuItem* item : items_of(menu)) {
        if (!webkit_context_menu_item_is_separator(item)) {
            after_item = true;
            pending_separator = nullptr;
            continue;
        }
        if (!after_item || pending_separator) webkit_context_menu_remove(menu, item);
        else pending_separator = item;
    }
    if (pending_separator) webkit_context_menu_remove(menu, pending_separator);
    return webkit_context_menu_get_n_items(menu) > 0;
}

} // namespace qm::gtk
