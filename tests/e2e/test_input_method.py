"""Typing a script through a real pinyin input method (IBus with libpinyin), with real X keys and
the real pointer: a composition still pending when the run or the countdown ends is never saved as
text, while what was chosen before stays, also when Shift+Tab leaves it standing and a button then
takes the commit; after ▶ and ⏸ the first key goes to the input method; and the countdown keeps the
input method off the text. Asserted on what the window shows, on the record's bytes on disk and on
what the next start shows."""

import json
import os
import signal
import unittest

from .harness import DisplayTestCase, Program, keys, pointer_click, wait_for
from .harness.input_method import InputMethod
from .harness.seeding import seeded_home
from .harness.store_files import stored_record

FIRST, SECOND = "第一稿", "谢谢大家"
SEED = json.dumps({
    "prompts": [{"id": "a", "title": "开场白", "text": FIRST}, {"id": "b", "title": "结束语", "text": SECOND}],
    "currentIndex": 0,
}, ensure_ascii=False, separators=(",", ":"))
# Pinyin with its first candidate, which the space key chooses.
CHOSEN = ("nihao", "你好")
# Left unchosen, IBus shows its guess "我们中" in the text as the preedit.
PENDING = "womenzh"


def content_text(program):
    return program.run("return document.getElementById('scrollContent').innerText;")


def countdown_shown(program):
    return program.run("return !document.getElementById('countdownOverlay').hidden;")


def settled(read, good, timeout=15):
    """What read() gives once good() holds for it, or what it still gives at the timeout, for an
    assertion that shows what went wrong."""
    try:
        return wait_for(lambda: (lambda value: value if good(value) else None)(read()), timeout=timeout,
                        what="the text to settle")
    except TimeoutError:
        return read()


