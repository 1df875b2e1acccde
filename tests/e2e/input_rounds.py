"""What the tests of keys and clicks in their order share (test_keys_around_a_click,
test_click_counts, test_keys_after_pointer_gestures, test_clicks_after_keys), beside the run of the
program they work in (harness/script_lines.py): the scripts' sizes, how many rounds a run takes,
and the paces of the input, which one xdotool command sends so that nothing comes between the keys
and clicks of a round but the pauses its pace asks for."""

from dataclasses import dataclass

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


def check_saved(test, run, size_name):
    """Closes the run as the window manager does: it ends with status 0, and the script on disk is
    the one it showed."""
    status, shown, saved = run.saved_after_close()
    with test.subTest(script=size_name, what="the script on disk"):
        test.assertEqual((status, saved), (0, shown))
