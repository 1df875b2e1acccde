"""Clicks that follow keys lose none of them: `abc` typed, then a real click at the end of another
line, again and again between two lines, leaves every `abc` at the end of the line it was typed
into, and the page received every key once and in its order. In 20 KB, 200 KB and 1 MiB scripts,
at a person's pace and with no pause, several rounds in one run; asserted on the lines shown, the
keys the page received, and the script on disk after the close."""

import unittest

from .harness import DisplayTestCase
from .harness.script_lines import LINES
from .input_rounds import play_rounds

TYPED = ("a", "b", "c")
# How often a round types and then clicks: it ends where it began, in the first of its two lines.
REPEATS = 4


class ClicksAfterKeys(DisplayTestCase):

    def test_every_key_typed_before_each_click_arrives_in_its_line(self):
        def play(run, k, pace):
            pair = (k, (k + 1) % len(LINES))
            before = [run.lines[line] for line in pair]
            ends = [run.end_point(line) for line in pair]
            run.caret_at(pair[0])
            run.forget_input()
            words = []
            for repeat in range(REPEATS):
                words += [*pace.keys(*TYPED), *pace.wait(), "mousemove", *ends[(repeat + 1) % 2], "click", 1, *pace.wait()]
            run.send(*words)
            typed = "".join(TYPED)
            wanted = ([before[0] + typed * ((REPEATS + 1) // 2), before[1] + typed * (REPEATS // 2)], list(TYPED) * REPEATS)

            def shown(state):
                return [state["lines"][line] for line in pair], state["keys"]

            self.assertEqual(shown(run.settle(lambda state: shown(state) == wanted)), wanted)

        play_rounds(self, self.display, play)


if __name__ == "__main__":
    unittest.main()
