"""The web view's own context menu: a right press over the playing text opens nothing, reloads
nothing and leaves the next press to the page; over the text being edited it opens the editing
menu."""

import unittest

from Xlib import X

from .harness import Program, wait_for
from .harness.pointer_gestures import open_and_escape_context_menu, watch_display, window_events

ENTER = "\ue007"


def mapped_windows(watch):
    return window_events(watch, X.MapNotify)


def centre(program, element_id):
    return program.run("""
        const r = document.getElementById(arguments[0]).getBoundingClientRect();
        return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];""", element_id)


class ContextMenu(unittest.TestCase):
    def test_a_right_press_on_the_text_being_edited_opens_the_editing_menu(self):
        with Program() as program:
            program.type_into("#scrollContent", "第一行")
            x, y = centre(program, "scrollContent")
            program.xdotool("mousemove", "--window", program.main_window, x, y)
            open_and_escape_context_menu(program)
            self.assertEqual(program.shown()["text"], "第一行")

    def test_a_right_press_while_playing_opens_no_menu_and_the_next_tap_stops(self):
        with Program() as program:
            program.type_into("#scrollContent", "第一行" + ENTER + "第二行")
            program.click("#playPauseBtn")
            self.assertEqual(program.shown()["play"], "⏸")
            # Gone if the page were reloaded.
            program.run("window.__qmMarker = 'still here';")
            area = centre(program, "scrollArea")
            watch = watch_display(program.display.name)
            try:
                program.xdotool("mousemove", "--window", program.main_window, area[0], area[1])
                program.xdotool("click", "3")
                # The same press again, a left one: the page takes it and stops playback. A menu
                # would have taken this press to close itself.
                program.xdotool("click", "1")
                wait_for(lambda: program.shown()["play"] == "▶", what="the tap to stop playback")
                self.assertEqual(mapped_windows(watch), [])
            finally:
                watch.close()
            self.assertEqual(program.run("return window.__qmMarker;"), "still here")


if __name__ == "__main__":
    unittest.main()
