#!/usr/bin/python3
"""Whole-program figures of 墨岚笺 (quillmarquee), each beside its platform floor measured in the
same run, with the ratio. Prints numbers and a table of targets; asserts nothing.

    /usr/bin/python3 bench/program/measure.py [--runs N] [--only startup|frames|import]

Needs the program and the floor window built: the CMake target bench_program_measure builds both
and runs this script. Otherwise the paths come from QM_BINARY, QM_FLOOR_BINARY and QM_PAGE_DIST,
or from --build-dir (default: build/ at the repository root) and the repository's dist/. Each
figure is the median over N runs (default 5). Everything runs under private Xvfb servers, with
XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR fresh for every run, GSETTINGS_BACKEND=memory,
NO_AT_BRIDGE=1 and an empty WEBKIT_A11Y_BUS_ADDRESS.

Start-up and memory (--only startup)
    The program and the floor are launched directly, without WebDriver, in turns. The floor is
    qm_floor_window (floor_window.c): one GtkWindow with one WebKitWebView, the web process
    sandboxed, the same window size, an RGBA visual and a transparent view, showing the same built
    page files from dist/ through a minimal custom-scheme handler.
    Both get the same probe, which adds nothing to either program: the X server reports each new
    top-level window, the window of the launched process (by _NET_WM_PID) is watched with the
    DAMAGE extension, and each repaint is captured. Start-up is the time from exec to the first
    picture that shows the page as its start-up script renders it, that is, the same picture as the
    window once it has been still for a second (overlay scrollbar fading aside; see screen.py).
    WebKit sometimes paints the markup before the module script has run (sliders at their middle,
    no preset row); that picture does not count, so the figure covers the script having run and its
    result reaching the screen. The time of the first picture of any kind ("first paint") and of
    the window's mapping are printed beside it.
    Memory is the proportional set size summed over the process tree (the program, WebKit's network
    and web processes, bwrap and any xdg-dbus-proxy) from /proc/<pid>/smaps_rollup, read once the
    window is still, so shared libraries count once.
    The first run of each is a warm-up and is not counted: the cache folder (XDG_CACHE_HOME, which
    holds Mesa's shader cache) is kept per program across its runs, as a user's would be.

Frames (--only frames)
    A 2,000-line script is stored through the page (written under the page's own storage key, then
    the page is reloaded), and an animation-frame loop injected into the page presses play and
    collects performance.now() deltas for 30 s beside the page's own loop. It runs in the real
    program through WebKitWebDriver (tests/e2e/harness.py) and in Chromium's app mode showing the
    same built page (served by a local http.server, with a stand-in for the shell's channel object
    injected before load, driven over the DevTools protocol; its viewport is sized to the program's
    1080 x 480). CPU per second of playback is user plus system time over each process tree from
    /proc/<pid>/stat before and after the 30 s. The X server's own CPU is printed beside it,
    because both draw through it.

Import (--only import)
    A 1 MiB (1,048,576 bytes of UTF-8) script is imported into the first preset of a fresh program
    through the real GTK open dialog: xdotool focuses the dialog, presses ctrl+L and types the path,
    and once the dialog is still, Return is pressed through XTEST. The dialog's answer is the moment
    the X server reports the dialog window gone: the shell destroys the dialog in the same step in
    which it hands the chosen path to the page. From then on the scroll area's rectangle of the
    main window is captured at each repaint as above, and the figure is the time from the answer
    to the first picture that shows the imported text as it stays. All times are taken by this
    script on one clock from X events, so nothing depends on the page's clock. For where the time
    goes, the page's own steps are marked by wrappers that the benchmark installs through WebDriver
    (they only record times: the read request leaving, the answer being parsed, the Base64 and UTF-8
    decoding, the text reaching the page, the following animation frames) and are put on the same
    clock by comparing the page's clock with this script's over WebDriver round trips.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

import devtools  # noqa: E402
import processes  # noqa: E402
import screen  # noqa: E402

STORAGE_KEY = "prompter-state"
WINDOW_SIZE = (1080, 480)
WINDOW_POSITION = (240, 80)
SCRIPT_LINES = 2000
FRAME_SECONDS = 30
IMPORT_BYTES = 1024 * 1024
LONG_FRAME_MS = 50
STILL_SECONDS = 1.0
BASE_ENV = {"GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1", "WEBKIT_A11Y_BUS_ADDRESS": ""}

# Targets: (figure key, text of the target, test on the figures).
TARGETS = {
    "startup": ("≤ 1.10 × floor", lambda r: r["startup_ratio"] <= 1.10),
    "memory": ("≤ 1.10 × floor", lambda r: r["memory_ratio"] <= 1.10),
    "frame_p99": ("≤ 1.25 × median", lambda r: r["frame_p99"] <= 1.25 * r["frame_median"]),
    "frame_long": ("0", lambda r: r["frame_long"] == 0),
    "import": ("< 100 ms", lambda r: r["import"] < 0.100),
}


# --- shared helpers -------------------------------------------------------------------------
def median(values):
    return statistics.median(values) if values else float("nan")


def percentile(values, share):
    """The nearest-rank percentile: the smallest value with at least `share` of them at or below it."""
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    rank = max(1, -(-int(share * len(ordered) * 1000) // 1000))
    return ordered[min(rank, len(ordered)) - 1]


def ratio(ours, floor):
    return ours / floor if floor else float("nan")


def fresh_env(display_name, work, cache_home):
    """The environment of one launch: its own data, config and runtime folders, a given cache."""
    environment = dict(os.environ)
    for name in ("WAYLAND_DISPLAY", "WEBKIT_INSPECTOR_SERVER"):
        environment.pop(name, None)
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700)
    environment.update(BASE_ENV)
    environment.update({
        "DISPLAY": display_name,
        "XDG_DATA_HOME": os.path.join(work, "data"),
        "XDG_CONFIG_HOME": os.path.join(work, "config"),
        "XDG_RUNTIME_DIR": runtime,
        "XDG_CACHE_HOME": cache_home,
    })
    return environment


def script_text(lines):
    """A prompter script of the given number of lines, Chinese and Latin, each line different."""
    return "\n".join(f"第 {n} 段：各位来宾，大家好。今天我们介绍提词器的滚动播放。The quick brown fox jumps over the lazy dog."
                     for n in range(1, lines + 1))


def script_of_bytes(size):
    """A script of exactly `size` bytes of UTF-8, lines as script_text makes them."""
    lines, total, n = [], 0, 1
    while True:
        line = f"第 {n} 段：各位来宾，大家好。The quick brown fox jumps over the lazy dog.\n"
        length = len(line.encode())
        if total + length > size:
            break
        lines.append(line)
        total += length
        n += 1
    return "".join(lines) + "x" * (size - total)


def state_record(text):
    """A state record holding one preset with the text, settings at their defaults."""
    return json.dumps({
        "prompts": [{"id": "bench", "title": "基准脚本", "text": text}],
        "currentIndex": 0,
        "settings": {"scrollSpeed": 30, "fontSize": 48, "bgTransparency": 70, "fontColor": "#ffffff",
                     "mirrorMode": False, "loopPlayback": True},
    }, ensure_ascii=False, separators=(",", ":"))


def say(text):
    print(text, flush=True)


# --- start-up and memory ----------------------------------------------------------------------
def launch_and_probe(command, display, cache_home):
    """Launches one program, waits until its window is still, and reads its figures."""
    work = tempfile.mkdtemp(prefix="qm-bench-start-")
    watcher = screen.Screen(display.name)
    process = None
    try:
        env = fresh_env(display.name, work, cache_home)
        start = time.monotonic()
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = start + 90
        mapped, window = watcher.wait_for_window(process.pid, deadline)
        watcher.watch(window)
        pictures = watcher.wait_until_still(window, STILL_SECONDS, deadline, drawn=True)
        watcher.stop_watching(window)
        memory = processes.pss_kib(process.pid)
        painted = next((p for p in pictures if not p.blank), pictures[-1])
        ready = screen.first_settled(pictures)
        return {
            "mapped": mapped - start,
            "painted": painted.time - start,
            "ready": ready.time - start,
            "pss": sum(size for _, size in memory.values()),
            "by_process": memory,
        }
    finally:
        watcher.close()
        if process is not None:
            processes.end_tree(process.pid)
            process.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


def by_role(memory):
    """PSS in KiB summed by process name."""
    roles = {}
    for name, size in memory.values():
        roles[name] = roles.get(name, 0) + size
    return roles


def measure_startup(paths, runs, results):
    from harness import Display
    say("== start-up and memory ==")
    commands = {"program": [paths.binary], "floor": [paths.floor, paths.dist]}
    caches = {name: tempfile.mkdtemp(prefix=f"qm-bench-cache-{name}-") for name in commands}
    samples = {name: [] for name in commands}
    display = Display()
    try:
        for run in range(runs + 1):
            for name, command in commands.items():
                figures = launch_and_probe(command, display, caches[name])
                label = "warm-up" if run == 0 else f"run {run}"
                say(f"  {label:8} {name:8} mapped {figures['mapped'] * 1000:6.0f} ms  first paint "
                    f"{figures['painted'] * 1000:6.0f} ms  page ready {figures['ready'] * 1000:6.0f} ms  "
                    f"PSS {figures['pss'] / 1024:6.1f} MiB")
                if run > 0:
                    samples[name].append(figures)
    finally:
        display.close()
        for folder in caches.values():
            shutil.rmtree(folder, ignore_errors=True)

    for key in ("mapped", "painted", "ready", "pss"):
        for name in commands:
            results[f"{key}_{name}"] = median([s[key] for s in samples[name]])
    for name in commands:
        roles = {}
        for s in samples[name]:
            for role, size in by_role(s["by_process"]).items():
                roles.setdefault(role, []).append(size)
        parts = ", ".join(f"{role} {median(sizes) / 1024:.1f}" for role, sizes in sorted(roles.items()))
        say(f"  PSS by process, {name} (MiB, median): {parts}")
    results["startup"] = results["ready_program"]
    results["startup_floor"] = results["ready_floor"]
    results["startup_ratio"] = ratio(results["ready_program"], results["ready_floor"])
    results["memory"] = results["pss_program"]
    results["memory_floor"] = results["pss_floor"]
    results["memory_ratio"] = ratio(results["pss_program"], results["pss_floor"])


# --- frames -----------------------------------------------------------------------------------
# Runs in the page: presses play from an animation frame, then collects the intervals between
# animation frames for `duration` ms beside the page's own frame loop.
FRAME_SAMPLER = """async (duration) => {
  const content = document.getElementById('scrollContent');
  const intervals = [];
  const before = content.style.transform;
  await new Promise((resolve) => {
    let first = null;
    let last = null;
    const step = (now) => {
      if (last !== null) intervals.push(now - last);
      else first = now;
      last = now;
      if (now - first < duration) requestAnimationFrame(step);
      else resolve();
    };
    requestAnimationFrame((now) => {
      document.getElementById('playPauseBtn').click();
      step(now);
    });
  });
  return {
    intervals, before, after: content.style.transform,
    playing: !document.body.classList.contains('editing'),
    viewport: [innerWidth, innerHeight],
  };
}"""

SHOWN_LENGTH = "document.getElementById('scrollContent') ? document.getElementById('scrollContent').textContent.length : -1"


def frame_figures(sample, cpu, wall, xcpu):
    intervals = sample["intervals"]
    if not sample["playing"] or sample["before"] == sample["after"]:
        raise RuntimeError(f"the text did not play: {sample['before']!r} -> {sample['after']!r}")
    return {
        "median": median(intervals),
        "p99": percentile(intervals, 0.99),
        "max": max(intervals),
        "long": sum(1 for i in intervals if i > LONG_FRAME_MS),
        "count": len(intervals),
        "cpu": cpu / wall,
        "xcpu": xcpu / wall,
        "viewport": sample["viewport"],
    }


def frames_in_program(display, text, cache_home):
    from harness import Program, wait_for
    program = Program(display=display, env={"XDG_CACHE_HOME": cache_home})
    try:
        program.run(f"localStorage.setItem({json.dumps(STORAGE_KEY)}, arguments[0]); setTimeout(() => location.reload(), 0);",
                    state_record(text))
        wait_for(lambda: _try(lambda: program.run("return " + SHOWN_LENGTH + ";")) == len(text), timeout=60,
                 what="the page to show the stored script")
        program.call("POST", "/timeouts", {"script": (FRAME_SECONDS + 60) * 1000})
        pid = program.pid()
        cpu_before, x_before, start = processes.cpu_seconds(pid), processes.cpu_seconds(display.process.pid), time.monotonic()
        sample = program.run_async(f"const [duration, done] = arguments; ({FRAME_SAMPLER})(duration).then(done);",
                                   FRAME_SECONDS * 1000)
        wall = time.monotonic() - start
        cpu = processes.cpu_used(cpu_before, processes.cpu_seconds(pid))
        xcpu = processes.cpu_used(x_before, processes.cpu_seconds(display.process.pid))
        return frame_figures(sample, cpu, wall, xcpu)
    finally:
        program.close()


def frames_in_chromium(display, text, dist):
    server = devtools.PageServer(dist)
    browser = devtools.Chromium(display.name, f"http://127.0.0.1:{server.port}/index.html", WINDOW_SIZE, WINDOW_POSITION,
                                env=BASE_ENV)
    tab = None
    try:
        tab = browser.tab()
        tab.call("Page.enable")
        tab.call("Page.addScriptToEvaluateOnNewDocument", source=devtools.CHANNEL_STAND_IN)
        tab.evaluate(f"localStorage.setItem({json.dumps(STORAGE_KEY)}, {json.dumps(state_record(text))})")
        tab.call("Page.reload", ignoreCache=True)
        _wait(lambda: _try(lambda: tab.evaluate(SHOWN_LENGTH)) == len(text), "Chromium to show the stored script")
        # The app window's own frame takes space; the viewport is made the program's size.
        dw, dh = tab.evaluate("[outerWidth - innerWidth, outerHeight - innerHeight]")
        window_id = tab.call("Browser.getWindowForTarget")["windowId"]
        tab.call("Browser.setWindowBounds", windowId=window_id,
                 bounds={"width": WINDOW_SIZE[0] + dw, "height": WINDOW_SIZE[1] + dh})
        _wait(lambda: tab.evaluate("[innerWidth, innerHeight]") == list(WINDOW_SIZE), "Chromium's viewport size")
        pid = browser.pid()
        cpu_before, x_before, start = processes.cpu_seconds(pid), processes.cpu_seconds(display.process.pid), time.monotonic()
        sample = tab.evaluate(f"({FRAME_SAMPLER})({FRAME_SECONDS * 1000})")
        wall = time.monotonic() - start
        cpu = processes.cpu_used(cpu_before, processes.cpu_seconds(pid))
        xcpu = processes.cpu_used(x_before, processes.cpu_seconds(display.process.pid))
        return frame_figures(sample, cpu, wall, xcpu)
    finally:
        if tab is not None:
            tab.close()
        browser.close()
        server.close()


def _try(function):
    try:
        return function()
    except Exception:
        return None


def _wait(predicate, what, timeout=60.0):
    from harness import wait_for
    return wait_for(predicate, timeout=timeout, what=what)


def measure_frames(paths, runs, results):
    from harness import Display
    say(f"== frames: {SCRIPT_LINES}-line script playing for {FRAME_SECONDS} s ==")
    text = script_text(SCRIPT_LINES)
    samples = {"program": [], "chromium": []}
    display = Display()
    cache = tempfile.mkdtemp(prefix="qm-bench-cache-frames-")
    try:
        for run in range(1, runs + 1):
            for name in samples:
                figures = (frames_in_program(display, text, cache) if name == "program"
                           else frames_in_chromium(display, text, paths.dist))
                samples[name].append(figures)
                say(f"  run {run:<4} {name:8} median {figures['median']:5.2f} ms  p99 {figures['p99']:5.2f} ms  "
                    f"max {figures['max']:6.1f} ms  >{LONG_FRAME_MS} ms: {figures['long']:3d} of {figures['count']}  "
                    f"CPU {figures['cpu'] * 100:5.1f} %/s  X server {figures['xcpu'] * 100:5.1f} %/s  "
                    f"viewport {figures['viewport'][0]}x{figures['viewport'][1]}")
    finally:
        display.close()
        shutil.rmtree(cache, ignore_errors=True)
    for key in ("median", "p99", "long", "cpu", "xcpu", "max"):
        results[f"frame_{key}"] = median([s[key] for s in samples["program"]])
        results[f"frame_{key}_floor"] = median([s[key] for s in samples["chromium"]])
    results["frame_long_total"] = sum(s["long"] for s in samples["program"])


# --- import -----------------------------------------------------------------------------------
# Installed in the page by the benchmark: records the page's steps of an import on the page's
# clock (epoch milliseconds). The wrappers only take times; every call goes on unchanged. The
# channel's message body holds the run's invoke key, so only the command name is read from it.
IMPORT_MARKS = """
  const marks = [];
  window.__qmMarks = marks;
  const mark = (name) => marks.push([name, performance.timeOrigin + performance.now()]);
  const parse = JSON.parse;
  const handler = window.webkit.messageHandlers.quillmarquee;
  const prototype = Object.getPrototypeOf(handler);
  const post = prototype.postMessage;
  prototype.postMessage = function (message) {
    try { mark('sent ' + parse(message.body).cmd); } catch (e) {}
    return post.call(this, message);
  };
  JSON.parse = function (text, reviver) {
    const big = typeof text === 'string' && text.length > 100000;
    if (big) mark('answer parse start');
    const value = parse.call(JSON, text, reviver);
    if (big) mark('answer parse end');
    return value;
  };
  const decode64 = window.atob;
  window.atob = function (text) {
    mark('base64 decode start');
    const value = decode64.call(window, text);
    mark('base64 decode end');
    return value;
  };
  const decode = TextDecoder.prototype.decode;
  TextDecoder.prototype.decode = function (...args) {
    mark('utf-8 decode start');
    const value = decode.apply(this, args);
    mark('utf-8 decode end');
    return value;
  };
  const content = document.getElementById('scrollContent');
  let seen = false;
  new MutationObserver(() => {
    if (seen || content.textContent.length < 100000) return;
    seen = true;
    mark('text set in page');
    requestAnimationFrame(() => {
      mark('next animation frame');
      requestAnimationFrame(() => mark('animation frame after'));
    });
  }).observe(content, { childList: true });
