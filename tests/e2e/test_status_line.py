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

    def differing(self, first, second):
        """How many pixels of two crops differ."""
        compared = subprocess.run(["compare", "-metric", "AE", first, second, "null:"], capture_output=True, text=True)
        return float(compared.stderr.split()[0])

    def test_a_message_shows_inside_the_window_at_the_default_size(self):
        program = self.program
        # The empty line as it is painted before the message; the line is sticky, so the message
        # comes in the same place.
        empty = self.status_box()
        blank = self.screen_crop("status-empty", empty)
        program.click("#addPromptBtn")
        shown = self.status_box()
        self.assertEqual(shown["text"], MESSAGE)
        self.assertEqual([shown[side] for side in ("left", "top", "right", "bottom")],
                         [empty[side] for side in ("left", "top", "right", "bottom")])
        self.assertEqual((shown["width"], shown["height"]), (1080, 480))
        self.assertTrue(0 <= shown["left"] and shown["right"] <= 1080 and 0 <= shown["top"] and shown["bottom"] <= 480,
                        shown)
        self.assertTrue(shown["onTop"], shown)
        program.screenshot("status-line-message.png")

        # The message is painted there on the screen, in the window, not somewhere below the panel's
        # visible part. The screen may show it a frame or two after the page has it, so the crop is
        # taken again until it does, within the message's life.
        def painted():
            crop = self.screen_crop("status-with-message", shown)
            return crop if self.differing(crop, blank) > 50 else None

        with_message = wait_for(painted, timeout=2.5, what="the message on screen")

        # Once the line has cleared itself, the same place looks different again.
        wait_for(lambda: self.status_box()["text"] == "", what="the status line to clear")
        cleared = self.screen_crop("status-cleared", shown)
        self.assertGreater(self.differing(with_message, cleared), 50, "the message stayed painted after it cleared")

if __name__ == "__main__":
    unittest.main()
