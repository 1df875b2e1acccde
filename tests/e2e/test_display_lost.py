"""The display taken away from the running program, as a crashing X server or compositor takes it
from every client (here `xkill -id` on the window, which closes the program's X connection): the
program says so in one line on standard error and ends with status 101, none of its processes is
left once it has let the data folder go, the store is intact, and the next start shows the typing.
A start right after the loss, while a WebKit process of the lost run is still busy, waits for it
instead of sharing the store."""

import fcntl
import glob
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import threading
import time
import unittest

from .harness import APP_FOLDER, DisplayTestCase, Program, keys, pointer_click, processes, wait_for
from .harness.store_files import store_folder, stored_record
from .test_start_during_close import program_processes

TYPED = " typed before the display went"
NETWORK = "WebKitNetworkPr"


def content_text(program):
    return program.run("return document.getElementById('scrollContent').innerText;")


def type_at_the_end(program, play=False):
    """Real keys at the end of the script, which the page takes in once the typing pauses, or at
    once with `play` (▶); returns the text shown."""
    before = content_text(program)
    pointer_click(program, "#scrollContent", fy=0.05)
    keys(program, "ctrl+End")
    program.xdotool("type", "--delay", "20", TYPED)
    wait_for(lambda: content_text(program) == before + TYPED, what="the typing")
    if play:
        pointer_click(program, "#playPauseBtn")
    return before + TYPED


def take_the_display_away(program):
    subprocess.run(["xkill", "-id", str(program.main_window)], env=program.env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def folder_lock_free(home):
    """True when the data folder's lock can be taken, as a later start takes it (let go at once)."""
    with open(os.path.join(home, APP_FOLDER, "instance.lock"), "rb") as lock:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            return False
        fcntl.flock(lock, fcntl.LOCK_UN)
        return True


def set_aside(home):
    """The store's folders that a start found damaged or empty and moved aside."""
    return glob.glob(store_folder(home) + ".damaged-*") + glob.glob(store_folder(home) + ".empty-*")


def stored_text(home):
    """The current preset's text on disk; None while there is none (or WebKit is still making its table)."""
    try:
        stored = stored_record(home)
    except sqlite3.OperationalError:
        return None
    if stored is None:
        return None
    record = json.loads(stored)
    return record["prompts"][record["currentIndex"]]["text"]


class StartWatch(threading.Thread):
    """Watches the processes for a data folder until the keeper has gone: whether another program for
    the folder started while the keeper was still there (the fact that makes this a start during it)."""

    def __init__(self, home, keeper):
        super().__init__(daemon=True)
        self.home, self.keeper = home, keeper
        self.started_meanwhile = False

    def run(self):
        while processes.alive(self.keeper):
            if [pid for pid in program_processes(self.home) if pid != self.keeper] and processes.alive(self.keeper):
                self.started_meanwhile = True
                return
            time.sleep(0.01)


class DisplayLost(DisplayTestCase):

    def home(self):
        home = tempfile.mkdtemp(prefix="qm-display-lost-")
        self.addCleanup(shutil.rmtree, home, True)
        return home

    def start(self, home):
        program = Program(data_home=home, display=self.display)
        self.addCleanup(program.close)
        return program

    def webkit_started(self, program):
        """The program's process and WebKit's below it, once they are there."""
        wait_for(lambda: processes.descendant_named(program.pid(), NETWORK), what="the network process")
        return processes.tree(program.pid())

    def assert_one_line(self, program):
        self.assertEqual(program.exit_status(), 101)
        self.assertEqual(program.stderr(), "[quillmarquee] fatal error on thread 'main': the connection to the "
                                           f"display {self.display.name} was lost\n")

    def assert_next_start_shows(self, home, text):
        """The next start shows the text and finds the store undamaged: nothing is set aside."""
        with Program(data_home=home, display=self.display) as again:
            self.assertEqual(again.shown()["text"], text)
            again.close_window()
            self.assertEqual(again.exit_status(), 0)
        self.assertEqual(set_aside(home), [])

    def test_the_program_says_so_ends_with_all_its_processes_and_keeps_the_typing(self):
        # Two seconds after the typing the page has taken it in and it is on disk; right after ▶ the
        # save is still in WebKit's network process, which writes it once the program has gone.
        for pause, play in ((2.0, False), (0.15, True)):
            with self.subTest(seconds_after_the_typing=pause, played=play):
                home = self.home()
                program = self.start(home)
                text = type_at_the_end(program, play)
                everything = self.webkit_started(program)
                time.sleep(pause)
                take_the_display_away(program)

                self.assert_one_line(program)
                # Once the folder is free for a later start, nothing of the lost run is left.
                wait_for(lambda: folder_lock_free(home), what="the data folder to be let go")
                self.assertEqual([pid for pid in everything if processes.alive(pid)], [])
                wait_for(lambda: program_processes(home) == [], what="the lost run's keeper to end")
                self.assertEqual(stored_text(home), text)
                self.assert_next_start_shows(home, text)

    def test_a_start_right_after_the_loss_waits_for_the_lost_runs_webkit_processes(self):
        home = self.home()
        first = self.start(home)
        text = type_at_the_end(first)
        everything = self.webkit_started(first)
        wait_for(lambda: stored_text(home) == text, what="the save on disk")
        time.sleep(2.0)
        # As on a disk that has stalled: the lost run's network process neither writes nor ends,
        # until it is killed a few seconds later.
        os.kill(processes.descendant_named(first.pid(), NETWORK), signal.SIGSTOP)
        take_the_display_away(first)
        self.assert_one_line(first)
        keeping = program_processes(home)
        self.assertEqual(len(keeping), 1, "nothing holds the data folder for the lost run's processes")
        watch = StartWatch(home, keeping[0])
        watch.start()

        second = self.start(home)
        watch.join(timeout=60)
        self.assertTrue(watch.started_meanwhile, "the lost run had ended before the second start: nothing was tested")
        # Its window is there once the lost run has gone, on the script as that run saved it.
        self.assertIsNotNone(second.window_id())
        self.assertEqual([pid for pid in everything + keeping if processes.alive(pid)], [],
                         "the second start ran beside the lost run's processes")
        self.assertEqual(program_processes(home), [second.pid()])
        self.assertEqual(second.shown()["text"], text)
        second.close_window()
        self.assertEqual(second.exit_status(), 0)
        self.assertEqual(set_aside(home), [])


if __name__ == "__main__":
    unittest.main()
