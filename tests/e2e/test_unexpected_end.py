"""Typing is kept moments after it is typed, whatever ends the run: real keys typed into the script,
a pause of two seconds as a speaker makes one, and then SIGKILL of every process of the program at
once, of its web process (the page that comes back shows the typing) or of its network process; the
next start shows the typing, and the record on disk holds it. The window losing the focus reaches the
page, which takes the edit in at once and keeps the caret; and after a click on another preset's row,
typing goes nowhere, as in a GTK window with a button focused."""

import json
import os
import signal
import sqlite3
import subprocess
import time
import unittest

from .harness import DisplayTestCase, Program, pointer_click, processes, wait_for
from .harness.seeding import seeded_home
from .harness.store_files import stored_record
from .test_signals_whole_program import every_process_at_once
from .test_typing_before_close import CARET_AT_END, caret_at_end

FIRST, SECOND = "第一稿", "谢谢大家"
SEED = json.dumps({
    "prompts": [{"id": "a", "title": "开场白", "text": FIRST}, {"id": "b", "title": "结束语", "text": SECOND}],
    "currentIndex": 0,
}, ensure_ascii=False, separators=(",", ":"))
TYPED = " typed before the end"
# A speaker's pause after typing, longer than the page waits before it takes the edit in.
PAUSE_S = 2.0
# Typed after the click on a row; one key each.
NOWHERE = "typed nowhere"
WEB, NETWORK = "WebKitWebProces", "WebKitNetworkPr"

TEXT = "return document.getElementById('scrollContent').innerText;"


def texts_on_disk(home):
    """The preset texts of the record in the store, or None while it cannot be read (a write under way)."""
    try:
        stored = stored_record(home)
    except sqlite3.DatabaseError:
        return None
    return None if stored is None else [preset["text"] for preset in json.loads(stored)["prompts"]]


def kill_descendant(program, name):
    pid = wait_for(lambda: processes.descendant_named(program.pid(), name), what=name)
    os.kill(pid, signal.SIGKILL)
    wait_for(lambda: not processes.alive(pid), what=f"{name} to die")
    return pid


class AnotherWindow:
    """A plain X window of another client, which takes the keyboard focus from the program's window
    as a click into another program does (there is no window manager to ask)."""

    def __init__(self, display_name):
        from Xlib import X, display as xdisplay
        self.display = xdisplay.Display(display_name)
        screen = self.display.screen()
        self.window = screen.root.create_window(0, 0, 50, 50, 0, screen.root_depth, X.InputOutput, X.CopyFromParent)
        self.window.map()
        self.display.sync()

    def take_focus(self):
        from Xlib import X
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.display.sync()

    def close(self):
        self.window.destroy()
        self.display.close()


class UnexpectedEnds(DisplayTestCase):

    def program(self, home):
        return Program(data_home=home, display=self.display)

    def seeded_home(self):
        return seeded_home(self, SEED, self.program, prefix="qm-unexpected-")

    def type_and_pause(self, program):
        """Real keys at the end of the first script, then the speaker's pause; returns the text."""
        caret_at_end(program)
        program.xdotool("type", "--delay", "20", TYPED)
        wait_for(lambda: program.run(TEXT) == FIRST + TYPED, what="the typing")
        time.sleep(PAUSE_S)
        # WebKit's network process writes a save about half a second after the page made it; on a
        # busy machine that may take longer, and the end below is meant to meet a written store.
        wait_for(lambda: texts_on_disk(program.data_home) == [FIRST + TYPED, SECOND], timeout=15,
                 what="the typing in the store after the pause")
        return FIRST + TYPED

    def assert_next_start_shows(self, home, text):
        self.assertEqual(texts_on_disk(home), [text, SECOND])
        with self.program(home) as again:
            self.assertEqual(again.shown()["text"], text)

    def test_every_process_killed_at_once(self):
        # As the OOM killer or a power cut ends it: nothing of the program can act on its end.
        home = self.seeded_home()
        with self.program(home) as program:
            text = self.type_and_pause(program)
            every_process_at_once(program, signal.SIGKILL)
            self.assertEqual(program.exit_status(), 128 + signal.SIGKILL)
        self.assert_next_start_shows(home, text)

    def test_a_webkit_process_killed(self):
        for name in (WEB, NETWORK):
            with self.subTest(process=name):
                home = self.seeded_home()
                with self.program(home) as program:
                    text = self.type_and_pause(program)
                    killed = kill_descendant(program, name)
                    # The shell loads the page again in a new web process, and WebKit may do so for a
                    # new network process: the page then starts from what was kept.
                    if name == WEB:
                        wait_for(lambda: processes.descendant_named(program.pid(), WEB) not in (None, killed),
                                 what="a new web process")
                    program.attach_anew()
                    wait_for(lambda: program.shown()["text"] == text, what="the page to show the typing")
                    self.assertFalse(os.path.exists(program.status_file), "the program ended")
                    program.close_window()
                    self.assertEqual(program.exit_status(), 0)
                self.assert_next_start_shows(home, text)


