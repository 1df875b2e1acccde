"""A GTK 3 text field given real X keys through an input method, for the tests to compare the
program's typing with (the field is preedit_probe.py, run as a program of its own).

What an input method makes of some keys (which candidate comes first, what it does with its
composition when the focus leaves) is its own affair; a GTK field given the same keys shows what a
speaker's other programs would make of them. `GtkField(env, work)` starts the field with the
environment that takes it through the input method, focused; `type(...)` sends it xdotool
commands; `settled()` returns what it shows once the input method has handled every key sent to it;
`clear()` empties it; `click_elsewhere()` moves the focus out of it with a real click; `close()`
ends it."""

import os
import subprocess

from .waiting import wait_for

PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "preedit_probe.py")
TITLE = "qm-preedit-probe"
# A key no input method takes and the field leaves alone: sent after the keys that are compared,
# it comes back from the input method only once every key before it has been handled.
MARK = "F12"


class GtkField:

    def __init__(self, env, work):
        self.env = env
        self.output = os.path.join(work, "probe")
        open(self.output, "w").close()
        self.process = subprocess.Popen(["/usr/bin/python3", PROBE, TITLE, self.output], env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        try:
            self.window = wait_for(self._window, what="the GTK field's window")
            self.focus()
        except BaseException:
            self.close()
            raise

    def _window(self):
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid), "--name",
                                f"^{TITLE}$"], env=self.env, capture_output=True, text=True).stdout.split()
        return int(found[0]) if found else None

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True,
                              check=True).stdout

    def focus(self):
        self.xdotool("windowfocus", "--sync", self.window)

    def lines(self):
        with open(self.output) as f:
            return f.read().splitlines()

    def last(self, kind):
        """What the field last wrote of a kind ("preedit", "text"), or "" if nothing yet."""
        prefix = kind + " "
        for line in reversed(self.lines()):
            if line.startswith(prefix):
                return line[len(prefix):]
        return ""

    def preedit(self):
        return self.last("preedit")

    def text(self):
        return self.last("text")

    def type(self, *commands):
        """Real keys (xdotool commands: "type", "nihao", "key", "space", ...) to the focused field."""
        self.xdotool(*commands)

    def settled(self):
        """(text, preedit) once the input method has handled every key sent so far."""
        marks = self.lines().count(f"key {MARK}")
        self.xdotool("key", MARK)
        wait_for(lambda: self.lines().count(f"key {MARK}") > marks, what="the input method to hand the mark back")
        return self.text(), self.preedit()

    def clear(self):
        """Empties the field with real keys (select all, delete)."""
        self.type("key", "ctrl+a", "BackSpace")
        wait_for(lambda: self.text() == "", what="the field to be empty")

    def click_elsewhere(self):
        """A real click on the button beside the entry, which takes the focus as a click on × does,
        and then Shift+Tab back into the entry, so that settled() hears from the input method
        again: it hands the mark back only after what it did at the focus change."""
        out = self.xdotool("getwindowgeometry", "--shell", self.window)
        geometry = dict(line.split("=", 1) for line in out.split())
        # The button is the window's right end.
        x = int(geometry["X"]) + int(geometry["WIDTH"]) - 8
        y = int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2
        focused = self.lines().count("focus elsewhere")
        self.xdotool("mousemove", "--sync", x, y, "click", 1)
        wait_for(lambda: self.lines().count("focus elsewhere") > focused, what="the button to take the focus")
        self.type("key", "shift+Tab")

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
