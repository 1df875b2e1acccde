"""A run of the program showing a script whose first lines are short lines of Latin words, on top of
a long body, for real X keys and clicks at points of those lines: what the page received (every
keydown, every mousedown with its click count) and what it shows (those lines, the selection), and
the script on disk after the window manager's close. The tests of keys and clicks in their order
use it, and so does the benchmark of the time from a key to the page (bench/program/input_latency.py).

Typing into a long script is slow: here WebKit takes some 0.6 s a key in a 200 KB script and 2.5 s
in a 1 MiB one. So a wait for what the page shows is a wait for the page to finish (`settle`): it
ends once the page shows what it should, or once it has shown no change for a while."""

import json
import shutil
import tempfile
import time

from .program import Program
from .seeding import script_of_bytes
from .store_files import stored_record
from .waiting import wait_for

# The lines the rounds work in; all of them in view at the font size below, and short enough to
# stay one line each however much a run types into them.
LINES = ("Alpha bravo charlie", "Delta echo foxtrot", "Golf hotel india", "Juliet kilo lima", "Mike november oscar",
         "Papa quebec romeo")
FONT_SIZE = 20
OTHER_TEXT = "谢谢大家"
# How long the page may show no change before a wait for it ends: longer than a key takes in a
# 1 MiB script on a busy machine.
QUIET = 10.0

# Records, in the page, every keydown (its key) and every mousedown (its button and click count)
# that reaches it; run again, it forgets what it recorded.
WATCH_INPUT = """
    if (window.__qmInput === undefined) {
        window.addEventListener('keydown', (event) => window.__qmInput.keys.push(event.key), true);
        window.addEventListener('mousedown', (event) => window.__qmInput.presses.push([event.button, event.detail]), true);
    }
    window.__qmInput = { keys: [], presses: [] };"""
STATE = """
    const content = document.getElementById('scrollContent');
    return { lines: content.textContent.split('\\n', arguments[0]), keys: window.__qmInput.keys,
             presses: window.__qmInput.presses, selection: getSelection().toString().slice(0, 200) };"""
# The viewport rectangle of the text between two offsets of the script.
RANGE_BOX = """
    const [from, to] = arguments;
    const walker = document.createTreeWalker(document.getElementById('scrollContent'), NodeFilter.SHOW_TEXT);
    const range = document.createRange();
    let seen = 0;
    let started = false;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const length = node.data.length;
        if (!started && seen + length >= from) {
            range.setStart(node, from - seen);
            started = true;
        }
        if (seen + length >= to) {
            range.setEnd(node, to - seen);
            break;
        }
        seen += length;
    }
    const box = range.getBoundingClientRect();
    return [box.left, box.top, box.width, box.height];"""
# Where the caret stands: [the script has the focus, the selection is collapsed, its offset].
CARET = """
    const content = document.getElementById('scrollContent');
    const selection = getSelection();
    if (selection.rangeCount === 0) return null;
    const before = document.createRange();
    before.selectNodeContents(content);
    before.setEnd(selection.focusNode, selection.focusOffset);
    return [document.activeElement === content, selection.isCollapsed, before.toString().length];"""


def line_start(lines, k):
    """The offset in the script at which line k begins."""
    return sum(len(line) + 1 for line in lines[:k])


