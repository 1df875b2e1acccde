"""Playback after real input: a script pasted with Ctrl+V from another program's clipboard plays
from its first line, and a wheel turn during the countdown leaves the digits centred over the
text area. Every assertion is on what the window shows."""

import json
import unittest

from .harness import DisplayTestCase, Program, keys, own_clipboard, pointer_click, wait_for, wheel

SCRIPT = "\n\n".join(f"第 {i} 段：各位好，这是提词稿的一段。" for i in range(1, 81))

# Where a paragraph of the text stands on screen, relative to the scroll area, with the area's
# own scroll position and the boxes of the control bar and the play button.
SHOWN = """
    const [paragraph] = arguments;
    const content = document.getElementById('scrollContent');
    const area = document.getElementById('scrollArea').getBoundingClientRect();
    const walker = document.createTreeWalker(content, NodeFilter.SHOW_TEXT);
    let line = null;
    for (let node = walker.nextNode(); node && !line; node = walker.nextNode()) {
        const at = node.data.indexOf(paragraph);
        if (at < 0) continue;
        const range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + paragraph.length);
        const r = range.getBoundingClientRect();
        line = { top: r.top - area.top, bottom: r.bottom - area.top };
    }
    const box = (e) => { const r = e.getBoundingClientRect(); return [r.top, r.height]; };
    const offset = /^translateY\((-?[\d.e+-]+)px\)/.exec(content.style.transform);
    return {
        line, height: area.height, offset: offset ? -Number(offset[1]) : null,
        lineHeight: parseFloat(getComputedStyle(content).lineHeight),
        scrollTop: document.getElementById('scrollArea').scrollTop,
        bar: [box(document.querySelector('.control-bar')), box(document.getElementById('playPauseBtn'))],
        play: document.getElementById('playPauseBtn').textContent,
    };"""


def in_view(shown):
    """True when the measured line lies at least partly inside the scroll area."""
    line = shown["line"]
    return line is not None and line["bottom"] > 0 and line["top"] < shown["height"]


class PlaybackInput(DisplayTestCase):

    def test_a_script_pasted_with_ctrl_v_plays_from_its_first_line(self):
        with Program(display=self.display) as program:
            owner = own_clipboard(program, SCRIPT)
            self.addCleanup(owner.wait)
            self.addCleanup(owner.terminate)
            pointer_click(program, "#scrollArea", fy=0.3)
            keys(program, "ctrl+a", "ctrl+v")
            wait_for(lambda: "第 80 段" in program.run("return document.getElementById('scrollContent').innerText;"),
                     what="the paste")
            # The caret, and with it the view, end at the last paragraph.
            pasted = program.run(SHOWN, "第 80 段")
            self.assertTrue(in_view(pasted), pasted)
            self.assertFalse(in_view(program.run(SHOWN, "第 1 段")))
            stopped_bar = pasted["bar"]

            pointer_click(program, "#playPauseBtn")
            wait_for(lambda: program.run(SHOWN, "第 1 段")["play"] == "⏸", what="playback")
            self.assertEqual(json.loads(program.stored_state())["prompts"][0]["text"], SCRIPT)
            # The first line comes up from the bottom edge; the last one is nowhere in view.
            first = wait_for(lambda: (lambda s: in_view(s) and s)(program.run(SHOWN, "第 1 段")),
                             what="the first line to enter the area")
            self.assertEqual(first["scrollTop"], 0)
            # It stands where the offset puts it: that far above the area's bottom edge.
            self.assertLess(abs(first["line"]["top"] - (first["height"] - first["offset"])), first["lineHeight"], first)
            self.assertFalse(in_view(program.run(SHOWN, "第 80 段")))
            moved = wait_for(lambda: (lambda s: s["line"]["top"] < first["line"]["top"] - 10 and s)(
                program.run(SHOWN, "第 1 段")), what="the first line to rise")
            self.assertTrue(in_view(moved), moved)
            # Neither the bar nor the play button moved when "⏸" replaced "▶".
            self.assertEqual(moved["bar"], stopped_bar)
            program.screenshot_screen("playback-pasted-first-line.png")

    def test_a_wheel_turn_during_the_countdown_leaves_the_digits_centred(self):
        with Program(display=self.display) as program:
            program.run("document.getElementById('scrollContent').textContent = arguments[0];", SCRIPT)
            centres = """
                const area = document.getElementById('scrollArea');
                const overlay = document.getElementById('countdownOverlay');
                const digit = document.createRange();
                digit.selectNodeContents(overlay);
                const d = digit.getBoundingClientRect();
                const a = area.getBoundingClientRect();
                return { shown: !overlay.hidden, digit: overlay.textContent, scrollTop: area.scrollTop,
                         dx: d.left + d.width / 2 - (a.left + a.width / 2),
                         dy: d.top + d.height / 2 - (a.top + a.height / 2) };"""
            # The countdown lasts three seconds; on a slow machine it may end before the wheel has
            # scrolled, and then it is started again, which also scrolls the text back to its top.
            seen = None
            for _ in range(5):
                pointer_click(program, "#resetBtn")
                wait_for(lambda: program.run(centres)["shown"], what="the countdown")
                wheel(program, "#scrollArea", 6, fx=0.25)
                state = wait_for(lambda: (lambda s: (s["scrollTop"] > 0 or not s["shown"]) and s)(program.run(centres)),
                                 what="the wheel to scroll the text")
                if state["shown"]:
                    seen = state
                    program.screenshot_screen("playback-countdown-after-wheel.png")
                    break
            self.assertIsNotNone(seen, "the countdown never outlasted a wheel turn")
            self.assertGreater(seen["scrollTop"], 0)
            self.assertLess(abs(seen["dx"]), 1, seen)
            self.assertLess(abs(seen["dy"]), 1, seen)


if __name__ == "__main__":
    unittest.main()
