"""A key typed right after a click lands where it was typed, also when a key that the page leaves to
the web view (Shift, for a capital) came just before the click: with the caret before the second
word of a line, `oHi` typed, a real click further along the same line (past its end) and `there`
typed, both words are where they were typed, and the page received every key once and in its
order, with no Shift after them. In 20 KB, 200 KB and 1 MiB scripts, at a person's pace and with no
pause, several rounds in one run; asserted on the lines shown, the keys the page received, and the
script on disk after the close."""

import unittest

from .harness import DisplayTestCase
from .input_rounds import play_rounds

BEFORE_THE_CLICK = ("o", "shift+h", "i")
AFTER_THE_CLICK = ("t", "h", "e", "r", "e")
# The keydowns the page receives for them: a capital is a Shift and then the letter.
RECEIVED = ["o", "Shift", "H", "i", "t", "h", "e", "r", "e"]


class KeysAroundAClick(DisplayTestCase):

    def test_the_words_typed_before_and_after_a_click_land_where_they_were_typed(self):
        def play(run, k, pace):
            line = run.lines[k]
            at = line.index(" ") + 1
            run.caret_at(k, at)
            run.send("mousemove", "--sync", *run.end_point(k))
            run.forget_input()
            run.send(*pace.keys(*BEFORE_THE_CLICK), *pace.wait(), "click", 1, *pace.wait(), *pace.keys(*AFTER_THE_CLICK))
            wanted = line[:at] + "oHi" + line[at:] + "there"
            run.settle(lambda state: state["lines"][k] == wanted and state["keys"] == RECEIVED)
            state = run.after_a_click(k)
            self.assertEqual((state["lines"][k], state["keys"]), (wanted, RECEIVED))

        play_rounds(self, self.display, play)


if __name__ == "__main__":
    unittest.main()
