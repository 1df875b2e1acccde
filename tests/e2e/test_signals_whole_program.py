"""A closing signal that reaches WebKit's processes together with the program, as a desktop
delivers it: Ctrl+C in a terminal (SIGINT to the job's process group), the terminal closed (SIGHUP
to the group) and a log-out or shutdown (SIGTERM to every process of the program at once). Each is
a close like any other: the typing and every save are there after the next start, on screen and on
disk, and the program ends with status 0."""

import json
import os
import shutil
import signal
import tempfile
import time
import unittest

from .harness import DisplayTestCase, Program, keys, pointer_click, processes, wait_for
from .harness.seeding import write_record
from .harness.store_files import stored_record

SEED = json.dumps({
    "prompts": [{"id": "a", "title": "开场白", "text": "第一稿"}, {"id": "b", "title": "结束语", "text": "谢谢大家"}],
    "currentIndex": 0,
}, ensure_ascii=False, separators=(",", ":"))
TYPED = " typed at the end"


def every_process_at_once(program, sig):
    """The whole tree below the program is listed first, then signalled in one pass, as stopping a
    session's scope does."""
    for pid in processes.tree(program.pid()):
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            pass


WAYS = {
    "SIGINT to the process group (Ctrl+C)": lambda program: os.killpg(program.pid(), signal.SIGINT),
    "SIGHUP to the process group (the terminal closed)": lambda program: os.killpg(program.pid(), signal.SIGHUP),
    "SIGTERM to every process (log-out)": lambda program: every_process_at_once(program, signal.SIGTERM),
}


def content_text(program):
    return program.run("return document.getElementById('scrollContent').innerText;")


class SignalsToTheWholeProgram(DisplayTestCase):
    seed_home = None

    def home(self):
        home = tempfile.mkdtemp(prefix="qm-signals-")
        self.addCleanup(shutil.rmtree, home, True)
        return home

    def seeded_home(self):
        """A data folder whose store holds SEED, as a run of the program wrote it (once for the
        class; each case gets a copy)."""
        cls = type(self)
        if getattr(cls, "seed_home", None) is None:
            cls.seed_home = tempfile.mkdtemp(prefix="qm-signals-seed-")
            cls.addClassCleanup(shutil.rmtree, cls.seed_home, True)
            write_record(self, cls.seed_home, SEED, lambda home: Program(data_home=home, display=self.display))
        home = os.path.join(self.home(), "data")
        shutil.copytree(cls.seed_home, home)
        return home

    def start_as_a_job(self, home):
        program = Program(data_home=home, display=self.display, own_process_group=True)
        try:
            # What makes these signals differ from one to the program alone: WebKit's processes are
            # in the program's process group, which is the job's own.
            group = os.getpgid(program.pid())
            wait_for(lambda: len(processes.tree(program.pid())) > 2, what="WebKit's processes")
            self.assertEqual(group, program.pid())
            self.assertNotEqual(group, os.getpgid(0))
            self.assertTrue(all(os.getpgid(pid) == group for pid in processes.tree(program.pid())))
        except BaseException:
            program.close()
            raise
        return program

    def type_at_the_end(self, program):
        """Real keys at the end of the script, as a speaker corrects it; returns the text shown."""
        before = content_text(program)
        pointer_click(program, "#scrollContent", fy=0.05)
        keys(program, "ctrl+End")
        program.xdotool("type", "--delay", "20", TYPED)
        wait_for(lambda: content_text(program) == before + TYPED, what="the typing")
        return before + TYPED

    def assert_kept(self, home, program, text):
        """The program ended with status 0 and said nothing; the record on disk and the next start
        show the text."""
        self.assertEqual(program.exit_status(), 0)
        self.assertEqual(program.stderr(), "")
        stored = stored_record(home)
        self.assertIsNotNone(stored, "the store holds no record")
        record = json.loads(stored)
        self.assertEqual(record["prompts"][record["currentIndex"]]["text"], text)
        with Program(data_home=home, display=self.display) as again:
            self.assertEqual(again.shown()["text"], text)

    def test_typing_is_kept(self):
        for name, send in WAYS.items():
            with self.subTest(way=name):
                home = self.seeded_home()
                with self.start_as_a_job(home) as program:
                    text = self.type_at_the_end(program)
                    send(program)
                    self.assert_kept(home, program, text)

    def test_the_save_of_play_is_kept_when_the_signal_follows_it(self):
        # ▶ commits the typing and saves; WebKit's network process writes the save about half a
        # second later, and the signal comes before that.
        for name, send in WAYS.items():
            for folder in ("a data folder with a saved store", "a fresh data folder"):
                with self.subTest(way=name, folder=folder):
                    home = self.seeded_home() if folder.startswith("a data") else self.home()
                    with self.start_as_a_job(home) as program:
                        text = self.type_at_the_end(program)
                        pointer_click(program, "#playPauseBtn")
                        time.sleep(0.15)
                        send(program)
                        self.assert_kept(home, program, text)

    def test_after_the_program_is_killed_its_webkit_processes_end_by_themselves(self):
        # They never act on the closing signals, so nothing but the program's own end may end them:
        # a program killed outright must not leave them running with the store open.
        with self.start_as_a_job(self.home()) as program:
            webkit = [pid for pid in processes.tree(program.pid()) if pid != program.pid()]
            os.kill(program.pid(), signal.SIGKILL)
            self.assertEqual(program.exit_status(), 128 + signal.SIGKILL)
            wait_for(lambda: not any(processes.alive(pid) for pid in webkit), timeout=60,
                     what="WebKit's processes to end")


if __name__ == "__main__":
    unittest.main()
