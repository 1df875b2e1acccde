"""Import (--only import).

A 1 MiB (1,048,576 bytes of UTF-8) script is imported into the first preset of a fresh program
through the real GTK open dialog, driven as the end-to-end tests drive it (file_dialog in their
harness): xdotool focuses the dialog, presses ctrl+L and types the path, and Return is pressed once,
here through XTEST. The dialog's answer is the moment the X server reports the
dialog window gone: the shell destroys the dialog in the same step in which it hands the chosen
path to the page. From then on the scroll area's rectangle of the main window is captured at each
repaint as in the start-up figures, and the figure is the time from the answer to the first
picture that shows the imported text as it stays. Both ends are X events timed by this benchmark
on one clock, so the figure does not depend on the page's clock. For where the time goes, the
page's own steps are marked by wrappers that the benchmark installs through WebDriver
(scripts/import_marks.js: they only record times: the read request leaving, the answer being
parsed, the Base64 and UTF-8 decoding, the text reaching the page, the following animation frames)
and are put on the same clock by comparing the page's clock with this benchmark's over WebDriver
round trips. The first import is a warm-up and is not counted."""

import os
import shutil
import tempfile
import time

from tests.e2e.harness import Display, Program, file_dialog, wait_for

from . import screen
from .common import STILL_SECONDS, median, page_expression, page_script, run_label, say, script_of_bytes

IMPORT_BYTES = 1024 * 1024

IMPORT_STEPS = [
    "sent plugin:fs|read_text_file",
    "answer parse start",
    "answer parse end",
    "base64 decode start",
    "base64 decode end",
    "utf-8 decode start",
    "utf-8 decode end",
    "text set in page",
    "next animation frame",
    "animation frame after",
]


def page_clock(program, tries=7):
    """The page's clock against this benchmark's: returns page epoch seconds minus monotonic
    seconds, from the WebDriver round trip that was quickest, and that trip's half length (the
    error)."""
    best = None
    for _ in range(tries):
        before = time.monotonic()
        page_ms = program.run("return performance.timeOrigin + performance.now();")
        after = time.monotonic()
        if best is None or after - before < best[1] * 2:
            best = (page_ms / 1000 - (before + after) / 2, (after - before) / 2)
    return best


def pick_in_dialog(program, watcher, window, path):
    """Picks the path in the open dialog as the end-to-end tests do, pressing Return through XTEST
    and watching for the dialog's window to go on the watcher's connection, so that both are timed
    on its clock; returns the time of the press."""

    def gone_within(seconds):
        until = time.monotonic() + seconds
        while window.id not in watcher.unmapped and time.monotonic() < until:
            watcher.pump(until - time.monotonic())
        return window.id in watcher.unmapped

    return file_dialog.choose(program.xdotool, window.id, path, lambda: watcher.press_key("Return"), gone_within)


def import_once(display, binary, path, expected_length, cache_home):
    program = Program(display=display, env={"XDG_CACHE_HOME": cache_home}, binary=binary)
    watcher = screen.Screen(display.name)
    try:
        pid = program.pid()
        main = wait_for(lambda: watcher.window_of(pid), what="the main window")
        x, y, width, height = program.run(
            "const r = document.getElementById('scrollArea').getBoundingClientRect();"
            "return [Math.ceil(r.x), Math.ceil(r.y), Math.floor(r.width), Math.floor(r.height)];")
        program.run(page_script("import_marks"))
        program.watch_status()
        offset, clock_error = page_clock(program)

        program.click("#promptsList .prompt-row .prompt-import")
        _, window = watcher.wait_for_window(pid, time.monotonic() + 30, exclude={main.id})
        watcher.watch(main, (x, y, width, height))
        pressed = pick_in_dialog(program, watcher, window, path)
        answered = watcher.unmapped[window.id]
        pictures = watcher.wait_until_still(main, STILL_SECONDS, time.monotonic() + 60, since=answered)
        shown = screen.first_settled(pictures, after=answered)

        length = program.run("return " + page_expression("shown_length") + ";")
        if length != expected_length:
            raise RuntimeError(f"the page shows {length} characters, not the imported {expected_length}")
        statuses = program.status_log()
        if not any(s.startswith("已导入") for s in statuses):
            raise RuntimeError(f"the import did not report success: {statuses}")
        marks = {name: ms / 1000 - offset for name, ms in program.run("return window.__qmMarks;")}
        return {
            "import": shown.time - answered,
            "return_to_answer": answered - pressed,
            "steps": {name: marks[name] - answered for name in IMPORT_STEPS if name in marks},
            "clock_error": clock_error,
        }
    finally:
        watcher.close()
        program.close()


def measure(paths, runs, results):
    say(f"== import: {IMPORT_BYTES} bytes through the open dialog ==")
    folder = tempfile.mkdtemp(prefix="qm-bench-import-")
    path = os.path.join(folder, "script.txt")
    text = script_of_bytes(IMPORT_BYTES)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    display = Display()
    cache = tempfile.mkdtemp(prefix="qm-bench-cache-import-")
    samples = []
    try:
        for run in range(runs + 1):
            figures = import_once(display, paths.binary, path, len(text), cache)
            if run > 0:
                samples.append(figures)
            say(f"  {run_label(run):8} answer → shown {figures['import'] * 1000:6.1f} ms  "
                f"(Return → answer {figures['return_to_answer'] * 1000:5.1f} ms; page clock ±{figures['clock_error'] * 1000:.1f} ms)")
    finally:
        display.close()
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(cache, ignore_errors=True)
    results["import"] = median([s["import"] for s in samples])
    say("  page steps after the answer (median ms):")
    for name in IMPORT_STEPS:
        values = [s["steps"][name] for s in samples if name in s["steps"]]
        if values:
            say(f"    {name:30} {median(values) * 1000:7.1f}")
    say(f"    {'on screen':30} {results['import'] * 1000:7.1f}")
