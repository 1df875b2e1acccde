"""Text-file import through the real GTK open dialog, the run-time grant it gives the picked file, and
the floating button's bridge request where the user agent does not name Windows."""

import base64
import json
import os
import shutil
import tempfile
import unittest

from .harness import ProgramTestCase

ENTER = "\ue007"
SPEECH = "第一行标题\r\n第二行\r\n".encode()


class ImportAndFloating(ProgramTestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="qm-import-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, ignore_errors=True)
        cls.speech = os.path.join(cls.folder, "speech.txt")
        cls.other = os.path.join(cls.folder, "other.txt")
        for path, content in ((cls.speech, SPEECH), (cls.other, b"never picked\n")):
            with open(path, "wb") as f:
                f.write(content)
        super().setUpClass()
        cls.program.watch_status()

    def test_import_fills_the_rows_preset_and_makes_only_the_picked_file_readable(self):
        program = self.program
        self.assertEqual(program.invoke("plugin:fs|read_text_file", {"path": self.speech}),
                         {"ok": False, "error": "forbidden path: " + self.speech})

        # The import goes into the first row while another preset is current.
        program.click("#addPromptBtn")
        program.click(".prompt-row:nth-child(1) .prompt-import")
        program.choose_in_file_dialog(self.speech)
        program.wait_for_status('已导入 speech.txt → "第一行标题"')

        shown = program.shown()
        self.assertEqual((shown["active"], shown["rows"][0], shown["editing"]), (0, "1. 第一行标题", True))
        self.assertEqual(shown["text"], SPEECH.decode())
        stored = json.loads(program.stored_state())
        self.assertEqual(stored["currentIndex"], 0)
        # The text is kept exactly as read, line ends and the final line break included.
        self.assertEqual((stored["prompts"][0]["title"], stored["prompts"][0]["text"]), ("第一行标题", SPEECH.decode()))

        answer = program.invoke("plugin:fs|read_text_file", {"path": self.speech})
        self.assertTrue(answer["ok"], answer)
        self.assertEqual(base64.b64decode(answer["value"]), SPEECH)
        self.assertEqual(program.invoke("plugin:fs|read_text_file", {"path": self.other}),
                         {"ok": False, "error": "forbidden path: " + self.other})

    def test_floating_button_sends_the_text_and_settings_to_the_bridge(self):
        program = self.program
        program.click("#addPromptBtn")
        program.type_into("#scrollContent", "悬浮稿" + ENTER + "第二行")
        program.click("#startFloatingBtn")
        program.wait_for_status("✓ 已请求启动悬浮窗（若无权限会跳转设置，开启后再次点击）")

        payload = "\u001f".join(["悬浮稿\n第二行", "48", "#ffffff", "30", "70"])
        with open(self.program.bridge_file, "rb") as f:
            self.assertEqual(f.read(), json.dumps({"action": "start", "payload": payload}, ensure_ascii=False,
                                                  separators=(",", ":")).encode())
        # Elsewhere than on Windows the page itself stays as it was.
        state = program.run("""
            const button = document.getElementById('startFloatingBtn');
            return [button.textContent, document.getElementById('playPauseBtn').textContent,
                    document.body.classList.contains('editing'),
                    document.getElementById('settingsPanel').classList.contains('collapsed')];""")
        self.assertEqual(state, ["悬浮", "▶", True, False])


if __name__ == "__main__":
    unittest.main()
