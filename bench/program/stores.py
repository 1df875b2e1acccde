"""A saved record for start-up with a store (--store-mib N).

One record of about N MiB is saved through the program first; its database is then copied into
every launch's data folder (for the floor window, under the floor origin's file name), so both
WebKit pages load and render the same record and the program's store guard checks it at start-up.
Chromium keeps its storage in its own format and starts without it."""

import os
import shutil
import tempfile

from tests.e2e.harness import Program

from .common import say, state_record

# While WebKit reads a store of several MiB the page's script waits and the window shows the bare
# markup, still, for seconds: with a stored record the window must stay still this long instead.
STILL_SECONDS_WITH_STORE = 10.0


def seeded_stores(display, binary, mib):
    """Saves a record of about `mib` MiB (as local storage holds it: UTF-16) and returns the seed
    folder and, per launch kind, a function that copies the resulting store into a data folder."""
    seed = tempfile.mkdtemp(prefix="qm-bench-seed-")
    # Local storage holds text above U+00FF as UTF-16 and refuses a little under 2.62 million such
    # characters per origin; 95 % of the size leaves room for the record around the text.
    characters = int(mib * 1024 * 1024 / 2 * 0.95)
    line = "第 1 段：各位来宾，大家好。今天我们介绍提词器的滚动播放。The quick brown fox jumps over the lazy dog.\n"
    text = (line * (characters // len(line) + 1))[:characters]
    with Program(data_home=seed, display=display, binary=binary) as program:
        program.run("localStorage.setItem('prompter-state', arguments[0]);", state_record(text))
        program.close_window()
        program.exit_status()
    store = os.path.join(seed, "com.quillmarquee.app")
    names = [n for n in os.listdir(os.path.join(store, "localstorage")) if not n.endswith("-shm")]
    size = sum(os.path.getsize(os.path.join(store, "localstorage", n)) for n in names)
    say(f"  seeded store: {size / 1024 / 1024:.1f} MiB in {', '.join(sorted(names))}")

    def program_seed(data_home):
        target = os.path.join(data_home, "com.quillmarquee.app")
        shutil.copytree(store, target, ignore=shutil.ignore_patterns("cache", "*-shm"))

    def floor_seed(data_home):
        target = os.path.join(data_home, "qm-floor-window", "localstorage")
        os.makedirs(target)
        for name in names:
            shutil.copy(os.path.join(store, "localstorage", name),
                        os.path.join(target, name.replace("quillmarquee_localhost", "qmfloor_localhost")))

    return seed, {"program": program_seed, "floor": floor_seed}
