"""The status line's message at the window's default size: inside the window, painted on screen where
the page puts it, and covered by nothing."""

import os
import subprocess
import unittest

from .harness import ARTIFACTS, ProgramTestCase, wait_for

MESSAGE = "已新建预设 (共 2)"


class StatusLineInView(ProgramTestCase):
    def status_box(self):
        """The status line's text, its rectangle in the page, the window's inner size, and whether it is
        what paints at its centre (the line lets the pointer through, so it is made hit-testable for
        that one look)."""
        return self.program.run("""
            const status = document.getElementById('status');
            const r = status.getBoundingClientRect();
            status.style.pointerEvents = 'auto';
            const top = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            status.style.pointerEvents = '';
            return { text: status.textContent, left: r.left, top: r.top, right: r.right, bottom: r.bottom,
                     width: innerWidth, height: innerHeight, onTop: top === status };""")

    def screen_crop(self, name, box):
        """The part of the X screen under the page rectangle box, as a file in the artifacts."""
        geometry = self.program.xdotool("getwindowgeometry", "--shell", self.program.main_window)
        origin = dict(line.split("=", 1) for line in geometry.split())
        screen = self.program.screenshot_screen(name + "-screen.png")
        crop = os.path.join(ARTIFACTS, name + "-line.png")
        x, y = int(origin["X"]) + int(box["left"]), int(origin["Y"]) + int(box["top"])
        width, height = int(box["right"] - box["left"]), int(box["bottom"] - box["top"])
        subprocess.run(["convert", screen, "-crop", f"{width}x{height}+{x}+{y}", "+repage", crop], check=True)
        return crop

    def test_a_message_shows_inside_the_window_at_the_default_size(self):
        program = self.program
        program.click("#addPromptBtn")
        shown = self.status_box()
        self.assertEqual(shown["text"], MESSAGE)
        self.assertEqual((shown["width"], shown["height"]), (1080, 480))
        self.assertTrue(0 <= shown["left"] and shown["right"] <= 1080 and 0 <= shown["top"] and shown["bottom"] <= 480,
                        shown)
        self.assertTrue(shown["onTop"], shown)
        program.screenshot("status-line-message.png")
        with_message = self.screen_crop("status-with-message", shown)

        # Once the line has cleared itself, the same place on screen looks different: the message was
        # painted there, in the window, not somewhere below the panel's visible part.
        wait_for(lambda: self.status_box()["text"] == "", what="the status line to clear")
        cleared = self.screen_crop("status-cleared", shown)
        compared = subprocess.run(["compare", "-metric", "AE", with_message, cleared, "null:"],
                                  capture_output=True, text=True)
        differing = float(compared.stderr.split()[0])
        self.assertGreater(differing, 50, "no message painted where the status line is")


if __name__ == "__main__":
    unittest.main()
