"""The time from a key to the page after a pointer gesture (--only input).

Each run is a fresh run of the program (under WebKitWebDriver) showing the short lines of the
end-to-end tests' script on a 20 KB body (tests/e2e/harness/script_lines.py), where a key takes
WebKit a few milliseconds. A real click puts the caret at the end of a line; once the page shows it
there, the gesture is made at that end (tests/e2e/harness/pointer_gestures.py: the context menu,
then Escape; a middle click; a chord of two buttons; a press released outside the window; a drag of
the window by its bar), or none, and right after it one key is pressed through XTEST. The figure is
the time from the moment the key was sent to its keydown in the page, which a listener there
records (performance.timeOrigin + performance.now(), put on this benchmark's clock over WebDriver
round trips as the import figures are). Then a plain click puts the caret at the end of another
line, and once the page shows it, one more key: that figure shows whether the gesture still
holds up the keys after every later click. Each gesture has runs of its own, the first a warm-up
that is not counted. Prints numbers and asserts nothing."""

import time

from tests.e2e.harness import Display, wait_for
from tests.e2e.harness.pointer_gestures import GESTURES
from tests.e2e.harness.script_lines import ScriptRun

from . import screen
from .common import median, run_label, say
from .importing import page_clock

BODY_BYTES = 20_000
NO_GESTURE = "no gesture"
# The key pressed: a letter, which the page leaves to the text.
KEY = "x"
WATCH_KEYS = """
    window.__qmKeyTimes = [];
    window.addEventListener('keydown', () => window.__qmKeyTimes.push(performance.timeOrigin + performance.now()), true);"""


def key_to_page(run, watcher, offset):
    """Presses KEY now and returns the seconds until the page received its keydown."""
    seen = len(run.program.run("return window.__qmKeyTimes;"))
    sent = watcher.press_key(KEY)
    times = wait_for(lambda: (lambda t: t if len(t) > seen else None)(run.program.run("return window.__qmKeyTimes;")),
                     what="the key in the page")
    return times[seen] / 1000 - offset - sent


def measure_once(display, binary, gesture):
    with ScriptRun(display, BODY_BYTES, binary=binary) as run:
        watcher = screen.Screen(display.name)
        try:
            run.program.run(WATCH_KEYS)
            offset, clock_error = page_clock(run.program)
            run.caret_at(0)
            run.send("mousemove", "--sync", *run.end_point(0))
            if gesture != NO_GESTURE:
                make, _ = GESTURES[gesture]
                words = make(run, 0)
                if words:
                    run.send(*words)
            after_gesture = key_to_page(run, watcher, offset)
            run.caret_at(1)
            after_a_later_click = key_to_page(run, watcher, offset)
        finally:
            watcher.close()
    return {"gesture": after_gesture, "later click": after_a_later_click, "clock_error": clock_error}


def measure(paths, runs, results):
    say(f"== input: a key to the page after a pointer gesture, in a {BODY_BYTES // 1000} KB script ==")
    display = Display()
    samples = {}
    try:
        for gesture in (NO_GESTURE, *GESTURES):
            samples[gesture] = []
            for run in range(runs + 1):
                figures = measure_once(display, paths.binary, gesture)
                if run > 0:
                    samples[gesture].append(figures)
                say(f"  {run_label(run):8} {gesture:36} key → page {figures['gesture'] * 1000:7.1f} ms  "
                    f"after a later click {figures['later click'] * 1000:7.1f} ms  "
                    f"(page clock ±{figures['clock_error'] * 1000:.1f} ms)")
    finally:
        display.close()
    say("  median and largest, ms:                 key → page        after a later click")
    for gesture, figures in samples.items():
        now = [f["gesture"] * 1000 for f in figures]
        later = [f["later click"] * 1000 for f in figures]
        say(f"    {gesture:36} {median(now):7.1f} {max(now):7.1f}     {median(later):7.1f} {max(later):7.1f}")
    none = median([f["gesture"] for f in samples[NO_GESTURE]])
    for gesture in GESTURES:
        key = "input_" + gesture
        results[key] = median([f["gesture"] for f in samples[gesture]])
        results[key + "_none"] = none
