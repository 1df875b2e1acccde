"""Typing pinyin into the script on every road that a press or a key takes right before it, through
a real input method (test_pinyin_roads_ibus runs these with IBus, test_pinyin_roads_fcitx5 with
fcitx5), with real X keys and the real pointer, compared with a GTK 3 field given the same keys
(harness/gtk_field.py): what the input method makes of the keys is its own affair, and the
program must make the same of them.

- After ⏸ by the pointer, pinyin typed at once gives what the field gives, in one piece.
- After ⏸ by the keyboard (Space on the focused ⏸), pinyin typed at once goes through the input
  method just as well.
- Pinyin typed fast (5 ms a key) and then at once a click on × leaves the chosen words in the
  saved script, exactly as the field shows them.
- After a click on another preset's row, which leaves no caret in any script, pinyin typed lands
  in no script.
- Ctrl+Z or Ctrl+Y while a composition is open leave the text and the composition alone: the
  composition then commits into the text as it stood, as in the field.
- At ×, a composition still open is ended as a click ends it in the field: what the field keeps
  of it is what the program saves.

Asserted on what the window shows, on the record on disk after the close, and on what the next
start shows."""

import json

from .harness import Program, pointer_click, screen_point, wait_for
from .harness.seeding import seeded_home
from .harness.store_files import stored_record
from .test_input_method import FIRST, PENDING, SECOND, SEED, content_text, settled
from .test_typing_before_close import caret_at_end

# Typed at once after ⏸: thirteen letters, and Space to take the first candidate.
PHRASE = "dajiahaowomen"
# Rounds of ⏸ and pinyin in one run.
ROUNDS_AFTER_PAUSE = 4
# Typed 5 ms a key before a click on ×: three words, each chosen by its Space.
FAST = "ceshi dajiahao women "
# Typed and chosen before a composition is left open.
WORDS = "dajiahao jintian "
# Counts, in the page, the keydowns that reach it.
WATCH_KEYS = """
    window.__qmKeys = 0;
    window.addEventListener('keydown', () => { window.__qmKeys += 1; }, true);"""


def inserted_once(before, shown, word):
    """True if `shown` is `before` with `word` put in at one place."""
    return any(shown[:at] + shown[at + len(word):] == before and shown[at:at + len(word)] == word
               for at in range(len(shown) - len(word) + 1)) if word else shown == before


def texts_on_disk(home):
    return [preset["text"] for preset in json.loads(stored_record(home))["prompts"]]


