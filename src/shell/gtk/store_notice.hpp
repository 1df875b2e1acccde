#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace qm::gtk {

// The title of the dialog that tells the user what happened to the saved scripts.
inline constexpr const char* store_notice_title = "墨岚笺 · 文稿数据";

// Lets the user select the dialog's text, so that a path in it can be copied.
void make_text_selectable(GtkMessageDialog* dialog);

// Shows the paragraphs in one message dialog over the window, modal to it, with one OK button.
// It does not wait: the dialog destroys itself when answered or closed.
void show_store_notice(GtkWindow* parent, const std::vector<std::string>& paragraphs);

} // namespace qm::gtk
