"""Pointer gestures after which typing goes on, made with the real X pointer on a ScriptRun
(script_lines.py) at the end of a line that holds the caret: the context menu (a right click, then
Escape), a middle click, a chord of two buttons, a press released outside the window, and a drag of
the window by its bar. Each returns the xdotool words that end it, so that keys can follow them in
the same command; `GESTURES` names them. Also the X events of windows mapped and unmapped, which the
context menu's tests watch too."""

from Xlib import X, display as xdisplay

from .waiting import wait_for

# How far a drag by the bar moves the window.
DRAG = (60, 30)


def window_events(watch, kind):
    """The windows mapped (X.MapNotify) or unmapped (X.UnmapNotify) since the last call."""
    watch.sync()
    windows = []
    while watch.pending_events():
        event = watch.next_event()
        if event.type == kind:
            windows.append(event.window.id)
    return windows


def watch_display(name):
    watch = xdisplay.Display(name)
    watch.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
    watch.sync()
    return watch


def bar_point(run):
    """A point on the bar between the help button and the close button, on the screen."""
    x, y = run.program.run("""
        const help = document.getElementById('helpBtn').getBoundingClientRect();
        const close = document.getElementById('closeBtn').getBoundingClientRect();
        const bar = document.querySelector('.drag-handle').getBoundingClientRect();
        return [Math.round((help.right + close.left) / 2), Math.round(bar.top + bar.height / 2)];""")
    origin = run.origin()
    return origin[0] + x, origin[1] + y


def open_and_escape_context_menu(program):
    """A right click where the pointer stands, and Escape once the context menu it opens shows;
    returns once the menu has gone again."""
    watch = watch_display(program.display.name)
    try:
        program.xdotool("click", 3)
        menu = wait_for(lambda: window_events(watch, X.MapNotify), what="the context menu")
        program.xdotool("key", "Escape")
        # Keys sent before the menu has let its grab of the keyboard go would go to the menu.
        gone = []
        wait_for(lambda: gone.extend(window_events(watch, X.UnmapNotify)) or set(menu) <= set(gone),
                 what="the context menu to close")
    finally:
        watch.close()


# Each gesture is made at a point of line k, where the pointer stands, and returns the xdotool words
# that end it, so that the keys can follow them at once.
def context_menu(run, k):
    open_and_escape_context_menu(run.program)
    return []


def middle_click(run, k):
    return ["click", 2]


def chord(run, k):
    # A press of the primary button, and while it is held, a click of the middle one. (The
    # secondary button would open the context menu.)
    return ["mousedown", 1, "mousedown", 2, "mouseup", 2, "mouseup", 1]


def released_outside(run, k):
    # Out of the window's right edge along the line, so the selection stays collapsed at its end.
    x, y = run.end_point(k)
    right = run.origin()[0] + run.program.run("return window.innerWidth;")
    return ["mousedown", 1, "mousemove", right - 10, y, "mousemove", right + 100, y, "mouseup", 1]


def drag_by_the_bar(run, k):
    start = bar_point(run)
    before = run.origin()
    run.send("mousemove", *start, "mousedown", 1)
    steps = 6
    for i in range(1, steps + 1):
        run.send("mousemove", start[0] + DRAG[0] * i // steps, start[1] + DRAG[1] * i // steps)
    end = (start[0] + DRAG[0], start[1] + DRAG[1])

    def followed():
        # A move starts at the first motion after the shell knows the press is on the bar;
        # wiggling one pixel gives it that motion whenever it comes.
        run.send("mousemove", end[0] + 1, end[1])
        run.send("mousemove", *end)
        return run.origin() == (before[0] + DRAG[0], before[1] + DRAG[1])

    wait_for(followed, what="the window to follow the pointer")
    return ["mouseup", 1]


# Each gesture, and whether the caret stays in the text through it. A press on the bar takes the
# focus from the text, as a press on any part of the page that takes no focus does: the keys typed
# after it reach the page, and no text.
GESTURES = {
    "the context menu": (context_menu, True),
    "a middle click": (middle_click, True),
    "a chord of two buttons": (chord, True),
    "a press released outside the window": (released_outside, True),
    "a drag by the bar": (drag_by_the_bar, False),
}


