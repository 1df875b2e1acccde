"""Keys typed right after a pointer gesture all reach the page, in their order, and land where the
caret is: after the context menu (a right click, then Escape), a middle click, a chord of two
buttons, a press released outside the window, and a drag of the window by its bar. Each gesture
but the drag is made at the end of a line that holds the caret, and leaves it there; `xyz` is typed
right after it, or after a person's pause. In 20 KB, 200 KB and 1 MiB scripts, several rounds in
one run; asserted on the lines shown, the keys the page received, and the script on disk after the
close."""

import unittest

from Xlib import X

from .harness import DisplayTestCase, wait_for
from .input_rounds import LINES, PACES, ROUNDS, SIZES, ScriptRun
from .test_context_menu import watch_display, window_events

TYPED = ("x", "y", "z")
# How far a drag by the bar moves the window.
DRAG = (60, 30)


def bar_point(run):
    """A point on the bar between the help button and the close button, on the screen."""
    x, y = run.program.run("""
        const help = document.getElementById('helpBtn').getBoundingClientRect();
        const close = document.getElementById('closeBtn').getBoundingClientRect();
        const bar = document.querySelector('.drag-handle').getBoundingClientRect();
        return [Math.round((help.right + close.left) / 2), Math.round(bar.top + bar.height / 2)];""")
    origin = run.origin()
    return origin[0] + x, origin[1] + y


# Each gesture is made at a point of line k, where the pointer stands, and returns the xdotool words
# that end it, so that the keys can follow them at once.
def context_menu(run, k):
    watch = watch_display(run.program.display.name)
    try:
        run.send("click", 3)
        menu = wait_for(lambda: window_events(watch, X.MapNotify), what="the context menu")
        run.send("key", "Escape")
        # Keys sent before the menu has let its grab of the keyboard go would go to the menu.
        gone = []
        wait_for(lambda: gone.extend(window_events(watch, X.UnmapNotify)) or set(menu) <= set(gone),
                 what="the context menu to close")
    finally:
        watch.close()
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


class KeysAfterPointerGestures(DisplayTestCase):

    def test_keys_typed_after_each_gesture_arrive_in_their_order(self):
        for size_name, size in SIZES.items():
            with ScriptRun(self, self.display, size) as run:
                rounds = [(gesture, pace, n) for pace in PACES for gesture in GESTURES
                          for n in range(ROUNDS[size_name])]
                for i, (gesture, pace_name, n) in enumerate(rounds):
                    k = i % len(LINES)
                    pace = PACES[pace_name]
                    with self.subTest(script=size_name, gesture=gesture, pace=pace_name, round=n):
                        line = run.lines[k]
                        run.caret_at(k)
                        run.send("mousemove", "--sync", *run.end_point(k))
                        run.forget_input()
                        make, caret_stays = GESTURES[gesture]
                        run.send(*make(run, k), *pace.wait(), *pace.keys(*TYPED))
                        wanted = (line + "".join(TYPED) if caret_stays else line, list(TYPED))

                        def shown(state):
                            return state["lines"][k], state["keys"]

                        self.assertEqual(shown(run.settle(lambda state: shown(state) == wanted)), wanted)
                shown_text, saved = run.saved_after_close()
            with self.subTest(script=size_name, what="the script on disk"):
                self.assertEqual(saved, shown_text)


if __name__ == "__main__":
    unittest.main()
