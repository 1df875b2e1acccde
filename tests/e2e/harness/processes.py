"""Processes read from /proc: whether one has ended, what it started, which carry a mark in their
environment, its name, command line and age, the signals it blocks, memory as proportional set size
and CPU time as user plus system time, and ending a process with all it started.

WebKit starts its web and network processes through bwrap, whose sandboxed children live in a PID
namespace of their own; from outside they are ordinary descendants, so following parent ids from
the program's process finds them all (bwrap, xdg-dbus-proxy and the WebKit processes alike)."""

import os
import re
import signal

from .waiting import wait_for

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def _stat_fields(pid):
    """The fields of /proc/<pid>/stat after the command name, which may itself hold spaces."""
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()


def alive(pid):
    """True while the process exists and has not ended (a zombie has ended)."""
    try:
        return _stat_fields(pid)[0] != "Z"
    except OSError:
        return False


def command_name(pid):
    """The process's command name (at most 15 bytes: "WebKitWebProces"), or None once it is gone."""
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return None


def command_line(pid):
    """The process's arguments, or [] once it is gone."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return [arg.decode(errors="replace") for arg in f.read().split(b"\0")[:-1]]
    except OSError:
        return []


def blocked_signals(pid):
    """The numbers of the signals the process's main thread blocks, or None once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            mask = next(int(line.split()[1], 16) for line in f if line.startswith("SigBlk:"))
    except (OSError, StopIteration):
        return None
    return {number for number in range(1, signal.NSIG) if mask & (1 << (number - 1))}


def marked(entry):
    """The living processes whose environment holds the entry ("NAME=value"), however they were
    started: what a program starts inherits its environment, and so does what a bus it started
    starts on request. The calling process is never among them."""
    wanted = entry.encode()
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as f:
                if wanted in f.read().split(b"\0") and alive(int(name)):
                    found.append(int(name))
        except OSError:
            continue
    return found


def _role_name(pid):
    """The process's command name; for Chromium's helpers, whose command names are all the
    browser's, with the role its --type argument gives (renderer, gpu-process, zygote...)."""
    name = command_name(pid)
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            # Chromium rewrites its helpers' command lines into one string of words.
            role = re.search(rb"(?:^|[\0 ])--type=([^\0 ]+)", f.read())
    except OSError:
        return "?"
    if name is None:
        return "?"
    return f"{name} {role[1].decode(errors='replace')}" if role else name


def age(pid):
    """Seconds since the process started."""
    # Field 22 of stat (starttime, in clock ticks after boot) sits at 19 once the name is cut off.
    start_ticks = int(_stat_fields(pid)[19])
    with open("/proc/uptime") as f:
        uptime = float(f.read().split()[0])
    return uptime - start_ticks / CLOCK_TICKS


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
                        sizes[pid] = (_role_name(pid), int(line.split()[1]))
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


def end(pid, timeout=10.0):
    """Ends one process: asks it to end, and kills it if it is still there after the timeout."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        if not alive(pid):
            return
        try:
            os.kill(pid, sig)
            wait_for(lambda: not alive(pid), timeout=timeout, what="the process to end")
            return
        except ProcessLookupError:
            return
        except TimeoutError:
            continue


def end_tree(root, timeout=10.0):
    """Ends a process that the caller started and waits until its descendants are gone as well.

    The root is asked to end first; its descendants normally end with their connection to it.
    Any that are still there after the timeout are killed, each by its own id."""
    members = tree(root)
    _send([root], signal.SIGTERM)
    if _wait_gone(members, timeout):
        return
    _send([pid for pid in members if alive(pid)], signal.SIGKILL)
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
        wait_for(lambda: not any(alive(pid) for pid in pids), timeout=timeout, interval=0.02,
                 what="the processes to end")
        return True
    except TimeoutError:
        return False


def descendant_named(root, name):
    """The root's first living descendant with that command name (e.g. "WebKitNetworkPr"), or None."""
    return next((pid for pid in tree(root) if pid != root and command_name(pid) == name), None)
