"""The script editor as a speaker meets it, with real X input: a drag on the playing text moves what
the window shows and pauses there, Ctrl+Z and Ctrl+Shift+Z (or Ctrl+Y) undo and redo the speaker's
own edits and never bring back a text the page replaced, and a file that is not UTF-8 text is
refused by the import without touching the preset."""

import json
import os
import shutil
import tempfile
import unittest

from .harness import DisplayTestCase, Program, ProgramTestCase, keys, own_clipboard, pointer_click, screen_point, wait_for

SCRIPT = "\n\n".join(f"第 {i} 段：各位好，这是提词稿的一段。" for i in range(1, 81))
NOT_UTF8 = "无法导入：文件不是 UTF-8 编码的文本"

# What the window shows of the text: the content's top edge on screen (its transform included),
# whether the page is in edit mode, and the play button's face.
SHOWN = """
    const content = document.getElementById('scrollContent');
    return {
        top: content.getBoundingClientRect().top,
        editing: document.body.classList.contains('editing') || content.contentEditable !== 'false',
        play: document.getElementById('playPauseBtn').textContent,
    };"""

TEXT = "return document.getElementById('scrollContent').innerText;"


def start_with(program, presets):
    """Loads the page afresh on a state record holding these presets (title, text), the first one
    current, so that the text shown is the page's own rendering of it."""
    record = {
        "prompts": [{"id": f"p{i}", "title": title, "text": text} for i, (title, text) in enumerate(presets)],
        "currentIndex": 0,
        "settings": {"scrollSpeed": 30, "fontSize": 48, "bgTransparency": 70, "fontColor": "#ffffff",
                     "mirrorMode": False, "loopPlayback": True},
    }
    program.run("localStorage.setItem('prompter-state', arguments[0]);", json.dumps(record, ensure_ascii=False))
    program.call("POST", "/refresh", {})
    program.wait_for_page()
    wait_for(lambda: program.run(TEXT) == presets[0][1], what="the stored text")


class DragOnPlayingText(DisplayTestCase):

    def test_a_drag_moves_the_text_shown_by_one_and_a_half_times_and_a_tap_plays_on_from_there(self):
        with Program(display=self.display) as program:
            program.run("document.getElementById('scrollContent').textContent = arguments[0];", SCRIPT)
            pointer_click(program, "#playPauseBtn")
            wait_for(lambda: program.run(SHOWN)["play"] == "⏸", what="playback")
            start = program.run(SHOWN)["top"]
            wait_for(lambda: program.run(SHOWN)["top"] < start - 20, what="the text to rise")
            # Where the text stood when the press came, read as the press arrives, and how far the
            # pointer has moved since, as the page has seen it.
            program.run("""
                window.__qmPress = null;
                document.addEventListener('pointerdown', (event) => {
                    const top = document.getElementById('scrollContent').getBoundingClientRect().top;
                    window.__qmPress = { top, y: event.clientY, moved: 0 };
                }, { capture: true, once: true });
                document.addEventListener('pointermove', (event) => {
                    if (window.__qmPress) window.__qmPress.moved = event.clientY - window.__qmPress.y;
                }, { capture: true });""")

            x, y = screen_point(program, "#scrollArea", fy=0.7)
            program.xdotool("mousemove", "--sync", x, y)
            program.xdotool("mousedown", 1)
            for step in range(1, 5):
                program.xdotool("mousemove", "--sync", x, y - 20 * step)
            press = wait_for(lambda: (lambda p: p and p["moved"] == -80 and p)(program.run("return window.__qmPress;")),
                             what="the page to see the whole movement")
            during = program.run(SHOWN)
            program.screenshot_screen("editor-during-drag.png")
            program.xdotool("mouseup", 1)

            # 80 px up moves the text shown 120 px up, and the page stays out of edit mode.
            self.assertAlmostEqual(press["top"] - during["top"], 120, places=3)
            self.assertEqual((during["editing"], during["play"]), (False, "▶"))
            after = program.run(SHOWN)
            self.assertEqual(after, during)

            # The tap plays on from there: at the first frame of playback the text stands where the
            # drag left it (that frame moves nothing), and from there it rises.
            program.run("""
                window.__qmTopsOnPlay = [];
                const button = document.getElementById('playPauseBtn');
                const observer = new MutationObserver(() => {
                    if (button.textContent !== '⏸') return;
                    observer.disconnect();
                    const record = () => {
                        window.__qmTopsOnPlay.push(document.getElementById('scrollContent').getBoundingClientRect().top);
                        if (window.__qmTopsOnPlay.length < 3) requestAnimationFrame(record);
                    };
                    requestAnimationFrame(record);
                });
                observer.observe(button, { childList: true, characterData: true, subtree: true });""")
            pointer_click(program, "#scrollArea", fy=0.7)
            tops = wait_for(lambda: (lambda t: len(t) == 3 and t)(program.run("return window.__qmTopsOnPlay;")),
                            what="the first frames of playback")
            self.assertEqual(tops[0], after["top"])
            resumed = wait_for(lambda: (lambda s: s["top"] < after["top"] - 5 and s)(program.run(SHOWN)),
                               what="the text to rise again")
            self.assertFalse(resumed["editing"])
            self.assertEqual(resumed["play"], "⏸")


