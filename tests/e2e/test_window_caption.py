"""The top bar as the frameless window's caption, driven with the real X pointer: a press and move on
the bar moves the window, on a bar button it does not, at the border it resizes; with a window
manager the bar also moves the window and a double click on it maximises and restores."""

import shutil
import unittest

from .harness import Display, Program, start_window_manager, wait_for, window_geometry

# Records, in the page, every primary press that reached it; a test waits for the page to have seen
# a press before it moves the pointer, so the shell has had its press first.
WATCH_PRESSES = """
    window.__qmPresses = [];
    document.addEventListener('mousedown', (event) => {
        if (event.button === 0) window.__qmPresses.push([event.target.className, event.detail]);
    }, true);"""


class Caption:
    """What the tests below share: points of the page on the screen and a pointer drag."""

    def bar_point(self, shift=0):
        """A point on the bar itself, between the help button and the close button, shifted to the
        right by some pixels. A second press where the last one ended would be a double click."""
        x, y, target = self.program.run("""
            const help = document.getElementById('helpBtn').getBoundingClientRect();
            const close = document.getElementById('closeBtn').getBoundingClientRect();
            const bar = document.querySelector('.drag-handle').getBoundingClientRect();
            const x = Math.round((help.right + close.left) / 2) + arguments[0];
            const y = Math.round(bar.top + bar.height / 2);
            return [x, y, document.elementFromPoint(x, y).className];""", shift)
        self.assertEqual(target, "drag-handle")
        return x, y

    def centre_of(self, css):
        return self.program.run("""
            const r = document.querySelector(arguments[0]).getBoundingClientRect();
            return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];""", css)

    def on_screen(self, point):
        x, y, _, _ = window_geometry(self.program)
        return x + point[0], y + point[1]

    def presses(self):
        return self.program.run("return window.__qmPresses;")

    def press_at(self, point):
        """A real primary press at a point of the page, returned once the page has seen it."""
        seen = len(self.presses())
        self.program.xdotool("mousemove", *self.on_screen(point))
        self.program.xdotool("mousedown", 1)
        wait_for(lambda: len(self.presses()) > seen, what="the page to see the press")

    def move_by(self, start, dx, dy, steps=6):
        """Moves the held pointer from a screen point by (dx, dy) in steps, as a hand would."""
        for i in range(1, steps + 1):
            self.program.xdotool("mousemove", start[0] + dx * i // steps, start[1] + dy * i // steps)

    def drag_window(self, point, dx, dy):
        """Presses at a point of the page, moves the pointer by (dx, dy) and waits until the window
        has followed it, then releases. Returns the window's geometry after the release."""
        before = window_geometry(self.program)
        start = self.on_screen(point)
        self.press_at(point)
        self.move_by(start, dx, dy)
        end = (start[0] + dx, start[1] + dy)

        def followed():
            # A move starts at the first motion after the shell knows the press is on the caption;
            # wiggling one pixel gives it that motion whenever it comes.
            self.program.xdotool("mousemove", end[0] + 1, end[1])
            self.program.xdotool("mousemove", *end)
            return window_geometry(self.program)[:2] == (before[0] + dx, before[1] + dy)

        wait_for(followed, what="the window to follow the pointer")
        self.program.xdotool("mouseup", 1)
        return window_geometry(self.program)

    def settings_open(self):
        return self.program.run("return !document.getElementById('settingsPanel').classList.contains('collapsed');")


class CaptionWithoutWindowManager(Caption, unittest.TestCase):
    """Under a bare X server, as in a kiosk session: the shell moves the window itself."""

    def setUp(self):
        self.program = Program()
        wait_for(self.program.services_ready, what="the services")
        self.program.run(WATCH_PRESSES)

    def tearDown(self):
        self.program.close()

    def test_press_and_move_on_the_bar_moves_the_window_and_the_page_still_takes_clicks(self):
        x, y, width, height = window_geometry(self.program)
        self.assertEqual(self.drag_window(self.bar_point(), 120, 60), (x + 120, y + 60, width, height))
        self.program.screenshot_screen("caption-moved.png")
        # Back by a move up and to the left, past where it started.
        self.assertEqual(self.drag_window(self.bar_point(shift=60), -200, -70), (x - 80, y - 10, width, height))

        # The page was not left thinking the button is still down: a click on the gear acts once.
        open_before = self.settings_open()
        self.program.xdotool("mousemove", *self.on_screen(self.centre_of("#settingsToggle")))
        self.program.xdotool("click", 1)
        wait_for(lambda: self.settings_open() != open_before, what="the gear to toggle the panel")
        self.assertEqual(self.program.run("return getSelection().toString();"), "")

    def test_press_and_move_on_a_bar_button_clicks_it_and_leaves_the_window(self):
        geometry = window_geometry(self.program)
        open_before = self.settings_open()
        gear = self.centre_of("#settingsToggle")
        start = self.on_screen(gear)
        self.press_at(gear)
        # Beyond the drag threshold, still inside the button, so the release clicks it.
        self.move_by(start, 12, 9)
        self.program.xdotool("mouseup", 1)
        wait_for(lambda: self.settings_open() != open_before, what="the gear to toggle the panel")
        self.assertEqual(window_geometry(self.program), geometry)

    def test_press_and_move_at_the_top_border_resizes_instead(self):
        x, y, width, height = window_geometry(self.program)
        bar_x, _ = self.bar_point()
        start = (x + bar_x, y + 2)
        self.program.xdotool("mousemove", *start)
        self.program.xdotool("mousedown", 1)
        self.move_by(start, 0, -40)

        def resized():
            self.program.xdotool("mousemove", start[0], start[1] - 41)
            self.program.xdotool("mousemove", start[0], start[1] - 40)
            return window_geometry(self.program) == (x, y - 40, width, height + 40)

        wait_for(resized, what="the window to grow at its top edge")
        self.program.xdotool("mouseup", 1)


class CaptionWithWindowManager(Caption, unittest.TestCase):
    """Under a window manager (Openbox), which moves the window and maximises it on request."""

    def setUp(self):
        if shutil.which("openbox") is None:
            self.fail("openbox is missing: scripts/setup.sh installs it")
        self.display = Display()
        self.window_manager = start_window_manager(self.display.name)
        self.program = Program(display=self.display)
        wait_for(self.program.services_ready, what="the services")
        self.program.run(WATCH_PRESSES)

    def tearDown(self):
        self.program.close()
        self.window_manager.terminate()
        self.window_manager.wait(timeout=10)
        self.display.close()

    def maximized(self):
        return self.program.invoke("plugin:window|is_maximized", {"label": "main"})["value"]

    def test_press_and_move_on_the_bar_moves_the_window(self):
        x, y, width, height = window_geometry(self.program)
        self.assertEqual(self.drag_window(self.bar_point(), 150, 90), (x + 150, y + 90, width, height))

    def test_double_click_on_the_bar_maximises_and_restores(self):
        geometry = window_geometry(self.program)
        bar = self.bar_point()
        self.program.xdotool("mousemove", *self.on_screen(bar))
        self.program.xdotool("click", "--repeat", 2, "--delay", 80, 1)
        wait_for(self.maximized, what="the window to be maximised")
        wait_for(lambda: window_geometry(self.program)[2:] == (1920, 1080), what="the window to fill the screen")
        self.program.screenshot_screen("caption-maximised.png")

        self.program.xdotool("mousemove", *self.on_screen(self.bar_point(shift=60)))
        self.program.xdotool("click", "--repeat", 2, "--delay", 80, 1)
        wait_for(lambda: not self.maximized(), what="the window to be restored")
        wait_for(lambda: window_geometry(self.program) == geometry, what="the window back where it was")


if __name__ == "__main__":
    unittest.main()