class ScriptRun:
    """One run of the program on a display, in a data folder of its own (removed at the end),
    showing LINES on top of a body of `size` bytes, with OTHER_TEXT as a second preset. Use as a
    context manager; `program_options` go to Program (env, binary)."""

    def __init__(self, display, size, **program_options):
        self.home = tempfile.mkdtemp(prefix="qm-lines-")
        self.program = Program(data_home=self.home, display=display, **program_options)
        try:
            record = {"prompts": [{"id": "p0", "title": "稿 1", "text": "\n".join(LINES) + "\n" + script_of_bytes(size)},
                                  {"id": "p1", "title": "稿 2", "text": OTHER_TEXT}],
                      "currentIndex": 0, "settings": {"fontSize": FONT_SIZE}}
            self.program.run("localStorage.setItem('prompter-state', arguments[0]);", json.dumps(record, ensure_ascii=False))
            self.program.call("POST", "/refresh", {})
            self.program.wait_for_page()
            self.forget_input()
            wait_for(lambda: self.state()["lines"] == list(LINES), what="the script")
        except BaseException:
            self.close()
            raise
        self.lines = list(LINES)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self.program.close()
        shutil.rmtree(self.home, ignore_errors=True)

    # --- what the page received and shows --------------------------------------------------
    def state(self):
        """The first lines of the script as shown, the keys and presses the page received since
        the last forget_input(), and the selection it shows."""
        return self.program.run(STATE, len(LINES))

    def forget_input(self):
        self.program.run(WATCH_INPUT)

    def settle(self, good):
        """The page's state once good(state) holds, or once it has not changed for QUIET seconds."""
        last, since = None, time.monotonic()
        while True:
            state = self.state()
            if good(state):
                break
            if state != last:
                last, since = state, time.monotonic()
            elif time.monotonic() - since > QUIET:
                break
            time.sleep(0.1)
        self.lines = state["lines"][:len(LINES)]
        return state

    def after_a_click(self, k):
        """The page's state once it has received a real click to the right of line k's end (which
        leaves the caret at that end), sent after everything before: whatever the page was still
        to receive of that reaches it before the click does."""
        presses = len(self.state()["presses"])
        self.send("mousemove", "--sync", *self.end_point(k, beyond=300), "click", 1)
        return self.settle(lambda state: len(state["presses"]) > presses)

    # --- points on the screen ----------------------------------------------------------------
    def origin(self):
        """The window's origin on the screen, which a drag by its bar moves."""
        out = self.program.xdotool("getwindowgeometry", "--shell", self.program.main_window)
        geometry = dict(line.split("=", 1) for line in out.split())
        return int(geometry["X"]), int(geometry["Y"])

    def point(self, k, start, end, fx=0.5):
        """The screen point at fraction fx across the text of line k from offset start to end (in
        the line), half way down."""
        begin = line_start(self.lines, k)
        left, top, width, height = self.program.run(RANGE_BOX, begin + start, begin + end)
        x, y = self.origin()
        return x + round(left + width * fx), y + round(top + height / 2)

    def end_point(self, k, beyond=150):
        """A screen point on line k, to the right of its end, where a click puts the caret at its end."""
        x, y = self.point(k, 0, len(self.lines[k]), 1.0)
        return x + beyond, y

    def word_point(self, k, n):
        """The middle of word n (counted from 0) of line k."""
        words = self.lines[k].split(" ")
        start = sum(len(word) + 1 for word in words[:n])
        return self.point(k, start, start + len(words[n]))

    def caret_at(self, k, offset=None):
        """A real click that puts the caret in line k before the character at the offset (at the end
        of the line without one), returned once the page shows it there. The click is far from the
        points the rounds click at, so that none of theirs makes a double click with it."""
        self.lines = self.state()["lines"][:len(LINES)]
        if offset is None:
            point, offset = self.end_point(k, beyond=400), len(self.lines[k])
        else:
            point = self.point(k, offset, offset + 1, 0.2)
        self.send("mousemove", "--sync", *point, "click", 1)
        wanted = [True, True, line_start(self.lines, k) + offset]
        wait_for(lambda: self.program.run(CARET) == wanted, what=f"the caret in line {k} at {offset}")

    def send(self, *words):
        """One xdotool command: real X input, to whatever has the focus and is under the pointer."""
        self.program.xdotool(*words)

    # --- the end -----------------------------------------------------------------------------
    def saved_after_close(self):
        """Closes the program as the window manager does and returns its exit status, what it
        showed and what is on disk: the first preset's text each."""
        shown = self.program.run("return document.getElementById('scrollContent').innerText;")
        self.program.close_window()
        status = self.program.exit_status()
        self.program.close()
        return status, shown, json.loads(stored_record(self.home))["prompts"][0]["text"]
