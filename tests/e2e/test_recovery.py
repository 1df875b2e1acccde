"""The shell reloads the page when its web process ends unexpectedly, and gives up with status 101
after three such ends within a minute rather than reloading for ever."""

import os
import signal
import subprocess
import unittest

from .harness import Program, processes, wait_for


def web_process(pid):
    """The program's WebKit web process, or None while it has none."""
    return processes.descendant_named(pid, "WebKitWebProces")


def settled_web_process(program, pid, previous):
    """A web process other than `previous` that has been up a while and has painted the page.
    One killed while WebKit is still starting it is a different failure, fatal to WebKit itself."""
    current = web_process(pid)
    if not current or current == previous or processes.age(current) < 1.0:
        return None
    return current if window_brightness(program) > 0.01 else None


def window_brightness(program):
    """The mean brightness (0 to 1) of the main window's area on the X screen."""
    out = subprocess.run(["import", "-display", program.display.name, "-window", "root", "-crop", "1080x480+240+80",
                          "-format", "%[fx:mean]", "info:"], capture_output=True, text=True).stdout
    return float(out or 0)


class WebProcessEnds(unittest.TestCase):
    def test_reload_then_give_up_after_three_ends_within_a_minute(self):
        program = Program()
        try:
            pid = wait_for(program.pid, what="the program's process")

            first = wait_for(lambda: settled_web_process(program, pid, None), what="the web process")
            os.kill(first, signal.SIGKILL)
            # WebKitWebDriver ends its session when the page's process dies, so the reload is seen on
            # the screen: a new web process paints the page again while the program runs on.
            second = wait_for(lambda: settled_web_process(program, pid, first), what="a new web process")
            self.assertFalse(os.path.exists(program.status_file))

            os.kill(second, signal.SIGKILL)
            third = wait_for(lambda: settled_web_process(program, pid, second), what="a third web process")
            os.kill(third, signal.SIGKILL)
            self.assertEqual(program.exit_status(), 101, program.stderr())
            self.assertIn("the page's web process ended unexpectedly three times within a minute",
                          program.stderr())
        finally:
            program.close()


if __name__ == "__main__":
    unittest.main()
