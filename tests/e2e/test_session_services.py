"""What the program starts for the session rather than for itself. Without a session bus (a bare X
session, `ssh -X`) GLib starts one for the display (dbus-launch and its dbus-daemon), and that bus
starts the accessibility bus and its registry when GTK and WebKit ask for them. They stay after the
program, as they do for every program of such a session, so a log-out must end them as it ends any
program: none of them may inherit the closing signals that the program blocks, while WebKit's
processes keep them blocked (a signal to every process reaches only the program, whose close ends
them after their writes). On a session bus of the desktop's (here the test's own) no accessibility
bus outlives the run with the signals blocked either."""

import os
import shutil
import signal
import tempfile
import unittest

from .harness import Display, Program, processes, wait_for
from .harness.session import MARK as SESSION_MARK

CLOSING = {signal.SIGTERM, signal.SIGINT, signal.SIGHUP}
ACCESSIBILITY_CONFIG = "--config-file=/usr/share/defaults/at-spi2/accessibility.conf"
# Where nothing asks for accessibility the bus may not start it; these tests ask as a desktop does.
WITH_ACCESSIBILITY = {"NO_AT_BRIDGE": None, "WEBKIT_A11Y_BUS_ADDRESS": None}


def blocked_closing_signals(pids, unless=frozenset()):
    """The closing signals that each living process blocks, by process id with its name, for those
    that block any other set than `unless`."""
    found = {}
    for pid in pids:
        blocked = processes.blocked_signals(pid)
        name = processes.command_name(pid)
        if blocked is None or not processes.alive(pid) or blocked & CLOSING == unless:
            continue
        found[pid] = (name, sorted(signal.Signals(number).name for number in blocked & CLOSING))
    return found


def accessibility_bus(pid):
    return processes.command_name(pid) == "dbus-daemon" and ACCESSIBILITY_CONFIG in processes.command_line(pid)


def end_each(pids):
    for pid in pids:
        processes.end(pid, timeout=5)


class SessionServices(unittest.TestCase):
    def start(self, with_bus):
        """The program on a display of its own, so that no other test meets the bus it starts, on
        the test's session bus or without one (and without a runtime folder where GLib would look
        for one); only the program itself, and so all it starts, carries the returned mark."""
        display = Display()
        self.addCleanup(display.close)
        work = tempfile.mkdtemp(prefix="qm-session-services-")
        self.addCleanup(shutil.rmtree, work, True)
        mark = f"QM_E2E_STARTED_BY={work}"
        # Whatever a failed case leaves, by its id, before its display goes.
        self.addCleanup(lambda: end_each(processes.marked(mark)))
        env = dict(WITH_ACCESSIBILITY)
        if not with_bus:
            env.update(DBUS_SESSION_BUS_ADDRESS=None, XDG_RUNTIME_DIR=work)
        program = Program(display=display, launcher=("env", mark), env=env)
        self.addCleanup(program.close)
        return program, mark

    def test_without_a_session_bus_what_it_started_ends_at_a_log_out(self):
        program, mark = self.start(with_bus=False)
        names = lambda: {processes.command_name(pid) for pid in processes.marked(mark)}
        wait_for(lambda: {"dbus-launch", "dbus-daemon", "at-spi-bus-laun"} <= names() and
                 any(accessibility_bus(pid) for pid in processes.marked(mark)),
                 what="the session bus GLib starts and the accessibility bus")

        # WebKit's processes keep the protection: a signal to every process reaches only the program.
        webkit = [pid for pid in processes.tree(program.pid()) if pid != program.pid()]
        self.assertTrue(webkit)
        self.assertEqual(blocked_closing_signals(webkit, unless=CLOSING), {})

        os.kill(program.pid(), signal.SIGTERM)
        self.assertEqual(program.exit_status(), 0)
        ages = {pid: processes.age(pid) for pid in processes.marked(mark)}
        self.assertTrue({"dbus-launch", "dbus-daemon", "at-spi-bus-laun"} <= {processes.command_name(p) for p in ages})
        self.assertEqual(blocked_closing_signals(ages), {})

        # A log-out's SIGTERM ends each of them, the last started first, so that none ends only
        # because what it hangs on went before it.
        for pid in sorted(ages, key=ages.get):
            name = processes.command_name(pid)
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                continue
            wait_for(lambda: not processes.alive(pid), what=f"{name} ({pid}) to end by SIGTERM")

    def test_on_the_sessions_bus_no_accessibility_bus_outlives_the_run_with_the_signals_blocked(self):
        program, _ = self.start(with_bus=True)
        session = f"{SESSION_MARK}={os.environ[SESSION_MARK]}"
        wait_for(lambda: any(accessibility_bus(pid) for pid in processes.marked(session)),
                 what="the session's accessibility bus")
        os.kill(program.pid(), signal.SIGTERM)
        self.assertEqual(program.exit_status(), 0)
        services = [pid for pid in processes.marked(session)
                    if accessibility_bus(pid) or processes.command_name(pid) in ("at-spi-bus-laun", "at-spi2-registr")]
        self.assertTrue(services)
        self.assertEqual(blocked_closing_signals(services), {})


if __name__ == "__main__":
    unittest.main()
