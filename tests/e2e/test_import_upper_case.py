"""Files whose extension is written in capitals are listed by the open dialog under "文本文件" and
are imported like any other."""

import os
import shutil
import tempfile
import unittest

from .harness import Program, wait_for


class UpperCaseExtensions(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qm-import-case-")
        self.program = Program()
        wait_for(self.program.services_ready, what="the services")
        self.program.watch_status()

    def tearDown(self):
        self.program.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def folder_with(self, name, files):
        """A folder holding these files (name to bytes), of which the dialog must list only one."""
        path = os.path.join(self.folder, name)
        os.makedirs(path)
        for file_name, content in files.items():
            with open(os.path.join(path, file_name), "wb") as f:
                f.write(content)
        return path

    def test_upper_case_text_and_markdown_files_are_listed_and_imported(self):
        cases = [
            ("speech", {"SPEECH.TXT": "讲稿标题\n第二行\n".encode(), "notes.doc": b"not listed",
                        "SPEECH.TXT.bak": b"not listed"},
             'SPEECH.TXT', '讲稿标题', "讲稿标题\n第二行\n"),
            ("notes", {"Notes.MD": "# 笔记\n".encode(), "Notes.MDX": b"not listed"},
             'Notes.MD', '# 笔记', "# 笔记\n"),
        ]
        for folder, files, name, title, text in cases:
            with self.subTest(name):
                path = self.folder_with(folder, files)
                self.program.click(".prompt-row:nth-child(1) .prompt-import")
                self.program.open_first_listed_file(path)
                self.program.wait_for_status(f'已导入 {name} → "{title}"')
                self.assertEqual(self.program.shown()["text"], text)


if __name__ == "__main__":
    unittest.main()
