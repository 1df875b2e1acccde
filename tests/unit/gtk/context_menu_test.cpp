/*
 * Tests for context-menu filtering. keeps_menu_action decides for each stock action.
 * filter_context_menu removes the items not kept from a WebKitContextMenu, tidies the separators
 * left behind and reports whether anything remains. Menus are built from lists of stock actions
 * with menu_of and read back with entries_of, both using -1 for a separator, so expected menus can
 * be written as plain lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/gtk/context_menu.hpp"
#include "shell/gtk/handles.hpp"

namespace {

using qm::gtk::filter_context_menu;
using qm::gtk::keeps_menu_action;

// One stock action and the answer keeps_menu_action is expected to give for it.
struct action_case {
    WebKitContextMenuAction action;
    bool kept;
};

// Every stock action WebKit offers, and whether the prompter's menu keeps it.
const action_case action_cases[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, false},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, false},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, false},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, false},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, false},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, false},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, false},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, false},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, false},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, false},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, false},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, false},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, false},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, false},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, true},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, true},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, true},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, true},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, true},
    {WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, true},
    {WEBKIT_CONTEXT_MENU_ACTION_UNICODE, true},
    {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, true},
    {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, true},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, true},
    {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, true},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR, true},
    // Formatting would show in the editor but never reach the saved plain text.
    {WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, false},
    {WEBKIT_CONTEXT_MENU_ACTION_BOLD, false},
    {WEBKIT_CONTEXT_MENU_ACTION_ITALIC, false},
    {WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE, false},
    {WEBKIT_CONTEXT_MENU_ACTION_OUTLINE, false},
    {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, false},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, false},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, false},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, false},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, false},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS, false},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP, false},
    {WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, false},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, false},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, false},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE, false},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, false},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, false},
    {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, true},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, true},
    {WEBKIT_CONTEXT_MENU_ACTION_CUSTOM, false},
};

TEST(context_menu, keeps_exactly_the_editing_actions) {
    // The action's number is printed on failure, since a C enum carries no names at run time.
    for (const action_case& c : action_cases) EXPECT_EQ(keeps_menu_action(c.action), c.kept) << "action " << c.action;
}

// A menu built from a list of stock actions; -1 stands for a separator.
WebKitContextMenu* menu_of(const std::vector<int>& entries) {
    // The caller owns the returned menu and must unref it.
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (int entry : entries) {
        // Entries below zero become separators, and the rest are cast to stock actions, so the
        // list may only hold real action numbers.
        webkit_context_menu_append(menu, entry < 0 ? webkit_context_menu_item_new_separator()
                                                   : webkit_context_menu_item_new_from_stock_action(
                                                         static_cast<WebKitContextMenuAction>(entry)));
    }
    return menu;
}

std::vector<int> entries_of(WebKitContextMenu* menu) {
    std::vector<int> entries;
    // Walks the menu's item list in order, reading a separator as -1 and any other item as its
    // stock action.
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        entries.push_back(
            webkit_context_menu_item_is_separator(item) ? -1 : webkit_context_menu_item_get_stock_action(item));
    }
    return entries;
}

struct menu_case {
    const char* what;
    std::vector<int> before;
    std::vector<int> after;
};

// The separator marker, matching the -1 that menu_of and entries_of use.
constexpr int sep = -1;

TEST(context_menu, drops_what_leaves_or_reloads_the_page_with_its_separators) {
    // The first case removes every item, so the filter answers false and the menu is empty. In the
    // second, only the inspector entry goes, and the separator before it goes too since nothing
    // follows it. In the third, removing the link and image entries leaves separators at the
    // start, doubled and at the end around COPY, and all of them are dropped.
    const menu_case cases[] = {
        {"the menu over the page while it plays",
         {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, WEBKIT_CONTEXT_MENU_ACTION_STOP,
          WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
         {}},
        {"the menu over selected text while editing",
         {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, sep,
          WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
          WEBKIT_CONTEXT_MENU_ACTION_DELETE, sep, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, sep,
          WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT},
         {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, sep,
          WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
          WEBKIT_CONTEXT_MENU_ACTION_DELETE, sep, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
        {"a link and an image in pasted text",
         {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, sep,
          WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, sep,
          sep, WEBKIT_CONTEXT_MENU_ACTION_COPY, sep, WEBKIT_CONTEXT_MENU_ACTION_RELOAD},
         {WEBKIT_CONTEXT_MENU_ACTION_COPY}},
    };
    for (const menu_case& c : cases) {
        WebKitContextMenu* menu = menu_of(c.before);
        // The return value is true exactly when some item remains.
        EXPECT_EQ(filter_context_menu(menu), !c.after.empty()) << c.what;
        EXPECT_EQ(entries_of(menu), c.after) << c.what;
        // Each menu is released once its case is checked.
        g_object_unref(menu);
    }
}

TEST(context_menu, a_kept_item_keeps_its_submenu_and_an_unknown_one_goes) {
    // The input methods entries are WebKit's own, without a stock action.
    qm::gtk::gobject_ptr<GSimpleAction> method(g_simple_action_new("qm-test-method", nullptr));
    WebKitContextMenu* methods = webkit_context_menu_new();
    webkit_context_menu_append(methods,
                               webkit_context_menu_item_new_from_gaction(G_ACTION(method.get()), "method", nullptr));
    WebKitContextMenuItem* input =
        webkit_context_menu_item_new_from_stock_action(WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS);
    // The kept INPUT_METHODS item carries this submenu, whose single entry has no stock action of
    // its own.
    webkit_context_menu_item_set_submenu(input, methods);

    WebKitContextMenu* menu = webkit_context_menu_new();
    webkit_context_menu_append(menu, input);
    webkit_context_menu_append(
        menu, webkit_context_menu_item_new_with_submenu("unknown", menu_of({WEBKIT_CONTEXT_MENU_ACTION_COPY})));

    EXPECT_TRUE(filter_context_menu(menu));
    EXPECT_EQ(entries_of(menu), std::vector<int>{WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS});
    // The kept item's submenu still holds its one entry after filtering.
    EXPECT_EQ(webkit_context_menu_get_n_items(webkit_context_menu_item_get_submenu(input)), 1u);
    // input is only used before this line, while menu still holds it.
    g_object_unref(menu);
}

} // namespace
