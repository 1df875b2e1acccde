"""The program's open dialog driven as a person would: the location field (Ctrl+L), a path typed,
Enter. The keys are real X input to the focused dialog, since GTK ignores events sent to a window.

Each run's GSettings make the dialog start in a folder (see Program._write_settings), where it takes
a typed path at the first Enter. The callers say how Enter is pressed and how the dialog's closing
is seen: the end-to-end tests through xdotool, the benchmarks on their own X connection, so that
both ends are timed on its clock."""

import time


def type_location(xdotool, dialog, text):
    """Focuses the dialog, opens its location field and types the text into it.

    xdotool runs xdotool with the given arguments on the program's display; dialog is the dialog's
    window id."""
    xdotool("windowfocus", "--sync", dialog)
    xdotool("key", "ctrl+l")
    xdotool("type", "--delay", "20", text)


def choose(xdotool, dialog, path, press_return, closed_within):
    """Picks the path: types it into the location field, presses Enter once and waits for the
    dialog to close; returns what press_return() returned.

    press_return() presses Enter once; closed_within(seconds) waits at most that long for the
    dialog to close and says whether it has."""
    type_location(xdotool, dialog, path)
    pressed = press_return()
    if not closed_within(30.0):
        raise TimeoutError("the open dialog did not take the typed path")
    return pressed


def open_first_listed(xdotool, dialog, folder, press_return, closed_within):
    """Goes to the folder (its path typed with a final slash, Enter) and opens the first file the
    dialog lists there (Enter again, on the row the dialog selects). A folder in which the dialog
    lists no file leaves the dialog open, and this then times out. Enter is repeated while the
    dialog stays open, since GTK ignores one that arrives before it has read the folder."""
    type_location(xdotool, dialog, folder.rstrip("/") + "/")
    deadline = time.monotonic() + 30
    while True:
        press_return()
        if closed_within(2.0):
            return
        if time.monotonic() > deadline:
            raise TimeoutError(f"the open dialog listed no file to open in {folder}")
