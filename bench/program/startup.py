"""Start-up and memory (--only startup).

The program and its two references are launched directly, without WebDriver, in turns (the order
rotates from run to run, so that none always starts on another's heels):
- the floor, qm_floor_window (floor_window.c): one GtkWindow with one WebKitWebView, the web
  process sandboxed, the same window size, an RGBA visual and a transparent view, showing the same
  built page files from dist/ through a minimal custom-scheme handler;
- Chromium in app mode (devtools.app_command) showing the same built page from a local HTTP server
  in a process of its own, with a fresh profile for every launch, its window sized so that the
  page's viewport is the program's 1080 x 480. Nothing stands in for the shell's channel here: the
  page calls it only from its handlers.
All three get the same probe, which adds nothing to any of them: the X server reports each new
top-level window, the window of the launched process (by _NET_WM_PID) is watched with the DAMAGE
extension, and each repaint is captured. Start-up is the time from exec to the first picture that
shows the page as its start-up script renders it, that is, the same picture as the window once it
has been still for a second (overlay scrollbar fading aside; see screen.py). WebKit sometimes
paints the markup before the module script has run (sliders at their middle, no preset row); that
picture does not count, so the figure covers the script having run and its result reaching the
screen. The time of the first picture of any kind ("first paint") and of the window's mapping are
printed beside it.

Memory is the proportional set size summed over the process tree (for the WebKit programs: the
program, WebKit's network and web processes, bwrap and any xdg-dbus-proxy; for Chromium: the
browser, its zygotes, renderer, GPU and utility processes) from /proc/<pid>/smaps_rollup, read
once the window is still, so shared libraries count once.

The first run of each is a warm-up and is not counted: the cache folder (XDG_CACHE_HOME, which
holds Mesa's shader cache) is kept per program across its runs, as a user's would be. Chromium
keeps its HTTP and code caches in its profile, so each of its launches starts without them."""

import os
import shutil
import subprocess
import tempfile
import time

from tests.e2e.harness import Display, processes

from . import devtools, screen, stores
from .common import STILL_SECONDS, WINDOW_POSITION, WINDOW_SIZE, fresh_env, median, ratio, run_label, say

# The contenders in the order of the first run, and how the log and the results name them.
PROGRAM, FLOOR, CHROMIUM = "program", "floor", "chromium"


def launch_and_probe(command, display, cache_home, seed=None, still=STILL_SECONDS):
    """Launches one program, waits until its window is still, and reads its figures. The command is
    a function of the launch's own work folder; `seed`, when given, fills its data folder first."""
    work = tempfile.mkdtemp(prefix="qm-bench-start-")
    watcher = screen.Screen(display.name)
    process = None
    try:
        env = fresh_env(display.name, work, cache_home)
        if seed:
            seed(env["XDG_DATA_HOME"])
        arguments = command(work)
        start = time.monotonic()
        process = subprocess.Popen(arguments, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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


def chromium_command(display, server):
    """The launch of Chromium for the figures: a window whose viewport is the program's size."""
    dw, dh = devtools.app_frame(display.name, server)
    size = (WINDOW_SIZE[0] + dw, WINDOW_SIZE[1] + dh)
    say(f"  Chromium's window {size[0]} x {size[1]} for a {WINDOW_SIZE[0]} x {WINDOW_SIZE[1]} viewport")
    return lambda work: devtools.app_command(server.url, os.path.join(work, "chromium-profile"), size, WINDOW_POSITION)


def measure(paths, runs, results, store_mib=0):
    say("== start-up and memory ==" + (f" (with a {store_mib} MiB store)" if store_mib else ""))
    display = Display()
    server = devtools.PageServer(paths.dist)
    caches = {}
    seed_folder, seeds = None, {}
    still = stores.STILL_SECONDS_WITH_STORE if store_mib else STILL_SECONDS
    try:
        if store_mib:
            seed_folder, seeds = stores.seeded_stores(display, paths.binary, store_mib)
        commands = {
            PROGRAM: lambda work: [paths.binary],
            FLOOR: lambda work: [paths.floor, paths.dist],
            CHROMIUM: chromium_command(display, server),
        }
        caches = {name: tempfile.mkdtemp(prefix=f"qm-bench-cache-{name}-") for name in commands}
        samples = {name: [] for name in commands}
        names = list(commands)
        for run in range(runs + 1):
            order = names[run % len(names):] + names[:run % len(names)]
            for name in order:
                figures = launch_and_probe(commands[name], display, caches[name], seeds.get(name), still)
                say(f"  {run_label(run):8} {name:8} mapped {figures['mapped'] * 1000:6.0f} ms  first paint "
                    f"{figures['painted'] * 1000:6.0f} ms  page ready {figures['ready'] * 1000:6.0f} ms  "
                    f"PSS {figures['pss'] / 1024:6.1f} MiB")
                if run > 0:
                    samples[name].append(figures)
    finally:
        server.close()
        display.close()
        for folder in caches.values():
            shutil.rmtree(folder, ignore_errors=True)
        if seed_folder:
            shutil.rmtree(seed_folder, ignore_errors=True)

    for key in ("mapped", "painted", "ready", "pss"):
        for name in samples:
            results[f"{key}_{name}"] = median([s[key] for s in samples[name]])
    for name in samples:
        roles = {}
        for s in samples[name]:
            for role, size in by_role(s["by_process"]).items():
                roles.setdefault(role, []).append(size)
        parts = ", ".join(f"{role} {median(sizes) / 1024:.1f}" for role, sizes in sorted(roles.items()))
        say(f"  PSS by process, {name} (MiB, median): {parts}")
    say(f"  medians, {' / '.join(samples)}: " + ", ".join(
        f"{label} " + " / ".join(f"{results[f'{key}_{name}'] * 1000:.0f}" for name in samples) + " ms"
        for label, key in (("mapped", "mapped"), ("first paint", "painted"), ("page ready", "ready"))))
    results["startup"] = results["ready_program"]
    results["memory"] = results["pss_program"]
    for name in (FLOOR, CHROMIUM):
        results[f"startup_{name}"] = results[f"ready_{name}"]
        results[f"memory_{name}"] = results[f"pss_{name}"]
    # The targets are about the floor.
    results["startup_ratio"] = ratio(results["startup"], results["startup_floor"])
    results["memory_ratio"] = ratio(results["memory"], results["memory_floor"])
