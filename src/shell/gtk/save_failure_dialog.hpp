#pragma once

#include <gtk/gtk.h>

#include <string>

#include "shell/store/guard.hpp"

namespace qm::gtk {

// Asked at a close by the user's own hand when the last changes could not be written (the disk is
// full or read-only, say): try again, after mending what the reason names, or quit without them.
// Only the quit button gives the changes up; closing the dialog tries again.
class save_failure_dialog {
public:
    enum class answer { try_again, quit };

    // The reason is shown as it is; the advice under it fits its cause.
    save_failure_dialog(const std::string& reason, store::unsaved_cause cause);
    ~save_failure_dialog();
    save_failure_dialog(const save_failure_dialog&) = delete;
    save_failure_dialog& operator=(const save_failure_dialog&) = delete;

    // Shows the dialog and waits for the answer.
    answer run();
    // Answers quit: the program is ending without waiting on the user (a signal came).
    void dismiss();

private:
    GtkWidget* m_dialog = nullptr;
};

} // namespace qm::gtk
