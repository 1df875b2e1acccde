"""The prompter page keeps its state record in local storage across runs of the real program with the
same data folder, and starts afresh, without touching storage, when the stored value is unreadable."""

import json
import os
import shutil
import tempfile
import unittest

from .harness import DisplayTestCase, Program

STORED = {
    "prompts": [
        {"id": "a", "title": "开场白", "text": "各位好\n今天讲提词器"},
        {"id": "b", "title": "", "text": "第二稿"},
    ],
    "currentIndex": 1,
    "settings": {"scrollSpeed": 55, "fontSize": 60, "bgTransparency": 20, "fontColor": "#fbbf24",
                 "mirrorMode": True, "loopPlayback": False, "extra": "kept"},
}


class StateAcrossRuns(DisplayTestCase):

    def store_and_restart(self, text):
        """Writes the text under the storage key in one run, ends that run as a user would, and
        returns a new run on the same data folder (the caller closes it)."""
        data_home = tempfile.mkdtemp(prefix="qm-state-")
        self.addCleanup(shutil.rmtree, data_home, ignore_errors=True)
        with Program(data_home=data_home, display=self.display) as first:
            first.run("localStorage.setItem('prompter-state', arguments[0]);", text)
            first.close_window()
            self.assertEqual(first.exit_status(), 0)
        return Program(data_home=data_home, display=self.display)

    def test_a_stored_record_is_rendered_in_the_next_run(self):
        text = json.dumps(STORED, ensure_ascii=False, separators=(",", ":"))
        with self.store_and_restart(text) as program:
            self.assertEqual(program.shown(), {
                "rows": ["1. 开场白", "2. 未命名"],
                "active": 1,
                "text": "第二稿",
                "editing": True,
                "speed": ["55", "55"],
                "fontSize": ["60", "60", "60px"],
                "bg": ["20", "20", "0.8"],
                "swatches": ["#fbbf24"],
                "color": "rgb(251, 191, 36)",
                "mirror": [True, True],
                "loop": False,
                "play": "▶",
            })
            # Loading writes nothing back: the stored text is still exactly what was written.
            self.assertEqual(program.stored_state(), text)

            # Kept as artefacts for people to look at; not compared.
            self.assertGreater(os.path.getsize(program.screenshot("page.png")), 0)
            self.assertGreater(os.path.getsize(program.screenshot_screen("page-screen.png")), 0)

    def test_an_unreadable_record_starts_afresh_and_stays_stored_until_the_first_save(self):
        with self.store_and_restart("{not json") as program:
            shown = program.shown()
            self.assertEqual((shown["rows"], shown["active"], shown["text"]), (["1. 预设 1"], 0, ""))
            self.assertEqual(shown["speed"], ["30", "30"])
            self.assertEqual(shown["swatches"], ["#ffffff"])
            self.assertEqual(program.stored_state(), "{not json")

            program.click('.swatch[data-color="#4a9eff"]')
            saved = json.loads(program.stored_state())
            self.assertEqual(list(saved), ["prompts", "currentIndex", "settings"])
            (preset,) = saved["prompts"]
            self.assertEqual((preset["title"], preset["text"]), ("预设 1", ""))
            # A fresh record's preset gets a new id, not the constant one of the default list.
            self.assertRegex(preset["id"], r"^[0-9a-z]+$")
            self.assertNotEqual(preset["id"], "default")
            self.assertEqual(saved["currentIndex"], 0)
            self.assertEqual(saved["settings"], {"scrollSpeed": 30, "fontSize": 48, "bgTransparency": 70,
                                                 "fontColor": "#4a9eff", "mirrorMode": False,
                                                 "loopPlayback": True})


if __name__ == "__main__":
    unittest.main()
