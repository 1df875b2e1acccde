"""Frames (--only frames).

A 2,000-line script is stored through the page (written under the page's own storage key, then the
page is reloaded), and an animation-frame loop injected into the page (scripts/frame_sampler.js)
presses play and collects performance.now() deltas for 30 s beside the page's own loop; the first
interval thus holds the switch from edit mode to playback. It runs in the real program through
WebKitWebDriver (tests/e2e/harness/), in Chromium's app mode showing the same built page (served
by a local HTTP server, with a stand-in for the shell's channel object injected before load,
driven over the DevTools protocol, its viewport sized to the program's 1080 x 480), and, to tell
the program's share from WebKitGTK's, in the floor window, which WebKitWebDriver can drive too.
CPU per second of playback is user plus system time over each process tree from /proc/<pid>/stat
before and after the 30 s; the X server's own CPU is printed beside it, because all of them draw
through it. A 5 s run of each comes first and is not counted, so the shader cache is warm as in
the start-up figures."""

import contextlib
import json
import shutil
import tempfile
import time

from tests.e2e.harness import Display, Program, processes, wait_for

from . import devtools
from .common import (STORAGE_KEY, WINDOW_POSITION, WINDOW_SIZE, median, page_expression, page_script, percentile,
                     run_label, say, script_text, state_record, value_or_none)

SCRIPT_LINES = 2000
FRAME_SECONDS = 30
FRAME_WARM_UP_SECONDS = 5
LONG_FRAME_MS = 50


def frame_figures(sample, cpu, wall, xcpu):
    intervals = sample["intervals"]
    if not sample["playing"] or sample["before"] == sample["after"]:
        raise RuntimeError(f"the text did not play: {sample['before']!r} -> {sample['after']!r}")
    elapsed, long_at = 0.0, []
    for interval in intervals:
        elapsed += interval
        if interval > LONG_FRAME_MS:
            long_at.append(elapsed / 1000)
    return {
        "long_at": long_at,
        "median": median(intervals),
        "p99": percentile(intervals, 99),
        "max": max(intervals),
        "long": sum(1 for i in intervals if i > LONG_FRAME_MS),
        "count": len(intervals),
        "cpu": cpu / wall,
        "xcpu": xcpu / wall,
        "viewport": sample["viewport"],
    }


def play_and_sample(pid, display, sample):
    """Runs the sampler through `sample()` and adds the CPU that the tree of `pid` and the X server
    used meanwhile, per second."""
    cpu_before, x_before = processes.cpu_seconds(pid), processes.cpu_seconds(display.process.pid)
    start = time.monotonic()
    result = sample()
    wall = time.monotonic() - start
    cpu = processes.cpu_used(cpu_before, processes.cpu_seconds(pid))
    xcpu = processes.cpu_used(x_before, processes.cpu_seconds(display.process.pid))
    return frame_figures(result, cpu, wall, xcpu)


def frames_in_webkit(display, binary, title, text, env, seconds):
    """Frames of the page in a WebKitGTK program started by WebKitWebDriver through the harness; the
    title is its window's."""
    program = Program(display=display, env=env, binary=binary, title=title)
    try:
        program.run(f"localStorage.setItem({json.dumps(STORAGE_KEY)}, arguments[0]); setTimeout(() => location.reload(), 0);",
                    state_record(text))
        shown_length = "return " + page_expression("shown_length") + ";"
        wait_for(lambda: value_or_none(lambda: program.run(shown_length)) == len(text), timeout=60,
                 what="the page to show the stored script")
        program.call("POST", "/timeouts", {"script": (seconds + 60) * 1000})
        sampler = page_expression("frame_sampler")
        return play_and_sample(program.pid(), display, lambda: program.run_async(
            f"const [duration, done] = arguments; {sampler}(duration).then(done);", seconds * 1000))
    finally:
        program.close()


