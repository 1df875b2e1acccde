"""The last keys before a close or a click land where they were typed: real keys typed 5 ms apart
and then at once the window manager's close or SIGTERM, also with every core busy, are all in the
script after the next start; ten keys typed into a long script and then at once a real click on
another preset's row or on ⏭ are all in the first preset and none in the other. Asserted on what
the next start shows and on the record's bytes on disk."""

import contextlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from .harness import DisplayTestCase, Program, keys, pointer_click, screen_point, wait_for
from .harness.seeding import script_of_bytes
from .harness.store_files import stored_record

CLOSES = {
    "the window manager": lambda program: program.close_window(),
    "SIGTERM": lambda program: os.kill(program.pid(), signal.SIGTERM),
}
ROUNDS_PER_WAY = 3
LETTERS = "abcdefghijklmnopqrstuvwxyz"

CLICK_TARGETS = {
    "another preset's row": ".prompt-row:nth-child(2) .prompt-title",
    "⏭": "#nextBtn",
}
SCRIPT_SIZES = {"20 KB": 20_000, "200 KB": 200_000}
TEN_KEYS = "qwertyuiop"
OTHER_TEXT = "谢谢大家"

TEXT = "return document.getElementById('scrollContent').innerText;"
# True while the script has the keyboard focus and a caret with nothing after it.
CARET_AT_END = """
    const content = document.getElementById('scrollContent');
    const selection = window.getSelection();
    if (document.activeElement !== content || selection.rangeCount === 0 || !selection.isCollapsed) return false;
    const rest = document.createRange();
    rest.selectNodeContents(content);
    rest.setStart(selection.focusNode, selection.focusOffset);
    return rest.toString() === '';"""


def show_presets(program, texts):
    """Loads the page afresh on a record holding presets with these texts, the first one current."""
    record = {"prompts": [{"id": f"p{i}", "title": f"稿 {i + 1}", "text": text} for i, text in enumerate(texts)],
              "currentIndex": 0}
    program.run("localStorage.setItem('prompter-state', arguments[0]);", json.dumps(record, ensure_ascii=False))
    program.call("POST", "/refresh", {})
    program.wait_for_page()
    wait_for(lambda: program.run(TEXT) == texts[0], what="the stored text")


def caret_at_end(program):
    """A real click into the script's first line and Ctrl+End, as a speaker starts a correction."""
    height = program.run("return document.getElementById('scrollContent').getBoundingClientRect().height;")
    pointer_click(program, "#scrollContent", fy=min(0.5, 20 / max(height, 1)))
    keys(program, "ctrl+End")
    wait_for(lambda: program.run(CARET_AT_END), what="the caret at the end of the script")


def type_keys(program, text):
    """Real keys, 5 ms apart, to the focused window; returns once the last has been sent."""
    program.xdotool("type", "--delay", "5", text)


@contextlib.contextmanager
def every_core_busy(busy):
    """While the block runs, one busy loop per core this test may use (none unless `busy`)."""
    spinners = [subprocess.Popen([sys.executable, "-c", "while True: pass"])
                for _ in range(len(os.sched_getaffinity(0)) if busy else 0)]
    try:
        yield
    finally:
        for spinner in spinners:
            spinner.kill()
            spinner.wait()


def stored_texts(home):
    return [preset["text"] for preset in json.loads(stored_record(home))["prompts"]]


class LastKeysBeforeTheClose(DisplayTestCase):

    def test_every_letter_typed_right_before_the_close_is_there_after_the_next_start(self):
        home = tempfile.mkdtemp(prefix="qm-late-keys-")
        self.addCleanup(shutil.rmtree, home, True)
        self.program = Program(data_home=home, display=self.display)
        self.addCleanup(lambda: self.program.close())
        show_presets(self.program, ["开场白"])
        rounds = [(way, busy) for busy in (False, True) for way in CLOSES for _ in range(ROUNDS_PER_WAY)]
        # Each start is the previous round's restart: it shows what that round kept, and this
        # round's keys go at its end.
        for n, (way, busy) in enumerate(rounds):
            typed = f" r{n}{LETTERS}"
            with self.subTest(round=n, close=way, cores="busy" if busy else "idle"):
                before = self.program.shown()["text"]
                caret_at_end(self.program)
                with every_core_busy(busy):
                    type_keys(self.program, typed)
                    CLOSES[way](self.program)
                    status = self.program.exit_status()
                self.program.close()
                on_disk = stored_texts(home)[0]
                self.program = Program(data_home=home, display=self.display)
                self.assertEqual(status, 0)
                self.assertEqual(self.program.shown()["text"], before + typed)
                self.assertEqual(on_disk, before + typed)


class LastKeysBeforeAClick(DisplayTestCase):

    def test_ten_keys_typed_before_a_click_on_another_preset_stay_in_the_first(self):
        for size_name, size in SCRIPT_SIZES.items():
            script = script_of_bytes(size)
            for target_name, target in CLICK_TARGETS.items():
                with self.subTest(script=size_name, click=target_name):
                    home = tempfile.mkdtemp(prefix="qm-late-keys-")
                    self.addCleanup(shutil.rmtree, home, True)
                    with Program(data_home=home, display=self.display) as program:
                        show_presets(program, [script, OTHER_TEXT])
                        caret_at_end(program)
                        # The pointer waits over the target, so that the press follows the keys at once.
                        program.xdotool("mousemove", "--sync", *screen_point(program, target))
                        type_keys(program, TEN_KEYS)
                        program.xdotool("click", 1)
                        wait_for(lambda: program.shown()["active"] == 1, what="the other preset")
                        program.close_window()
                        status = program.exit_status()
                    on_disk = stored_texts(home)
                    with Program(data_home=home, display=self.display) as again:
                        shown = again.shown()
                    first, other = on_disk
                    self.assertEqual(status, 0)
                    # The script itself unchanged, the keys after it, and the other preset as it was.
                    self.assertEqual((first[:len(script)] == script, first[len(script):], other),
                                     (True, TEN_KEYS, OTHER_TEXT))
                    # The next start shows the other preset, as the click left it, without the keys.
                    self.assertEqual((shown["active"], shown["text"]), (1, OTHER_TEXT))


if __name__ == "__main__":
    unittest.main()