class FocusAndTyping(DisplayTestCase):

    def test_the_window_losing_the_focus_takes_the_edit_in_and_keeps_the_caret(self):
        home = seeded_home(self, SEED, lambda h: Program(data_home=h, display=self.display), prefix="qm-focus-")
        other = AnotherWindow(self.display.name)
        self.addCleanup(other.close)
        with Program(data_home=home, display=self.display) as program:
            # At the window's blur, once the page's own listener has run: the stored text beside the
            # text shown, and whether the page still had the focus.
            program.run("""
                window.__qmAtBlur = null;
                window.addEventListener('blur', () => {
                    window.__qmAtBlur = {
                        stored: JSON.parse(localStorage.getItem('prompter-state')).prompts[0].text,
                        shown: document.getElementById('scrollContent').innerText,
                        focused: document.hasFocus(),
                    };
                });
                window.__qmHidden = false;
                document.addEventListener('visibilitychange', () => { window.__qmHidden = true; });""")
            caret_at_end(program)
            # Still typing when the focus goes, so no pause has taken anything in before it.
            typing = subprocess.Popen(["xdotool", "type", "--delay", "60", "abcdefghijklmnopqrstuvwxyz" * 2],
                                      env=program.env)
            try:
                wait_for(lambda: len(program.run(TEXT)) > len(FIRST) + 5, what="the typing to begin")
                other.take_focus()
            finally:
                typing.wait()
            at_blur = wait_for(lambda: program.run("return window.__qmAtBlur;"), what="the window's blur")
            self.assertNotEqual(at_blur["shown"], FIRST)
            self.assertEqual(at_blur, {"stored": at_blur["shown"], "shown": at_blur["shown"], "focused": False})
            self.assertFalse(program.run("return window.__qmHidden;"), "a focus loss hides nothing")
            # The keys typed after the focus went reached the other window, not the script.
            self.assertEqual(program.run(TEXT), at_blur["shown"])
            program.xdotool("windowfocus", "--sync", program.main_window)
            wait_for(lambda: program.run("return document.hasFocus();"), what="the focus back")
            self.assertTrue(program.run(CARET_AT_END), "the caret stays where it was")

    def test_typing_after_a_click_on_another_presets_row_goes_nowhere(self):
        home = seeded_home(self, SEED, lambda h: Program(data_home=h, display=self.display), prefix="qm-row-")
        with Program(data_home=home, display=self.display) as program:
            caret_at_end(program)
            pointer_click(program, ".prompt-row:nth-child(2) .prompt-title")
            wait_for(lambda: program.shown()["active"] == 1, what="the other preset")
            program.run("""
                window.__qmKeys = 0;
                window.addEventListener('keydown', () => { window.__qmKeys += 1; }, true);""")
            program.xdotool("type", "--delay", "20", NOWHERE)
            wait_for(lambda: program.run("return window.__qmKeys;") == len(NOWHERE), what="the keys")
            self.assertEqual(program.run(TEXT), SECOND)
            program.close_window()
            self.assertEqual(program.exit_status(), 0)
        self.assertEqual(texts_on_disk(home), [FIRST, SECOND])
        with Program(data_home=home, display=self.display) as again:
            self.assertEqual(again.shown()["text"], SECOND)


if __name__ == "__main__":
    unittest.main()
