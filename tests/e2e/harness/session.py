"""A session bus of the run's own, as every desktop session has one.

Without one, GLib autolaunches a bus for the X display at the first launch, and the accessibility
bus that it starts then lives in that launch's runtime folder: a later launch whose runtime folder
differs cannot hand it to WebKit's sandbox (bwrap: "Can't find source path …/at-spi"), and its web
process never paints. So every process that drives the program (one end-to-end test file, one run
of the whole-program benchmarks) runs again inside `dbus-run-session`, with an XDG_RUNTIME_DIR made
for it before the bus starts and removed after the bus has ended. Every program it launches shares
that bus and that folder, as the programs of one desktop session do.

`enter()` does this for the calling process; run as a script, this file is the wrapper itself:
`session.py COMMAND [ARG...]`. It imports nothing of the harness, since it runs before the harness
is imported again inside the session."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile

# Set inside the session to its runtime folder, so that a process of the session never starts
# another.
MARK = "QM_OWN_SESSION"
CLOSING_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


def enter():
    """Runs the calling process's command again inside a session bus of its own, unless it already
    runs in one. Returns only inside the session."""
    if os.environ.get(MARK):
        return
    command = [sys.executable, *sys.orig_argv[1:]]
    sys.stdout.flush()
    sys.stderr.flush()
    os.execv(sys.executable, [sys.executable, "-B", os.path.abspath(__file__), *command])


def run(command):
    """Runs the command under dbus-run-session with a runtime folder of its own; returns its status
    the way a shell reports it."""
    runtime = tempfile.mkdtemp(prefix="qm-session-")
    try:
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        env[MARK] = runtime
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        # In a process group of its own, so that a closing signal sent to this wrapper alone (a
        # test runner's time-out, say) reaches the command and the bus as well, and the folder is
        # still removed after them.
        child = subprocess.Popen(["dbus-run-session", "--", *command], env=env, process_group=0)
        for sig in CLOSING_SIGNALS:
            signal.signal(sig, lambda number, _frame: _signal_group(child.pid, number))
        status = child.wait()
        return 128 - status if status < 0 else status
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


def _signal_group(group, number):
    try:
        os.killpg(group, number)
    except ProcessLookupError:
        pass


if __name__ == "__main__":
    sys.exit(run(sys.argv[1:]))
