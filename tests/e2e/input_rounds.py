"""What the tests of keys and clicks in their order share (test_keys_around_a_click,
test_click_counts, test_keys_after_pointer_gestures, test_clicks_after_keys): the scripts' sizes,
the paces of the input, which one xdotool command sends so that nothing comes between the keys and
clicks of a round but the pauses its pace asks for, and the rounds they play in runs of the
program (harness/script_lines.py)."""

from dataclasses import dataclass

from .harness.script_lines import LINES, ScriptRun

SIZES = {"20 KB": 20_000, "200 KB": 200_000, "1 MiB": 1 << 20}
# Rounds of each pace in one run: fewer where every key takes seconds.
ROUNDS = {"20 KB": 3, "200 KB": 2, "1 MiB": 1}


@dataclass(frozen=True)
class Pace:
    """How fast a round's input comes: milliseconds between keys, and seconds between the typing
    and a click (either way round)."""
    key_delay: int
    pause: float

    def keys(self, *names):
        """xdotool's words for the keys (xdotool key names), at this pace."""
        return ["key", "--delay", self.key_delay, *names]

    def wait(self):
        """xdotool's words for this pace's pause between typing and a click (none for no pause)."""
        return ["sleep", self.pause] if self.pause else []


PACES = {"no pause": Pace(key_delay=5, pause=0), "a person's pace": Pace(key_delay=120, pause=0.3)}


def play_rounds(test, display, play, **choices):
    """In one run of the program for each script size (harness/script_lines.py), plays
    `play(run, k, pace, **choice)` in turn for every pace, every combination of the choices' names
    (each choice a table, e.g. clicks={"double": 2, "triple": 3}) and ROUNDS[size] times, each in a
    subTest; k is the line the round works in, the next one each round. After each run the program
    is closed as the window manager does: it ends with status 0, and the script on disk is the one
    it showed."""
    combinations = [{}]
    for choice, table in choices.items():
        combinations = [dict(combination, **{choice: name}) for combination in combinations for name in table]
    for size_name, size in SIZES.items():
        with ScriptRun(display, size) as run:
            rounds = [(pace, combination, n) for pace in PACES for combination in combinations
                      for n in range(ROUNDS[size_name])]
            for i, (pace, combination, n) in enumerate(rounds):
                with test.subTest(script=size_name, pace=pace, **combination, round=n):
                    play(run, i % len(LINES), PACES[pace], **combination)
            status, shown, saved = run.saved_after_close()
            with test.subTest(script=size_name, what="the script on disk"):
                test.assertEqual((status, saved), (0, shown))