class PinyinRoads:
    """The roads, for a test class made on DisplayTestCase that names its `INPUT_METHOD` (a class
    of harness/input_method.py's kind)."""

    INPUT_METHOD = None

    def setUp(self):
        self.input_method = self.INPUT_METHOD(self.display)
        self.addCleanup(self.input_method.close)
        self._field = None

    # --- the GTK field --------------------------------------------------------------------
    def field_gives(self, *steps):
        """What a GTK field shows once it has been given the steps (each a list of xdotool words,
        or "click elsewhere"), from empty: (text, preedit)."""
        if self._field is None:
            self._field = self.input_method.field()
            self.addCleanup(self._field.close)
        field = self._field
        field.focus()
        field.clear()
        for step in steps:
            if step == "click elsewhere":
                field.click_elsewhere()
            else:
                field.type(*step)
        return field.settled()

    # --- the program ------------------------------------------------------------------------
    def program(self, home):
        return Program(data_home=home, display=self.display, env=self.input_method.program_env())

    def seeded_home(self):
        return seeded_home(self, SEED, self.program, prefix="qm-pinyin-")

    def wait_for_composition(self, program, before):
        """Returns once the composition shows: its candidate window in view and the text changed."""
        wait_for(lambda: self.input_method.candidate_windows() and content_text(program) != before,
                 what="the composition to show")

    def start_playing(self, program):
        """▶ by the pointer; returns once playback runs, with the pointer still over the button,
        which now shows ⏸."""
        pointer_click(program, "#playPauseBtn")
        wait_for(lambda: program.shown()["play"] == "⏸", what="playback")

    def close_and_check(self, program, home, shown):
        """Closes the run as the window manager does; the record on disk and the next start hold `shown`."""
        program.close_window()
        self.assertEqual(program.exit_status(), 0)
        program.close()
        self.assertEqual(texts_on_disk(home), [shown, SECOND])
        with self.program(home) as again:
            self.assertEqual(again.shown()["text"], shown)

    # --- the roads ------------------------------------------------------------------------------
    def test_pinyin_typed_right_after_pause_by_the_pointer_gives_what_a_gtk_field_gives(self):
        word, _ = self.field_gives(["type", PHRASE], ["key", "space"])
        home = self.seeded_home()
        program = self.program(home)
        self.addCleanup(program.close)
        caret_at_end(program)
        shown = FIRST
        for n in range(ROUNDS_AFTER_PAUSE):
            with self.subTest(round=n):
                before = shown
                self.start_playing(program)
                # The pause and the letters in one command: nothing comes between them.
                program.xdotool("click", 1, "type", PHRASE)
                program.xdotool("key", "space")
                shown = settled(lambda: content_text(program), lambda text: inserted_once(before, text, word))
                self.assertTrue(inserted_once(before, shown, word), f"{word!r} put into {before!r} in one piece: {shown!r}")
        self.close_and_check(program, home, shown)

    def test_pinyin_typed_right_after_pause_by_the_keyboard_goes_through_the_input_method(self):
        word, _ = self.field_gives(["type", "nihao"], ["key", "space"])
        home = self.seeded_home()
        program = self.program(home)
        self.addCleanup(program.close)
        caret_at_end(program)
        shown = FIRST
        on_the_button = "return document.activeElement === document.getElementById('playPauseBtn');"
        for n in range(ROUNDS_AFTER_PAUSE):
            with self.subTest(round=n):
                before = shown
                self.start_playing(program)
                self.assertTrue(program.run(on_the_button), "the press on ▶ left the focus on the button")
                program.xdotool("key", "space", "type", "nihao")
                program.xdotool("key", "space")
                shown = settled(lambda: content_text(program), lambda text: inserted_once(before, text, word))
                self.assertTrue(inserted_once(before, shown, word), f"{word!r} put into {before!r} in one piece: {shown!r}")
        self.close_and_check(program, home, shown)

    def test_fast_pinyin_and_at_once_a_click_on_close_keeps_the_chosen_words(self):
        words, _ = self.field_gives(["type", "--delay", 5, FAST])
        home = self.seeded_home()
        kept = FIRST
        for n in range(2):
            with self.subTest(round=n):
                kept += words
                with self.program(home) as program:
                    caret_at_end(program)
                    # The pointer waits over ×, so that the press follows the keys at once.
                    program.xdotool("mousemove", "--sync", *screen_point(program, "#closeBtn"))
                    program.xdotool("type", "--delay", 5, FAST)
                    program.xdotool("click", 1)
                    self.assertEqual(program.exit_status(), 0)
                self.assertEqual(texts_on_disk(home), [kept, SECOND])
                with self.program(home) as again:
                    self.assertEqual(again.shown()["text"], kept)

    def test_pinyin_after_a_click_on_another_presets_row_lands_in_no_script(self):
        home = self.seeded_home()
        with self.program(home) as program:
            caret_at_end(program)
            pointer_click(program, ".prompt-row:nth-child(2) .prompt-title")
            wait_for(lambda: content_text(program) == SECOND, what="the other preset")
            program.run(WATCH_KEYS)
            program.xdotool("type", "nihao")
            program.xdotool("key", "space")
            # The page has had every key (a key an input method takes reaches it as a keydown too),
            # or has had none for a while.
            settled(lambda: program.run("return window.__qmKeys;"), lambda count: count >= len("nihao") + 1)
            shown = program.shown()
            self.assertEqual((shown["active"], shown["text"]), (1, SECOND))
            program.close_window()
            self.assertEqual(program.exit_status(), 0)
        self.assertEqual(texts_on_disk(home), [FIRST, SECOND])

    def test_undo_and_redo_while_composing_leave_the_text_and_the_composition_alone(self):
        chosen, _ = self.field_gives(["type", WORDS])
        for key in ("ctrl+z", "ctrl+y"):
            committed, _ = self.field_gives(["type", PENDING], ["key", key], ["key", "space"])
            with self.subTest(key=key):
                home = self.seeded_home()
                program = self.program(home)
                self.addCleanup(program.close)
                caret_at_end(program)
                program.xdotool("type", WORDS)
                before = settled(lambda: content_text(program), lambda text: text == FIRST + chosen)
                self.assertEqual(before, FIRST + chosen)
                if key == "ctrl+y":
                    # Something to redo: the chosen words undone, before any composition.
                    program.xdotool("key", "ctrl+z")
                    before = settled(lambda: content_text(program), lambda text: text != FIRST + chosen)
                    self.assertNotEqual(before, FIRST + chosen, "Ctrl+Z undid nothing before the composition")
                program.xdotool("type", PENDING)
                self.wait_for_composition(program, before)
                program.xdotool("key", key)
                program.xdotool("key", "space")
                shown = settled(lambda: content_text(program), lambda text: text == before + committed)
                self.assertEqual(shown, before + committed)
                self.close_and_check(program, home, shown)

    def test_a_composition_open_at_close_is_kept_as_a_gtk_field_keeps_it_at_a_click(self):
        chosen, _ = self.field_gives(["type", "nihao"], ["key", "space"])
        kept, _ = self.field_gives(["type", "nihao"], ["key", "space"], ["type", PENDING], "click elsewhere")
        home = self.seeded_home()
        with self.program(home) as program:
            caret_at_end(program)
            program.xdotool("type", "nihao")
            program.xdotool("key", "space")
            self.assertEqual(settled(lambda: content_text(program), lambda text: text == FIRST + chosen), FIRST + chosen)
            program.xdotool("type", PENDING)
            self.wait_for_composition(program, FIRST + chosen)
            pointer_click(program, "#closeBtn")
            self.assertEqual(program.exit_status(), 0)
        self.assertEqual(texts_on_disk(home), [FIRST + kept, SECOND])
