"""Data folders whose store holds a given record, written by a real run of the program, so that a
test starts from what a speaker's earlier run left; and long scripts to put in a record."""

import shutil
import tempfile

from .store_files import stored_record


def write_record(test, home, record, start):
    """Has the run that `start(home)` makes save `record` as the page's state, then closes it as the
    window manager does; the record is then on disk."""
    with start(home) as seeding:
        seeding.run("localStorage.setItem('prompter-state', arguments[0]);", record)
        seeding.close_window()
        test.assertEqual(seeding.exit_status(), 0)
    test.assertEqual(stored_record(home), record)


def seeded_home(test, record, start, prefix="qm-seed-"):
    """A new data folder holding `record` (see write_record), removed when the test ends."""
    home = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, home, True)
    write_record(test, home, record, start)
    return home


def script_of_bytes(size):
    """About `size` bytes of UTF-8 script, Chinese and Latin lines, ending in no line break."""
    lines, total, n = [], 0, 1
    while total < size:
        line = f"第 {n} 段：各位来宾，大家好。The quick brown fox jumps over the lazy dog."
        lines.append(line)
        total += len(line.encode()) + 1
        n += 1
    return "\n".join(lines)
