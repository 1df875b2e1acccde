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
    The program and the floor are launched directly, without WebDriver, in turns (which goes
    first alternates from run to run). The floor is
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
    With --store-mib N each launch starts on a saved record of about N MiB: one is saved through
    the program first, and its database is copied into every launch's data folder (for the floor,
    under the floor origin's file name), so both pages load and render the same record and the
    program's store guard checks it at start-up.
    The first run of each is a warm-up and is not counted: the cache folder (XDG_CACHE_HOME, which
    holds Mesa's shader cache) is kept per program across its runs, as a user's would be.

Frames (--only frames)
    A 2,000-line script is stored through the page (written under the page's own storage key, then
    the page is reloaded), and an animation-frame loop injected into the page presses play and
    collects performance.now() deltas for 30 s beside the page's own loop; the first interval thus
    holds the switch from edit mode to playback. It runs in the real program through
    WebKitWebDriver (tests/e2e/harness.py), in Chromium's app mode showing the same built page
    (served by a local http.server, with a stand-in for the shell's channel object injected before
    load, driven over the DevTools protocol, its viewport sized to the program's 1080 x 480), and,
    to tell the program's share from WebKitGTK's, in the floor window, which WebKitWebDriver can
    drive too. CPU per second of playback is user plus system time over each process tree from
    /proc/<pid>/stat before and after the 30 s; the X server's own CPU is printed beside it,
    because all of them draw through it. A 5 s run of each comes first and is not counted, so the
    shader cache is warm as above.

Import (--only import)
    A 1 MiB (1,048,576 bytes of UTF-8) script is imported into the first preset of a fresh program
    through the real GTK open dialog: xdotool focuses the dialog, presses ctrl+L and types the path,
    and Return is pressed through XTEST (again every 2 s while the dialog stays open, since GTK
    ignores an early one). The dialog's answer is the moment the X server reports the dialog window
    gone: the shell destroys the dialog in the same step in which it hands the chosen path to the
    page. From then on the scroll area's rectangle of the main window is captured at each repaint
    as above, and the figure is the time from the answer to the first picture that shows the
    imported text as it stays. Both ends are X events timed by this script on one clock, so the
    figure does not depend on the page's clock. For where the time
    goes, the page's own steps are marked by wrappers that the benchmark installs through WebDriver
    (they only record times: the read request leaving, the answer being parsed, the Base64 and UTF-8
    decoding, the text reaching the page, the following animation frames) and are put on the same
    clock by comparing the page's clock with this script's over WebDriver round trips. The first
    import is a warm-up and is not counted.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

# Run straight from the source tree: no byte-code folders are left beside the modules.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

import devtools  # noqa: E402
import harness  # noqa: E402
import processes  # noqa: E402
import screen  # noqa: E402

STORAGE_KEY = "prompter-state"
WINDOW_SIZE = (1080, 480)
WINDOW_POSITION = (240, 80)
SCRIPT_LINES = 2000
FRAME_SECONDS = 30
FRAME_WARM_UP_SECONDS = 5
IMPORT_BYTES = 1024 * 1024
LONG_FRAME_MS = 50
STILL_SECONDS = 1.0
# While WebKit reads a store of several MiB the page's script waits and the window shows the bare
# markup, still, for seconds: with a stored record the window must stay still this long instead.
STILL_SECONDS_WITH_STORE = 10.0
BASE_ENV = {"GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1", "WEBKIT_A11Y_BUS_ADDRESS": ""}

# Each target: its text and its test on the results.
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


def percentile(values, percent):
    """The nearest-rank percentile: the smallest value with at least `percent` % of them at or
    below it."""
    ordered = sorted(values)
    if not ordered:
        return float("nan")
    rank = max(1, (percent * len(ordered) + 99) // 100)
    return ordered[rank - 1]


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
    """A script of exactly `size` bytes of UTF-8: Chinese and Latin lines, padded with "x"."""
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
def launch_and_probe(command, display, cache_home, seed=None, still=STILL_SECONDS):
    """Launches one program, waits until its window is still, and reads its figures. `seed`, when
    given, fills the launch's data folder first."""
    work = tempfile.mkdtemp(prefix="qm-bench-start-")
    watcher = screen.Screen(display.name)
    process = None
    try:
        env = fresh_env(display.name, work, cache_home)
        if seed:
            seed(env["XDG_DATA_HOME"])
        start = time.monotonic()
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = start + 90
        mapped, window = watcher.wait_for_window(process.pid, deadline)
        watcher.watch(window)
        pictures = watcher.wait_until_still(window, still, deadline, drawn=True)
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


def seeded_stores(display, mib):
    """Saves a record of about `mib` MiB (as local storage holds it: UTF-16) through the program and
    returns, per launch kind, a function that copies the resulting store into a data folder. The
    floor gets the same database under its own origin's file name, so both pages start on it."""
    seed = tempfile.mkdtemp(prefix="qm-bench-seed-")
    # Local storage holds text above U+00FF as UTF-16 and refuses a little under 2.62 million such
    # characters per origin; 95 % of the size leaves room for the record around the text.
    characters = int(mib * 1024 * 1024 / 2 * 0.95)
    line = "第 1 段：各位来宾，大家好。今天我们介绍提词器的滚动播放。The quick brown fox jumps over the lazy dog.\n"
    text = (line * (characters // len(line) + 1))[:characters]
    with harness.Program(data_home=seed, display=display) as program:
        program.run("localStorage.setItem('prompter-state', arguments[0]);", state_record(text))
        program.close_window()
        program.exit_status()
    store = os.path.join(seed, "com.quillmarquee.app")
    names = [n for n in os.listdir(os.path.join(store, "localstorage")) if not n.endswith("-shm")]
    size = sum(os.path.getsize(os.path.join(store, "localstorage", n)) for n in names)
    say(f"  seeded store: {size / 1024 / 1024:.1f} MiB in {', '.join(sorted(names))}")

    def program(data_home):
        target = os.path.join(data_home, "com.quillmarquee.app")
        shutil.copytree(store, target, ignore=shutil.ignore_patterns("cache", "*-shm"))

    def floor(data_home):
        target = os.path.join(data_home, "qm-floor-window", "localstorage")
        os.makedirs(target)
        for name in names:
            shutil.copy(os.path.join(store, "localstorage", name),
                        os.path.join(target, name.replace("quillmarquee_localhost", "qmfloor_localhost")))

    return seed, {"program": program, "floor": floor}


def measure_startup(paths, runs, results, store_mib=0):
    say("== start-up and memory ==" + (f" (with a {store_mib} MiB store)" if store_mib else ""))
    commands = {"program": [paths.binary], "floor": [paths.floor, paths.dist]}
    caches = {name: tempfile.mkdtemp(prefix=f"qm-bench-cache-{name}-") for name in commands}
    samples = {name: [] for name in commands}
    display = harness.Display()
    seed_folder, seeds = None, {}
    try:
        if store_mib:
            seed_folder, seeds = seeded_stores(display, store_mib)
        for run in range(runs + 1):
            # The two take turns at going first, so neither always starts on the other's heels.
            order = list(commands) if run % 2 == 0 else list(reversed(commands))
            for name in order:
                figures = launch_and_probe(commands[name], display, caches[name], seeds.get(name),
                                           STILL_SECONDS_WITH_STORE if store_mib else STILL_SECONDS)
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
        if seed_folder:
            shutil.rmtree(seed_folder, ignore_errors=True)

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
    say("  medians, program / floor: " + ", ".join(
        f"{label} {results[key + '_program'] * 1000:.0f} / {results[key + '_floor'] * 1000:.0f} ms"
        for label, key in (("mapped", "mapped"), ("first paint", "painted"), ("page ready", "ready"))))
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


def frames_in_webkit(display, text, env, seconds):
    """Frames of the page in a WebKitGTK program started by WebKitWebDriver through the harness."""
    program = harness.Program(display=display, env=env)
    try:
        program.run(f"localStorage.setItem({json.dumps(STORAGE_KEY)}, arguments[0]); setTimeout(() => location.reload(), 0);",
                    state_record(text))
        harness.wait_for(lambda: _try(lambda: program.run("return " + SHOWN_LENGTH + ";")) == len(text), timeout=60,
                         what="the page to show the stored script")
        program.call("POST", "/timeouts", {"script": (seconds + 60) * 1000})
        return play_and_sample(program.pid(), display, lambda: program.run_async(
            f"const [duration, done] = arguments; ({FRAME_SAMPLER})(duration).then(done);", seconds * 1000))
    finally:
        program.close()


def frames_in_chromium(display, text, dist, seconds):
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
        harness.wait_for(lambda: _try(lambda: tab.evaluate(SHOWN_LENGTH)) == len(text), timeout=60,
                         what="Chromium to show the stored script")
        # The app window's own frame takes space; the viewport is made the program's size.
        dw, dh = tab.evaluate("[outerWidth - innerWidth, outerHeight - innerHeight]")
        window_id = tab.call("Browser.getWindowForTarget")["windowId"]
        tab.call("Browser.setWindowBounds", windowId=window_id,
                 bounds={"width": WINDOW_SIZE[0] + dw, "height": WINDOW_SIZE[1] + dh})
        harness.wait_for(lambda: tab.evaluate("[innerWidth, innerHeight]") == list(WINDOW_SIZE), timeout=60,
                         what="Chromium's viewport size")
        return play_and_sample(browser.pid(), display, lambda: tab.evaluate(f"({FRAME_SAMPLER})({seconds * 1000})"))
    finally:
        if tab is not None:
            tab.close()
        browser.close()
        server.close()


def _try(function):
    """The function's value, or None while it fails (a page that is still loading)."""
    try:
        return function()
    except Exception:
        return None


def measure_frames(paths, runs, results):
    say(f"== frames: {SCRIPT_LINES}-line script playing for {FRAME_SECONDS} s ==")
    text = script_text(SCRIPT_LINES)
    display = harness.Display()
    caches = {name: tempfile.mkdtemp(prefix=f"qm-bench-cache-{name}-") for name in ("program", "webkit")}
    # The harness starts whatever QM_REAL_BINARY names; the floor window takes its page folder from
    # the environment because WebKitWebDriver passes it no arguments of ours.
    players = {
        "program": lambda seconds: frames_in_webkit(display, text, {"XDG_CACHE_HOME": caches["program"]}, seconds),
        "webkit": lambda seconds: frames_in_webkit(display, text, {"XDG_CACHE_HOME": caches["webkit"],
                                                                   "QM_REAL_BINARY": paths.floor,
                                                                   "QM_FLOOR_DIST": paths.dist}, seconds),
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
                label = "warm-up" if run == 0 else f"run {run}"
                long_at = ", ".join(f"{t:.1f}" for t in figures["long_at"][:6])
                say(f"  {label:8} {name:8} median {figures['median']:5.2f} ms  p99 {figures['p99']:5.2f} ms  "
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
        results[f"frame_{key}_floor"] = median([s[key] for s in samples["chromium"]])
        results[f"frame_{key}_webkit"] = median([s[key] for s in samples["webkit"]])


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


def pick_in_dialog(program, watcher, dialog, path, attempts=5):
    """Types the path into the open dialog's location field and presses Return until the dialog goes;
    returns the time of the last press.

    GTK ignores an Enter that comes before the chooser has looked up the typed folder, and nothing
    shows when it has, so Enter is pressed again while the dialog stays open. On a loaded machine
    the typing itself has been seen to go astray (the location field not yet open), so after a few
    presses the path is typed afresh over whatever the field holds."""
    for _ in range(attempts):
        program.xdotool("windowfocus", "--sync", dialog.id)
        program.xdotool("key", "ctrl+l")
        program.xdotool("key", "ctrl+a")
        program.xdotool("type", "--delay", "20", path)
        for _ in range(3):
            pressed = watcher.press_key("Return")
            retry = time.monotonic() + 2
            while dialog.id not in watcher.unmapped and time.monotonic() < retry:
                watcher.pump(retry - time.monotonic())
            if dialog.id in watcher.unmapped:
                return pressed
    raise TimeoutError("the open dialog did not take the typed path")


def import_once(display, path, expected_length, cache_home):
    program = harness.Program(display=display, env={"XDG_CACHE_HOME": cache_home})
    watcher = screen.Screen(display.name)
    try:
        pid = program.pid()
        main = harness.wait_for(lambda: watcher.window_of(pid), what="the main window")
        x, y, width, height = program.run(
            "const r = document.getElementById('scrollArea').getBoundingClientRect();"
            "return [Math.ceil(r.x), Math.ceil(r.y), Math.floor(r.width), Math.floor(r.height)];")
        program.run(IMPORT_MARKS)
        program.watch_status()
        offset, clock_error = page_clock(program)

        program.click("#promptsList .prompt-row .prompt-import")
        _, dialog = watcher.wait_for_window(pid, time.monotonic() + 30, exclude={main.id})
        watcher.watch(main, (x, y, width, height))
        pressed = pick_in_dialog(program, watcher, dialog, path)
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
    say(f"== import: {IMPORT_BYTES} bytes through the open dialog ==")
    folder = tempfile.mkdtemp(prefix="qm-bench-import-")
    path = os.path.join(folder, "script.txt")
    text = script_of_bytes(IMPORT_BYTES)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    display = harness.Display()
    cache = tempfile.mkdtemp(prefix="qm-bench-cache-import-")
    samples = []
    try:
        for run in range(runs + 1):
            figures = import_once(display, path, len(text), cache)
            if run > 0:
                samples.append(figures)
            label = "warm-up" if run == 0 else f"run {run}"
            say(f"  {label:8} answer → shown {figures['import'] * 1000:6.1f} ms  "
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
def _ms(value):
    return f"{value * 1000:.0f} ms"


def _frame_ms(value):
    return f"{value:.2f} ms"


def _mib(kib):
    return f"{kib / 1024:.1f} MiB"


def _percent(value):
    return f"{value * 100:.1f} %"


def _count(value):
    return f"{value:.0f}"


FRAME_FLOORS = (("Chromium app", "_floor"), ("WebKitGTK window", "_webkit"))

# The table: figure, results key, format, floors (name and key suffix), target key or None. The
# first floor of a row is the one its target is about; the others follow on lines of their own.
ROWS = (
    ("start-up (exec → page ready)", "startup", _ms, (("floor window", "_floor"),), "startup"),
    ("memory (PSS, page loaded)", "memory", _mib, (("floor window", "_floor"),), "memory"),
    ("frame interval, median", "frame_median", _frame_ms, FRAME_FLOORS, None),
    ("frame interval, 99th percentile", "frame_p99", _frame_ms, FRAME_FLOORS, "frame_p99"),
    (f"intervals over {LONG_FRAME_MS} ms in {FRAME_SECONDS} s", "frame_long", _count, FRAME_FLOORS, "frame_long"),
    ("CPU per second of playback", "frame_cpu", _percent, FRAME_FLOORS, None),
    ("X server CPU per second of playback", "frame_xcpu", _percent, FRAME_FLOORS, None),
    ("import 1 MiB (answer → shown)", "import", _ms, (), "import"),
)


def report(results):
    """Prints each figure with its floors, the ratios, its target and whether it is met."""
    table = [("figure", "program", "floor", "floor is", "ratio", "target", "met")]
    for figure, key, shown, floors, target_key in ROWS:
        if key not in results:
            continue
        ours = results[key]
        target, met = "—", "—"
        if target_key:
            target, test = TARGETS[target_key]
            met = "yes" if test(results) else "no"
        if not floors:
            table.append((figure, shown(ours), "—", "—", "—", target, met))
        for i, (floor_name, suffix) in enumerate(floors):
            floor = results[key + suffix]
            table.append((figure if i == 0 else "", shown(ours) if i == 0 else "", shown(floor), floor_name,
                          f"{ratio(ours, floor):.2f}" if floor else "—", target if i == 0 else "",
                          met if i == 0 else ""))
    widths = [max(len(line[i]) for line in table) for i in range(len(table[0]))]
    say("")
    for i, line in enumerate(table):
        say("  ".join(cell.ljust(widths[j]) for j, cell in enumerate(line)).rstrip())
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
    parser.add_argument("--store-mib", type=int, default=0,
                        help="start-up only: begin each launch on a saved record of this many MiB")
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build"), help="where the binaries are")
    options = parser.parse_args()
    if options.runs < 1:
        parser.error("--runs must be at least 1")
    # A run that is told to end still ends every process and server it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    paths = Paths(os.path.abspath(options.build_dir))
    # The harness reads the program's path when it starts a run.
    harness.BINARY = paths.binary

    results = {}
    groups = {"startup": lambda *a: measure_startup(*a, store_mib=options.store_mib),
              "frames": measure_frames, "import": measure_import}
    for name, measure in groups.items():
        if options.only in (None, name):
            measure(paths, options.runs, results)
    report(results)


if __name__ == "__main__":
    main()
