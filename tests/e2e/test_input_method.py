"""Typing through a real pinyin input method (IBus with libpinyin, from Debian) as a speaker does,
with real X keys: the countdown keeps the input method off the text, so nothing typed then lands in
the script; after ▶ and ⏸ by mouse the caret is back where it was and the chosen characters go
there; and a composition that Shift+Tab leaves standing in the text is not saved by the button
that Space then presses. The test runs its own session bus and IBus daemon, so no other run's input method is met."""

import os
import shutil
import subprocess
import tempfile
import unittest

from .harness import DisplayTestCase, Program, keys, pointer_click, wait_for
from .test_editor import TEXT, start_with

# What the input method could reach: the text, whether the script is editable and holds the focus,
# the play button's face, the countdown's digit and the texts saved.
REACH = """
    const content = document.getElementById('scrollContent');
    return {
        text: content.innerText,
        editable: content.contentEditable === 'true',
        focused: content.contains(document.activeElement),
        play: document.getElementById('playPauseBtn').textContent,
        digit: document.getElementById('countdownOverlay').hidden ? null : document.getElementById('countdownOverlay').textContent,
        saved: JSON.parse(localStorage.getItem('prompter-state')).prompts.map((p) => p.text),
    };"""


@unittest.skipUnless(shutil.which("ibus-daemon") and shutil.which("dbus-daemon"), "needs IBus and D-Bus")
class PinyinInputMethod(DisplayTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.config = tempfile.mkdtemp(prefix="qm-ibus-")
        env = dict(os.environ, DISPLAY=cls.display.name, XDG_CONFIG_HOME=cls.config)
        cls.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        cls.addClassCleanup(cls.bus.wait)
        cls.addClassCleanup(cls.bus.terminate)
        env["DBUS_SESSION_BUS_ADDRESS"] = cls.bus.stdout.readline().strip()
        cls.env = env
        # Kept as a child of the test, which stays: an undaemonized daemon ends with its parent.
        cls.daemon = subprocess.Popen(["ibus-daemon", "--xim", "--panel=disable", "--replace"], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.addClassCleanup(cls.daemon.wait)
        cls.addClassCleanup(cls.daemon.terminate)

        def engine_is_pinyin():
            subprocess.run(["ibus", "engine", "libpinyin"], env=env, capture_output=True)
            return subprocess.run(["ibus", "engine"], env=env, capture_output=True, text=True).stdout.strip() == "libpinyin"
        wait_for(engine_is_pinyin, what="IBus with its pinyin engine")

    def setUp(self):
        self.program = Program(display=self.display, env={
            "GTK_IM_MODULE": "ibus", "XMODIFIERS": "@im=ibus", "XDG_CONFIG_HOME": self.config,
            "DBUS_SESSION_BUS_ADDRESS": self.env["DBUS_SESSION_BUS_ADDRESS"]})
        self.addCleanup(self.program.close)

    def reach(self):
        return self.program.run(REACH)

    def type_pinyin(self, letters):
        self.program.xdotool("type", "--delay", "40", letters)

    def caret_at_end(self):
        pointer_click(self.program, "#scrollContent", fy=0.05)
        keys(self.program, "ctrl+End")

    def test_what_is_typed_during_the_countdown_lands_nowhere(self):
        program = self.program
        start_with(program, [("甲", "第一段"), ("乙", "乙稿")])
        self.caret_at_end()
        self.type_pinyin("womenzh")
        wait_for(lambda: self.reach()["text"] != "第一段", what="the composition to show in the text")
        pointer_click(program, "#resetBtn")
        wait_for(lambda: self.reach()["digit"] == "3", what="the countdown")
        # A click into the text and pinyin typed there while the digits count down.
        pointer_click(program, "#scrollContent", fy=0.05)
        self.type_pinyin("nihao")
        during = self.reach()
        program.screenshot_screen("input-method-countdown.png")
        played = wait_for(lambda: (lambda r: r["play"] == "⏸" and r)(self.reach()), what="playback")
        self.assertIsNotNone(during["digit"], "the keys came while the countdown ran")
        self.assertEqual((during["text"], during["focused"]), ("第一段", False))
        self.assertEqual(played["text"], "第一段")
        self.assertEqual(played["saved"], ["第一段", "乙稿"])

    def test_after_play_and_pause_by_mouse_the_chosen_characters_land_at_the_caret(self):
        program = self.program
        start_with(program, [("甲", "第一段\n第二段")])
        pointer_click(program, "#scrollContent", fy=0.05)
        keys(program, "ctrl+Home", "End")
        pointer_click(program, "#playPauseBtn")
        wait_for(lambda: self.reach()["play"] == "⏸", what="playback")
        self.assertFalse(self.reach()["focused"])
        pointer_click(program, "#playPauseBtn")
        wait_for(lambda: (lambda r: r["editable"] and r["focused"])(self.reach()), what="the caret back in the text")
        self.type_pinyin("nihao")
        program.xdotool("key", "space")
        try:
            wait_for(lambda: program.run(TEXT) == "第一段你好\n第二段", timeout=15, what="the chosen characters")
        except TimeoutError:
            self.assertEqual(program.run(TEXT), "第一段你好\n第二段")
        pointer_click(program, "#playPauseBtn")
        wait_for(lambda: self.reach()["play"] == "⏸", what="playback")
        self.assertEqual(self.reach()["saved"], ["第一段你好\n第二段"])

    def test_a_composition_left_by_shift_tab_is_not_saved_by_the_button_space_presses(self):
        program = self.program
        start_with(program, [("甲", "第一段"), ("乙", "乙稿")])
        self.caret_at_end()
        self.type_pinyin("womenzh")
        wait_for(lambda: self.reach()["text"] != "第一段", what="the composition to show in the text")
        # Backwards from the text through the caption bar and round to the second preset's row.
        on_row = "return document.activeElement === document.querySelector('.prompt-row:nth-child(2) .prompt-title');"
        for _ in range(40):
            program.xdotool("key", "shift+Tab")
            if wait_for(lambda: not self.reach()["focused"], what="the focus out of the text") and program.run(on_row):
                break
        self.assertTrue(program.run(on_row), "Shift+Tab reached the second preset's row")
        self.assertNotEqual(self.reach()["text"], "第一段", "the composition still stands in the text")
        program.xdotool("key", "space")
        switched = wait_for(lambda: (lambda r: r["text"] == "乙稿" and r)(self.reach()), what="the switch")
        self.assertEqual(switched["saved"], ["第一段", "乙稿"])


if __name__ == "__main__":
    unittest.main()
