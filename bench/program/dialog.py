"""The program's open dialog driven as a person would: the location field (Ctrl+L), the path typed,
Enter. The keys are real X input to the focused dialog, since GTK ignores events sent to a window.

GTK ignores an Enter that comes before the chooser has looked up the typed folder, and nothing
shows when it has, so Enter is pressed again while the dialog stays open. On a loaded machine the
typing itself has been seen to go astray (the location field not yet open), so after a few presses
the path is typed afresh over whatever the field holds."""


def enter_path(xdotool, dialog, path, press_return, gone_within, attempts=5, presses=3):
    """Types the path into the dialog's location field and presses Return until the dialog goes;
    returns what the last press_return() returned.

    xdotool runs xdotool with the given arguments on the program's display; dialog is the dialog's
    window id; press_return() presses Return once; gone_within(seconds) waits at most that long for
    the dialog to go and says whether it has."""
    for _ in range(attempts):
        xdotool("windowfocus", "--sync", dialog)
        xdotool("key", "ctrl+l")
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "20", path)
        for _ in range(presses):
            pressed = press_return()
            if gone_within(2.0):
                return pressed
    raise TimeoutError("the open dialog did not take the typed path")