"""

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
    """The page's clock against this script's: returns page epoch seconds minus monotonic seconds,
    from the WebDriver round trip that was quickest, and that trip's half length (the error)."""
    best = None
    for _ in range(tries):
        before = time.monotonic()
        page_ms = program.run("return performance.timeOrigin + performance.now();")
        after = time.monotonic()
        if best is None or after - before < best[1] * 2:
            best = (page_ms / 1000 - (before + after) / 2, (after - before) / 2)
    return best


def import_once(display, path, expected_length, cache_home):
    from harness import Program, wait_for
    program = Program(display=display, env={"XDG_CACHE_HOME": cache_home})
    watcher = screen.Screen(display.name)
    try:
        pid = program.pid()
        main = wait_for(lambda: watcher.window_of(pid), what="the main window")
        x, y, width, height = program.run(
            "const r = document.getElementById('scrollArea').getBoundingClientRect();"
            "return [Math.ceil(r.x), Math.ceil(r.y), Math.floor(r.width), Math.floor(r.height)];")
        program.run(IMPORT_MARKS)
        program.watch_status()
        offset, clock_error = page_clock(program)

        program.click("#promptsList .prompt-row .prompt-import")
        _, dialog = watcher.wait_for_window(pid, time.monotonic() + 30, exclude={main.id})
        watcher.watch_closing(dialog)
        program.xdotool("windowfocus", "--sync", dialog.id)
        program.xdotool("key", "--delay", "50", "ctrl+l")
        program.xdotool("type", "--delay", "2", path)
        # Return goes only once the dialog has taken in the typed path (its picture is still).
        watcher.watch(dialog)
        watcher.wait_until_still(dialog, 0.3, time.monotonic() + 30)
        watcher.stop_watching(dialog)

        watcher.watch(main, (x, y, width, height))
        pressed = watcher.press_key("Return")
        deadline = time.monotonic() + 60
        while dialog.id not in watcher.unmapped:
            if time.monotonic() > deadline:
                raise TimeoutError("the dialog did not close")
            watcher.pump(deadline - time.monotonic())
        answered = watcher.unmapped[dialog.id]
        pictures = watcher.wait_until_still(main, STILL_SECONDS, time.monotonic() + 60, since=answered)
        shown = screen.first_settled(pictures, after=answered)

        length = program.run("return " + SHOWN_LENGTH + ";")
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


