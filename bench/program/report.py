"""The table printed after the figures: each figure with its references, the ratios, its target
and whether it is met."""

from tests.e2e.harness.pointer_gestures import GESTURES

from .common import ratio, say
from .frames import FRAME_SECONDS, LONG_FRAME_MS

# Each target: its text and its test on the results.
TARGETS = {
    "startup": ("≤ 1.10 × floor", lambda r: r["startup_ratio"] <= 1.10),
    "memory": ("≤ 1.10 × floor", lambda r: r["memory_ratio"] <= 1.10),
    "frame_p99": ("≤ 1.25 × median", lambda r: r["frame_p99"] <= 1.25 * r["frame_median"]),
    "frame_long": ("0", lambda r: r["frame_long"] == 0),
    "import": ("< 100 ms", lambda r: r["import"] < 0.100),
}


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


START_REFERENCES = (("floor window", "_floor"), ("Chromium app", "_chromium"))
FRAME_REFERENCES = (("Chromium app", "_chromium"), ("WebKitGTK window", "_webkit"))
INPUT_REFERENCES = (("no gesture", "_none"),)

# The table: figure, results key, format, references (name and key suffix), target key or None.
# The first reference of a row is the one its target is about; the others follow on lines of
# their own.
ROWS = (
    ("start-up (exec → page ready)", "startup", _ms, START_REFERENCES, "startup"),
    ("memory (PSS, page loaded)", "memory", _mib, START_REFERENCES, "memory"),
    ("frame interval, median", "frame_median", _frame_ms, FRAME_REFERENCES, None),
    ("frame interval, 99th percentile", "frame_p99", _frame_ms, FRAME_REFERENCES, "frame_p99"),
    (f"intervals over {LONG_FRAME_MS} ms in {FRAME_SECONDS} s", "frame_long", _count, FRAME_REFERENCES, "frame_long"),
    ("CPU per second of playback", "frame_cpu", _percent, FRAME_REFERENCES, None),
    ("X server CPU per second of playback", "frame_xcpu", _percent, FRAME_REFERENCES, None),
    ("import 1 MiB (answer → shown)", "import", _ms, (), "import"),
    *((f"key → page after {gesture}", "input_" + gesture, _ms, INPUT_REFERENCES, None) for gesture in GESTURES),
)


def report(results):
    table = [("figure", "program", "floor", "floor is", "ratio", "target", "met")]
    for figure, key, shown, references, target_key in ROWS:
        if key not in results:
            continue
        ours = results[key]
        target, met = "—", "—"
        if target_key:
            target, test = TARGETS[target_key]
            met = "yes" if test(results) else "no"
        if not references:
            table.append((figure, shown(ours), "—", "—", "—", target, met))
        for i, (name, suffix) in enumerate(references):
            theirs = results[key + suffix]
            table.append((figure if i == 0 else "", shown(ours) if i == 0 else "", shown(theirs), name,
                          f"{ratio(ours, theirs):.2f}" if theirs else "—", target if i == 0 else "",
                          met if i == 0 else ""))
    widths = [max(len(line[i]) for line in table) for i in range(len(table[0]))]
    say("")
    for i, line in enumerate(table):
        say("  ".join(cell.ljust(widths[j]) for j, cell in enumerate(line)).rstrip())
        if i == 0:
            say("  ".join("-" * w for w in widths))
