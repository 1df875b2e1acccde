"""Keys typed right after a pointer gesture all reach the page, in their order, and land where the
caret is: after the context menu (a right click, then Escape), a middle click, a chord of two
buttons, a press released outside the window, and a drag of the window by its bar. Each gesture
but the drag is made at the end of a line that holds the caret, and leaves it there; `xyz` is typed
right after it, or after a person's pause. In 20 KB, 200 KB and 1 MiB scripts, several rounds in
one run; asserted on the lines shown, the keys the page received, and the script on disk after the
close."""

import unittest

from .harness import DisplayTestCase
from .harness.pointer_gestures import GESTURES
from .input_rounds import play_rounds

TYPED = ("x", "y", "z")


class KeysAfterPointerGestures(DisplayTestCase):

    def test_keys_typed_after_each_gesture_arrive_in_their_order(self):
        def play(run, k, pace, gesture):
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

        play_rounds(self, self.display, play, gesture=GESTURES)


if __name__ == "__main__":
    unittest.main()
