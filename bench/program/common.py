"""What every figure shares: the window's size, a fresh environment per launch, the scripts they
store or import, the page scripts they inject, and medians."""

import json
import os
import statistics

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "scripts")

STORAGE_KEY = "prompter-state"
WINDOW_SIZE = (1080, 480)
WINDOW_POSITION = (240, 80)
STILL_SECONDS = 1.0
BASE_ENV = {"GSETTINGS_BACKEND": "memory", "NO_AT_BRIDGE": "1", "WEBKIT_A11Y_BUS_ADDRESS": ""}


def page_script(name):
    """The text of one of the scripts that the benchmarks run in the page (scripts/<name>.js)."""
    with open(os.path.join(SCRIPTS, name + ".js"), encoding="utf-8") as f:
        return f.read()


def page_expression(name):
    """A script file that holds one expression, in parentheses, so that it can stand after `return`
    or be called: the comments it opens with would otherwise end a `return` statement."""
    return "(" + page_script(name) + "\n)"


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


def ratio(ours, reference):
    return ours / reference if reference else float("nan")


def say(text):
    print(text, flush=True)


def run_label(run):
    """How a run is named in the log: the uncounted first one is the warm-up."""
    return "warm-up" if run == 0 else f"run {run}"


def fresh_env(display_name, work, cache_home):
    """The environment of one launch: its own data and config folders, a given cache. The runtime
    folder and the session bus are the benchmark run's own (tests/e2e/harness/session.py), shared
    by its launches as a desktop session's programs share them."""
    environment = dict(os.environ)
    for name in ("WAYLAND_DISPLAY", "WEBKIT_INSPECTOR_SERVER"):
        environment.pop(name, None)
    environment.update(BASE_ENV)
    environment.update({
        "DISPLAY": display_name,
        "XDG_DATA_HOME": os.path.join(work, "data"),
        "XDG_CONFIG_HOME": os.path.join(work, "config"),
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


def value_or_none(function):
    """The function's value, or None while it fails (a page that is still loading)."""
    try:
        return function()
    except Exception:
        return None