def measure_import(paths, runs, results):
    from harness import Display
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
        for run in range(1, runs + 1):
            figures = import_once(display, path, len(text), cache)
            samples.append(figures)
            say(f"  run {run:<4} answer → shown {figures['import'] * 1000:6.1f} ms  "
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


# --- report -----------------------------------------------------------------------------------
def report(results):
    rows = []

    def row(figure, ours, floor, floor_name, key, unit_ratio=True):
        target, test = TARGETS[key] if key else ("—", None)
        met = "yes" if test and test(results) else ("no" if test else "—")
        shown_ratio = f"{ratio_of(ours, floor):.2f}" if unit_ratio and floor is not None else "—"
        rows.append((figure, ours, floor if floor is not None else "—", floor_name, shown_ratio, target, met))

    def ratio_of(a, b):
        return ratio(a[1], b[1])

    def ms(value):
        return (f"{value * 1000:.0f} ms", value)

    def fms(value):
        return (f"{value:.2f} ms", value)

    if "startup" in results:
        row("start-up (exec → page ready)", ms(results["startup"]), ms(results["startup_floor"]), "floor window", "startup")
        row("memory (PSS, page loaded)", (f"{results['memory'] / 1024:.1f} MiB", results["memory"]),
            (f"{results['memory_floor'] / 1024:.1f} MiB", results["memory_floor"]), "floor window", "memory")
    if "frame_median" in results:
        row("frame interval median", fms(results["frame_median"]), fms(results["frame_median_floor"]), "Chromium", None)
        row("frame interval p99", fms(results["frame_p99"]), fms(results["frame_p99_floor"]), "Chromium", "frame_p99")
        row(f"intervals > {LONG_FRAME_MS} ms (per 30 s)", (f"{results['frame_long']:.0f}", results["frame_long"]),
            (f"{results['frame_long_floor']:.0f}", results["frame_long_floor"]), "Chromium", "frame_long", unit_ratio=False)
        row("CPU per second of playback", (f"{results['frame_cpu'] * 100:.1f} %", results["frame_cpu"]),
            (f"{results['frame_cpu_floor'] * 100:.1f} %", results["frame_cpu_floor"]), "Chromium", None)
    if "import" in results:
        row("import 1 MiB (answer → shown)", ms(results["import"]), None, "", "import", unit_ratio=False)

    headers = ("figure", "program", "floor", "floor is", "ratio", "target", "met")
    table = [headers] + [(f, o[0], fl[0] if isinstance(fl, tuple) else fl, n, r, t, m) for f, o, fl, n, r, t, m in rows]
    widths = [max(len(str(line[i])) for line in table) for i in range(len(headers))]
    say("")
    for i, line in enumerate(table):
        say("  ".join(str(cell).ljust(widths[j]) for j, cell in enumerate(line)).rstrip())
        if i == 0:
            say("  ".join("-" * w for w in widths))


class Paths:
    def __init__(self, build_dir):
        self.binary = os.environ.get("QM_BINARY", os.path.join(build_dir, "quillmarquee"))
        self.floor = os.environ.get("QM_FLOOR_BINARY", os.path.join(build_dir, "bench", "program", "qm_floor_window"))
        self.dist = os.environ.get("QM_PAGE_DIST", os.path.join(REPO, "dist"))
        for what, path in (("program", self.binary), ("floor window", self.floor)):
            if not os.access(path, os.X_OK):
                sys.exit(f"measure.py: no {what} at {path}; build it first (target bench_program_measure)")
        if not os.path.isfile(os.path.join(self.dist, "index.html")):
            sys.exit(f"measure.py: no built page at {self.dist}")


def main():
    parser = argparse.ArgumentParser(description="Whole-program figures beside the platform floor.")
    parser.add_argument("--runs", type=int, default=5, help="runs per figure (default 5)")
    parser.add_argument("--only", choices=("startup", "frames", "import"), help="measure one group only")
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build"), help="where the binaries are")
    options = parser.parse_args()
    if options.runs < 1:
        parser.error("--runs must be at least 1")
    paths = Paths(os.path.abspath(options.build_dir))
    # The harness reads the program's path when it starts a run.
    import harness
    harness.BINARY = paths.binary

    results = {}
    groups = {"startup": measure_startup, "frames": measure_frames, "import": measure_import}
    for name, measure in groups.items():
        if options.only in (None, name):
            measure(paths, options.runs, results)
    report(results)


if __name__ == "__main__":
    main()
