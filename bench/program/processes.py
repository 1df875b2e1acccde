"""A process and everything it started, read from /proc: memory as proportional set size and CPU
time as user plus system time.

WebKit starts its web and network processes through bwrap, whose sandboxed children live in a PID
namespace of their own; from outside they are ordinary descendants, so following parent ids from
the program's process finds them all (bwrap, xdg-dbus-proxy and the WebKit processes alike)."""

import os
import re
import signal

from .common import harness

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def _stat_fields(pid):
    """The fields of /proc/<pid>/stat after the command name, which may itself hold spaces."""
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()


def _name(pid):
    """The process's command name; for Chromium's helpers, whose command names are all the
    browser's, with the role its --type argument gives (renderer, gpu-process, zygote...)."""
    try:
        with open(f"/proc/{pid}/comm") as f:
            name = f.read().strip()
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            # Chromium rewrites its helpers' command lines into one string of words.
            role = re.search(rb"(?:^|[\0 ])--type=([^\0 ]+)", f.read())
    except OSError:
        return "?"
    return f"{name} {role[1].decode(errors='replace')}" if role else name


def tree(root):
    """The root's process id and those of all its living descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            fields = _stat_fields(entry)
        except OSError:
            continue
        if fields[0] != "Z":
            children.setdefault(int(fields[1]), []).append(int(entry))
    found, pending = [], [root]
    while pending:
        pid = pending.pop()
        if os.path.exists(f"/proc/{pid}"):
            found.append(pid)
        pending.extend(children.get(pid, []))
    return found


def pss_kib(root):
    """Proportional set size in KiB of every process of the tree, by process id with its name.

    Shared pages count once in all, split between the processes that map them, so the sum is what
    the tree costs the machine."""
    sizes = {}
    for pid in tree(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        sizes[pid] = (_name(pid), int(line.split()[1]))
                        break
        except OSError:
            continue
    return sizes


def cpu_seconds(root):
    """User plus system CPU seconds used so far by every process of the tree, by process id."""
    times = {}
    for pid in tree(root):
        try:
            fields = _stat_fields(pid)
        except OSError:
            continue
        # Fields 14 and 15 of stat (utime, stime) sit at 11 and 12 once the name is cut off.
        times[pid] = (int(fields[11]) + int(fields[12])) / CLOCK_TICKS
    return times


def cpu_used(before, after):
    """CPU seconds used between two cpu_seconds readings by the processes alive at the second."""
    return sum(seconds - before.get(pid, 0.0) for pid, seconds in after.items())


def end_tree(root, timeout=10.0):
    """Ends a process this benchmark started and waits until its descendants are gone as well.

    The root is asked to end first; its descendants normally end with their connection to it.
    Any that are still there after the timeout are killed, each by its own id."""
    members = tree(root)
    _send([root], signal.SIGTERM)
    if _wait_gone(members, timeout):
        return
    _send([pid for pid in members if harness.process_alive(pid)], signal.SIGKILL)
    _wait_gone(members, timeout)


def _send(pids, sig):
    for pid in pids:
        try:
            os.kill(pid, sig)
        except ProcessLookupError:
            pass


def _wait_gone(pids, timeout):
    """Waits until none of the processes is alive; False if some still are at the timeout."""
    try:
        harness.wait_for(lambda: not any(harness.process_alive(pid) for pid in pids), timeout=timeout,
                         interval=0.02, what="the processes to end")
        return True
    except TimeoutError:
        return False
