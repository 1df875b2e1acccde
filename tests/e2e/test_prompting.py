"""Prompting in the real program: a typed script plays and a tap stops it; presets, settings and
the typing taken in at the close are found again after a restart."""

import json
import re
import shutil
import tempfile
import unittest

from .harness import DisplayTestCase, Program, wait_for

ENTER = "\ue007"


def scroll_offset(program):
    """How far the text has moved up, from the inline transform the playback engine writes."""
    transform = program.run("return document.getElementById('scrollContent').style.transform;")
    found = re.fullmatch(r"translateY\((-?[\d.e+-]+)px\)( scaleX\(-1\))?", transform)
    return -float(found.group(1)) if found else None


class Prompting(DisplayTestCase):

    def test_a_typed_script_moves_while_playing_and_a_tap_stops_it(self):
        with Program(display=self.display) as program:
            program.type_into("#scrollContent", "第一段脚本" + ENTER + "第二行")
            program.click("#playPauseBtn")
            shown = program.shown()
            self.assertEqual((shown["play"], shown["editing"]), ("⏸", False))
            # Pressing play committed the edit, and the preset was named after its first line.
            stored = json.loads(program.stored_state())
            self.assertEqual(stored["prompts"][0]["text"], "第一段脚本\n第二行")
            self.assertEqual(shown["rows"], ["1. 第一段脚本"])

            first = wait_for(lambda: (scroll_offset(program) or 0) > 0 and scroll_offset(program),
                             what="the text to start moving")
            wait_for(lambda: scroll_offset(program) > first, what="the text to move on")

            program.click("#scrollArea")
            shown = program.shown()
            self.assertEqual((shown["play"], shown["editing"]), ("▶", True))
            self.assertEqual(program.run("return document.getElementById('scrollArea').scrollTop;"), 0)

    def test_presets_and_settings_are_found_as_committed_after_a_restart(self):
        data_home = tempfile.mkdtemp(prefix="qm-prompting-")
        self.addCleanup(shutil.rmtree, data_home, ignore_errors=True)

        with Program(data_home=data_home, display=self.display) as program:
            program.watch_status()
            program.type_into("#scrollContent", "开场白" + ENTER + "大家好")
            program.click("#addPromptBtn")
            program.wait_for_status("已新建预设 (共 2)")
            shown = program.shown()
            self.assertEqual((shown["rows"], shown["active"], shown["text"]), (["1. 开场白", "2. 新预设"], 1, ""))

            program.type_into("#scrollContent", "第二篇稿子")
            program.click(".prompt-row:nth-child(1) .prompt-title")
            program.wait_for_status("已切换: 开场白")
            shown = program.shown()
            self.assertEqual((shown["rows"], shown["active"], shown["text"]),
                             (["1. 开场白", "2. 第二篇稿子"], 0, "开场白\n大家好"))

            program.click(".prompt-row:nth-child(2) .prompt-rename")
            self.assertEqual(program.alert_text(), "重命名预设")
            program.answer_prompt("新标题")
            shown = program.shown()
            self.assertEqual((shown["rows"], shown["active"]), (["1. 开场白", "2. 新标题"], 0))

            program.run("""
                const slider = document.getElementById('speedSlider');
                slider.value = '120';
                slider.dispatchEvent(new Event('input', { bubbles: true }));""")
            program.click('.swatch[data-color="#4ade80"]')
            program.click("#mirrorToggle")
            program.click("#loopToggle")
            program.click(".prompt-row:nth-child(2) .prompt-title")
            program.wait_for_status("已切换: 新标题")

            # Typed and committed by nothing but the close, which takes it in. WebDriver types at the
            # start of the text.
            program.type_into("#scrollContent", " 未提交")
            self.assertEqual(program.click_to_exit("#closeBtn"), 0)

        with Program(data_home=data_home, display=self.display) as program:
            self.assertEqual(program.shown(), {
                "rows": ["1. 开场白", "2. 新标题"],
                "active": 1,
                "text": " 未提交第二篇稿子",
                "editing": True,
                "speed": ["120", "120"],
                "fontSize": ["48", "48", "48px"],
                "bg": ["70", "70", "0.30000000000000004"],
                "swatches": ["#4ade80"],
                "color": "rgb(74, 222, 128)",
                "mirror": [True, True],
                "loop": False,
                "play": "▶",
            })
            stored = json.loads(program.stored_state())
            self.assertEqual([(p["title"], p["text"]) for p in stored["prompts"]],
                             [("开场白", "开场白\n大家好"), ("新标题", " 未提交第二篇稿子")])
            self.assertEqual(stored["currentIndex"], 1)
            self.assertEqual(stored["settings"], {"scrollSpeed": 120, "fontSize": 48, "bgTransparency": 70,
                                                  "fontColor": "#4ade80", "mirrorMode": True,
                                                  "loopPlayback": False})


if __name__ == "__main__":
    unittest.main()