def frames_in_chromium(display, text, dist, seconds):
    with contextlib.closing(devtools.PageServer(dist)) as server, \
            contextlib.closing(devtools.Chromium(display.name, server.url, WINDOW_SIZE, WINDOW_POSITION)) as browser:
        tab = browser.tab()
        tab.call("Page.enable")
        tab.call("Page.addScriptToEvaluateOnNewDocument", source=page_script("channel_stand_in"))
        tab.wait_for_page(server.url)
        tab.evaluate(f"localStorage.setItem({json.dumps(STORAGE_KEY)}, {json.dumps(state_record(text))})")
        tab.call("Page.reload", ignoreCache=True)
        shown_length = page_expression("shown_length")
        wait_for(lambda: value_or_none(lambda: tab.evaluate(shown_length)) == len(text), timeout=60,
                 what="Chromium to show the stored script")
        # The app window's own frame takes space; the viewport is made the program's size.
        dw, dh = tab.evaluate("[outerWidth - innerWidth, outerHeight - innerHeight]")
        window_id = tab.call("Browser.getWindowForTarget")["windowId"]
        tab.call("Browser.setWindowBounds", windowId=window_id,
                 bounds={"width": WINDOW_SIZE[0] + dw, "height": WINDOW_SIZE[1] + dh})
        wait_for(lambda: tab.evaluate("[innerWidth, innerHeight]") == list(WINDOW_SIZE), timeout=60,
                 what="Chromium's viewport size")
        sampler = page_expression("frame_sampler")
        return play_and_sample(browser.pid(), display, lambda: tab.evaluate(f"{sampler}({seconds * 1000})"))


def measure(paths, runs, results):
    say(f"== frames: {SCRIPT_LINES}-line script playing for {FRAME_SECONDS} s ==")
    text = script_text(SCRIPT_LINES)
    display = Display()
    caches = {name: tempfile.mkdtemp(prefix=f"qm-bench-cache-{name}-") for name in ("program", "webkit")}
    # The floor window takes its page folder from the environment because WebKitWebDriver passes it
    # no arguments of ours.
    players = {
        "program": lambda seconds: frames_in_webkit(display, paths.binary, "墨岚笺", text,
                                                    {"XDG_CACHE_HOME": caches["program"]}, seconds),
        "webkit": lambda seconds: frames_in_webkit(display, paths.floor, "qm floor window", text,
                                                   {"XDG_CACHE_HOME": caches["webkit"], "QM_FLOOR_DIST": paths.dist},
                                                   seconds),
        "chromium": lambda seconds: frames_in_chromium(display, text, paths.dist, seconds),
    }
    samples = {name: [] for name in players}
    try:
        # A short uncounted run of each fills the shader cache that the counted runs then share,
        # as a user's cache folder would be filled after the first use.
        for run in range(runs + 1):
            for name, play in players.items():
                figures = play(FRAME_WARM_UP_SECONDS if run == 0 else FRAME_SECONDS)
                if run > 0:
                    samples[name].append(figures)
                long_at = ", ".join(f"{t:.1f}" for t in figures["long_at"][:6])
                say(f"  {run_label(run):8} {name:8} median {figures['median']:5.2f} ms  p99 {figures['p99']:5.2f} ms  "
                    f"max {figures['max']:6.1f} ms  >{LONG_FRAME_MS} ms: {figures['long']:3d} of {figures['count']}  "
                    f"CPU {figures['cpu'] * 100:5.1f} %/s  X server {figures['xcpu'] * 100:5.1f} %/s  "
                    f"viewport {figures['viewport'][0]}x{figures['viewport'][1]}"
                    + (f"  long at {long_at} s" if long_at else ""))
    finally:
        display.close()
        for folder in caches.values():
            shutil.rmtree(folder, ignore_errors=True)
    for key in ("median", "p99", "long", "cpu", "xcpu", "max"):
        results[f"frame_{key}"] = median([s[key] for s in samples["program"]])
        results[f"frame_{key}_chromium"] = median([s[key] for s in samples["chromium"]])
        results[f"frame_{key}_webkit"] = median([s[key] for s in samples["webkit"]])
