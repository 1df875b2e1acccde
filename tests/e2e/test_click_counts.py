"""A double or triple click just after typing keeps its click count: with the caret at the end of a
line, `xyz` typed and then at once (or after a pause) a real double click on a word of that line
selects the word, and a triple click selects the line; the letters are at the end of the line, and
the page received each press of the click with its count (1, 2 and 3), no more. In 20 KB, 200 KB
and 1 MiB scripts, at a person's pace and with no pause, several rounds in one run; asserted on the
selection and the lines the page shows, the presses and keys it received, and the script on disk
after the close."""

import unittest

from .harness import DisplayTestCase
from .input_rounds import play_rounds

TYPED = ("x", "y", "z")
# The pause between the presses of one double or triple click, well within GTK's double-click time.
CLICK_DELAY_MS = 80
CLICKS = {"double": 2, "triple": 3}


class ClickCounts(DisplayTestCase):

    def test_a_double_click_after_typing_selects_the_word_and_a_triple_click_the_line(self):
        def play(run, k, pace, click):
            line = run.lines[k]
            run.caret_at(k)
            # On the second word, which the letters typed at the end of the line leave in place.
            run.send("mousemove", "--sync", *run.word_point(k, 1))
            run.forget_input()
            run.send(*pace.keys(*TYPED), *pace.wait(), "click", "--repeat", CLICKS[click], "--delay", CLICK_DELAY_MS, 1)
            typed = line + "".join(TYPED)
            selected = line.split(" ")[1] if click == "double" else typed
            presses = [[0, count] for count in range(1, CLICKS[click] + 1)]

            def shown(state):
                # A selected line ends with its line break.
                return state["lines"][k], state["selection"].removesuffix("\n"), state["presses"], state["keys"]

            wanted = (typed, selected, presses, list(TYPED))
            self.assertEqual(shown(run.settle(lambda state: shown(state) == wanted)), wanted)

        play_rounds(self, self.display, play, click=CLICKS)


if __name__ == "__main__":
    unittest.main()