class ScriptEditorHistory(DisplayTestCase):

    def setUp(self):
        self.program = Program(display=self.display)
        self.addCleanup(self.program.close)

    def text_becomes(self, expected):
        """Waits until the edit area shows exactly the expected text; fails with the text it shows
        when it does not come."""
        try:
            wait_for(lambda: self.program.run(TEXT) == expected, timeout=15, what=f"the text {expected!r}")
        except TimeoutError:
            self.assertEqual(self.program.run(TEXT), expected)

    def caret_at_end(self):
        pointer_click(self.program, "#scrollContent", fy=0.05)
        keys(self.program, "ctrl+End")

    def test_undo_and_redo_take_back_and_bring_back_typing_pastes_and_deletions(self):
        program = self.program
        start_with(program, [("稿", "第一段")])
        self.caret_at_end()
        program.xdotool("type", "--delay", "30", " typed")
        self.text_becomes("第一段 typed")
        owner = own_clipboard(program, "粘贴的一句")
        self.addCleanup(owner.wait)
        self.addCleanup(owner.terminate)
        keys(program, "ctrl+v")
        self.text_becomes("第一段 typed粘贴的一句")

        keys(program, "ctrl+z")
        self.text_becomes("第一段 typed")
        keys(program, "ctrl+z")
        self.text_becomes("第一段")
        keys(program, "ctrl+shift+z")
        self.text_becomes("第一段 typed")
        keys(program, "ctrl+y")
        self.text_becomes("第一段 typed粘贴的一句")

        # A whole text deleted by mistake comes back.
        keys(program, "ctrl+a", "Delete")
        wait_for(lambda: program.run(TEXT).strip() == "", what="the deletion")
        keys(program, "ctrl+z")
        self.text_becomes("第一段 typed粘贴的一句")

        # While the text plays the keys do nothing; once stopped, the same undo works.
        pointer_click(program, "#playPauseBtn")
        wait_for(lambda: program.run(SHOWN)["play"] == "⏸", what="playback")
        keys(program, "ctrl+z")
        pointer_click(program, "#playPauseBtn")
        wait_for(lambda: program.run(SHOWN)["editing"], what="edit mode")
        self.assertEqual(program.run(TEXT), "第一段 typed粘贴的一句")
        keys(program, "ctrl+z")
        self.text_becomes("第一段 typed")

    def test_undo_and_redo_never_bring_back_the_text_of_another_preset(self):
        program = self.program
        start_with(program, [("甲", "甲稿第一行"), ("乙", "乙稿")])
        # In the first preset: typing, a deletion of everything that is undone (so WebKit keeps it
        # for a redo), and a second deletion of everything, left for an undo.
        self.caret_at_end()
        program.xdotool("type", "--delay", "30", " edit")
        self.text_becomes("甲稿第一行 edit")
        keys(program, "ctrl+a", "BackSpace")
        wait_for(lambda: program.run(TEXT).strip() == "", what="the deletion")
        keys(program, "ctrl+z")
        self.text_becomes("甲稿第一行 edit")
        keys(program, "ctrl+a", "BackSpace")
        wait_for(lambda: program.run(TEXT).strip() == "", what="the second deletion")

        pointer_click(program, ".prompt-row:nth-child(2) .prompt-title")
        self.text_becomes("乙稿")
        self.caret_at_end()
        program.xdotool("type", "--delay", "30", "x")
        self.text_becomes("乙稿x")
        keys(program, "ctrl+z")
        self.text_becomes("乙稿")
        # Each key that must do nothing is followed by one that does, whose result shows that the
        # first has been handled (the keys are handled in order) and brought nothing back.
        keys(program, "ctrl+z", "ctrl+y")
        self.text_becomes("乙稿x")
        keys(program, "ctrl+shift+z", "ctrl+z")
        self.text_becomes("乙稿")
        keys(program, "ctrl+z", "ctrl+shift+z")
        self.text_becomes("乙稿x")
        keys(program, "ctrl+y", "ctrl+z")
        self.text_becomes("乙稿")
        # Redo keys pressed faster than the first is handled: only the first finds a step to redo,
        # and the speaker's own step is still there to undo and redo afterwards.
        program.xdotool("windowfocus", "--sync", program.main_window)
        program.xdotool("key", "--clearmodifiers", "--delay", "0", "ctrl+shift+z", "ctrl+shift+z", "ctrl+y")
        self.text_becomes("乙稿x")
        keys(program, "ctrl+z")
        self.text_becomes("乙稿")
        keys(program, "ctrl+y")
        self.text_becomes("乙稿x")
        program.screenshot_screen("editor-undo-after-switch.png")