class PinyinInputMethod(DisplayTestCase):

    def setUp(self):
        self.input_method = InputMethod(self.display)
        self.addCleanup(self.input_method.close)

    def program(self, home):
        # Every run of a test is on the input method's session bus, so none autolaunches one.
        return Program(data_home=home, display=self.display, env=self.input_method.program_env())

    def seeded_home(self):
        """A data folder whose store holds SEED, written by a run of the program."""
        return seeded_home(self, SEED, self.program, prefix="qm-ime-")

    def type_chosen(self, program):
        program.xdotool("type", CHOSEN[0])
        program.xdotool("key", "space")

    def click_at_the_end_of_the_text(self, program):
        pointer_click(program, "#scrollContent", fx=0.1, fy=0.05)
        keys(program, "ctrl+End")

    def compose_pending(self, program):
        """Types PENDING and waits until its composition shows: the candidate window in view and
        the preedit in the text, unchosen."""
        before = content_text(program)
        program.xdotool("type", PENDING)
        wait_for(lambda: self.input_method.candidate_windows() and content_text(program) != before,
                 what="the composition to show")

    def start_countdown_and_type_into_it(self, program, *steps):
        """⏭ by the pointer, then during the countdown a click into the script and the steps typed."""
        pointer_click(program, "#nextBtn")
        wait_for(lambda: countdown_shown(program), what="the countdown")
        pointer_click(program, "#scrollContent", fx=0.1, fy=0.05)
        for step in steps:
            step(program)
        self.assertTrue(countdown_shown(program), "the countdown ended before the typing did")

    def wait_for_playback(self, program):
        wait_for(lambda: program.shown()["play"] == "⏸", what="playback after the countdown")

    def test_a_pending_composition_is_not_saved_at_the_end(self):
        def by_sigterm(program):
            self.compose_pending(program)
            os.kill(program.pid(), signal.SIGTERM)

        def by_the_window_manager(program):
            self.compose_pending(program)
            program.close_window()

        def by_the_close_button(program):
            self.compose_pending(program)
            pointer_click(program, "#closeBtn")

        def at_the_countdowns_end(program):
            self.start_countdown_and_type_into_it(program, lambda p: p.xdotool("type", PENDING))
            self.wait_for_playback(program)
            program.close_window()

        # Each road, and the preset the next start shows. A press on × ends the composition before
        # the close as any focus change in GTK does (IBus drops it): every road ends as that one.
        roads = {
            "the close button": (by_the_close_button, 0),
            "SIGTERM": (by_sigterm, 0),
            "the window manager's close": (by_the_window_manager, 0),
            "the countdown's end": (at_the_countdowns_end, 1),
        }
        for name, (road, shown) in roads.items():
            with self.subTest(road=name):
                home = self.seeded_home()
                kept = [FIRST + CHOSEN[1], SECOND]
                with self.program(home) as program:
                    self.click_at_the_end_of_the_text(program)
                    self.type_chosen(program)
                    self.assertEqual(settled(lambda: content_text(program), lambda text: text == kept[0]), kept[0])
                    road(program)
                    self.assertEqual(program.exit_status(), 0)
                # No "我们中", no "wo men zh", no pinyin letters: exactly what was there and chosen.
                self.assertEqual([p["text"] for p in json.loads(stored_record(home))["prompts"]], kept)
                with self.program(home) as again:
                    self.assertEqual(again.shown()["text"], kept[shown])

    def test_pinyin_typed_after_play_and_pause_by_the_pointer_gives_the_chosen_characters(self):
        # Typed at once, as a speaker corrects the line just read, or after a click back into it.
        roads = {
            "at once": lambda program: None,
            "after a click into the text": self.click_at_the_end_of_the_text,
        }
        for name, before_typing in roads.items():
            with self.subTest(typed=name):
                home = self.seeded_home()
                # Where the caret stands after the pause is the page's choice; the characters are
                # what counts, and no letter of their pinyin.
                chosen = [FIRST[:at] + CHOSEN[1] + FIRST[at:] for at in range(len(FIRST) + 1)]
                with self.program(home) as program:
                    self.click_at_the_end_of_the_text(program)
                    pointer_click(program, "#playPauseBtn")
                    self.wait_for_playback(program)
                    pointer_click(program, "#playPauseBtn")
                    wait_for(lambda: program.shown()["editing"], what="the text to be editable again")
                    before_typing(program)
                    self.type_chosen(program)
                    shown = settled(lambda: content_text(program), lambda text: text in chosen)
                    self.assertIn(shown, chosen)
                    program.close_window()
                    self.assertEqual(program.exit_status(), 0)
                self.assertEqual(json.loads(stored_record(home))["prompts"][0]["text"], shown)
                with self.program(home) as again:
                    self.assertEqual(again.shown()["text"], shown)

    def test_typing_into_the_countdown_opens_no_candidate_window_and_lands_nowhere(self):
        home = self.seeded_home()
        with self.program(home) as program:
            # A word chosen and one left pending, as a speaker who missed the countdown would.
            self.start_countdown_and_type_into_it(program, self.type_chosen, lambda p: p.xdotool("type", PENDING))
            # Every candidate window seen from the typing until playback runs.
            seen = set()

            def playing():
                seen.update(self.input_method.candidate_windows())
                return program.shown()["play"] == "⏸"

            wait_for(playing, what="playback after the countdown")
            seen.update(self.input_method.candidate_windows())
            program.screenshot_screen("input-method-countdown-playing.png")
            shown = {"candidate windows": sorted(seen), "text": content_text(program),
                     "saved": json.loads(program.stored_state())["prompts"][1]["text"]}
            self.assertEqual(shown, {"candidate windows": [], "text": SECOND, "saved": SECOND})

    def test_a_composition_left_by_shift_tab_is_not_saved_by_the_button_space_presses(self):
        # The keyboard's road out of the text: libpinyin lets Shift+Tab through while it composes,
        # so the unchosen guess stays in the text when a button takes the focus.
        home = self.seeded_home()
        on_row = "return document.activeElement === document.querySelector('.prompt-row:nth-child(2) .prompt-title');"
        with self.program(home) as program:
            self.click_at_the_end_of_the_text(program)
            self.compose_pending(program)
            for _ in range(40):
                program.xdotool("key", "shift+Tab")
                if program.run(on_row):
                    break
            self.assertTrue(program.run(on_row), "Shift+Tab reached the second preset's row")
            program.xdotool("key", "space")
            wait_for(lambda: content_text(program) == SECOND, what="the switch")
            program.close_window()
            self.assertEqual(program.exit_status(), 0)
        self.assertEqual([p["text"] for p in json.loads(stored_record(home))["prompts"]], [FIRST, SECOND])


if __name__ == "__main__":
    unittest.main()
