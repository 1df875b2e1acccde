"""Every close keeps what the speaker wrote: text typed since the last commit, whichever way the
program is closed; a save that WebKit's network process never wrote because it died; and a save
that a network process stuck at the close would otherwise leave unwritten, or overwrite at the next
start. Asserted on what the next start shows and on the record's bytes on disk."""

import json
import os
import signal
import time
import unittest

from .harness import DisplayTestCase, Program, keys, pointer_click, processes, wait_for
from .harness.seeding import seeded_home
from .harness.store_files import stored_record

SEED = json.dumps({
    "prompts": [{"id": "a", "title": "开场白", "text": "第一稿"}, {"id": "b", "title": "结束语", "text": "谢谢大家"}],
    "currentIndex": 0,
}, ensure_ascii=False, separators=(",", ":"))
TYPED = " and a late correction"
NETWORK = "WebKitNetworkPr"


def content_text(program):
    return program.run("return document.getElementById('scrollContent').innerText;")


class ClosesKeepTheScript(DisplayTestCase):

    def seeded_home(self):
        """A data folder whose store holds SEED, written by a run of the program."""
        return seeded_home(self, SEED, self.program, prefix="qm-close-")

    def program(self, home):
        return Program(data_home=home, display=self.display)

    def wait_for_active(self, program, index):
        wait_for(lambda: program.shown()["active"] == index, what=f"preset {index + 1} to be shown")

    def test_typing_since_the_last_commit_is_kept_at_every_close(self):
        closes = {
            "the close button": lambda program: pointer_click(program, "#closeBtn"),
            "the window manager": lambda program: program.close_window(),
            "SIGTERM": lambda program: os.kill(program.pid(), signal.SIGTERM),
        }
        for name, close in closes.items():
            with self.subTest(close=name):
                home = self.seeded_home()
                with self.program(home) as program:
                    # Real keys at the end of the text, as a speaker corrects the script.
                    pointer_click(program, "#scrollContent", fy=0.05)
                    keys(program, "ctrl+End")
                    program.xdotool("type", "--delay", "20", TYPED)
                    wait_for(lambda: content_text(program) == "第一稿" + TYPED, what="the typing")
                    close(program)
                    self.assertEqual(program.exit_status(), 0)
                    self.assertEqual(program.stderr(), "" if name != "the close button" else
                                     "[quillmarquee] exit_app invoked, terminating\n")
                self.assertEqual(json.loads(stored_record(home))["prompts"][0]["text"], "第一稿" + TYPED)
                with self.program(home) as again:
                    self.assertEqual(again.shown()["text"], "第一稿" + TYPED)

    def test_a_save_the_network_process_never_wrote_is_kept_after_it_died(self):
        home = self.seeded_home()
        with self.program(home) as program:
            network = wait_for(lambda: processes.descendant_named(program.pid(), NETWORK), what="the network process")
            # WebKit writes a save about half a second after the page made it; the process dies first.
            pointer_click(program, "#nextBtn")
            time.sleep(0.1)
            os.kill(network, signal.SIGKILL)
            wait_for(lambda: not processes.alive(network), what="the network process to die")
            # WebKitWebDriver ends its session when the network process dies; the page runs on, and
            # the window is closed as a user would.
            program.close_window()
            self.assertEqual(program.exit_status(), 0)
        self.assertEqual(json.loads(stored_record(home))["currentIndex"], 1)
        with self.program(home) as again:
            self.assertEqual((again.shown()["active"], again.shown()["text"]), (1, "谢谢大家"))

    def test_a_network_process_stuck_at_the_close_never_meets_the_next_start(self):
        home = self.seeded_home()
        with self.program(home) as first:
            network = wait_for(lambda: processes.descendant_named(first.pid(), NETWORK), what="the network process")
            pointer_click(first, "#nextBtn")
            self.wait_for_active(first, 1)
            # As a process stuck on a slow disk: it neither writes nor ends.
            os.kill(network, signal.SIGSTOP)
            pointer_click(first, "#closeBtn")
            self.assertEqual(first.exit_status(), 0)
            self.assertFalse(processes.alive(network), "the stuck network process outlived the program")
        self.assertEqual(json.loads(stored_record(home))["currentIndex"], 1)

        with self.program(home) as second:
            self.assertEqual(second.shown()["active"], 1)
            pointer_click(second, "#prevBtn")
            self.wait_for_active(second, 0)
            second.close_window()
            self.assertEqual(second.exit_status(), 0)
        self.assertEqual(json.loads(stored_record(home))["currentIndex"], 0)
        with self.program(home) as third:
            self.assertEqual(third.shown()["active"], 0)


if __name__ == "__main__":
    unittest.main()