class ImportNotUtf8(ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="qm-import-encoding-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, ignore_errors=True)
        cls.files = {}
        for name, content in (("original.txt", "原稿标题\n第二行".encode()),
                              ("gbk.txt", "旧编辑器保存的稿子\r\n第二行\r\n".encode("gbk")),
                              ("utf16.txt", "统一码稿子\r\n第二行\r\n".encode("utf-16"))):
            cls.files[name] = os.path.join(cls.folder, name)
            with open(cls.files[name], "wb") as f:
                f.write(content)
        super().setUpClass()
        wait_for(cls.program.services_ready, what="the services")
        cls.program.watch_status()

    def test_a_gbk_or_utf16_file_leaves_the_preset_as_it_was_and_says_why(self):
        program = self.program
        program.click(".prompt-row:nth-child(1) .prompt-import")
        program.choose_in_file_dialog(self.files["original.txt"])
        program.wait_for_status('已导入 original.txt → "原稿标题"')
        shown = program.shown()
        stored = program.stored_state()
        for name in ("gbk.txt", "utf16.txt"):
            with self.subTest(name):
                program.run("window.__qmStatusLog = [];")
                program.click(".prompt-row:nth-child(1) .prompt-import")
                program.choose_in_file_dialog(self.files[name])
                program.wait_for_status(NOT_UTF8)
                self.assertEqual(program.shown(), shown)
                self.assertEqual(program.stored_state(), stored)
                self.assertEqual((shown["rows"], shown["text"]), (["1. 原稿标题"], "原稿标题\n第二行"))
                # That message alone (the line may show it more than once, when it repeats the
                # message of the file before).
                self.assertEqual(set(program.status_log()), {NOT_UTF8})
        program.screenshot_screen("editor-import-not-utf8.png")


if __name__ == "__main__":
    unittest.main()
