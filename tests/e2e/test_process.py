"""The program as a process among others: one program per data folder, the signals that end it,
closed standard descriptors and a file-size limit."""

import fcntl
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from Xlib import X, display as xdisplay

from .harness import BINARY, Display, Program, processes, wait_for

APP_FOLDER = "com.quillmarquee.app"
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""



def stored_on_disk(data_home, value):
    """True once the local-storage files hold the value, which WebKit keeps as Latin-1 or UTF-16."""
    folder = os.path.join(data_home, "com.quillmarquee.app", "localstorage")
    wanted = (value.encode("latin-1"), value.encode("utf-16-le"))
    try:
        names = os.listdir(folder)
    except OSError:
        return False
    for name in names:
        try:
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
        except OSError:
            continue
        if any(form in data for form in wanted):
            return True
    return False


def holds_flock(pid, path):
    """True when the process holds a flock on the file or folder, as /proc/locks lists it."""
    inode = os.stat(path).st_ino
    with open("/proc/locks") as f:
        for line in f:
            fields = line.split()  # a waiter's line has "->" after the number, and is skipped
            if fields[1] == "FLOCK" and int(fields[4]) == pid and int(fields[5].split(":")[2]) == inode:
                return True
    return False


def end_if_running(process):
    if process.poll() is None:
        process.kill()
        process.wait()


class SessionBus:
    """A private session bus without service activation, so nothing else starts on it."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="qm-bus-")
        config = os.path.join(self.folder, "bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(folder=self.folder))
        self.process = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--print-address=1"],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon did not start")

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.process.stdout.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def start_directly(env):
    """Starts the program without WebDriver, as a desktop or terminal would."""
    return subprocess.Popen([BINARY], env={k: v for k, v in env.items() if k != "WEBKIT_INSPECTOR_SERVER"},
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


class MapWatch:
    """Records every top-level window mapped on a display from now on."""

    def __init__(self, display_name):
        self.display = xdisplay.Display(display_name)
        self.display.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()

    def mapped(self):
        windows = []
        self.display.sync()
        while self.display.pending_events():
            event = self.display.next_event()
            if event.type == X.MapNotify:
                windows.append(event.window.id)
        return windows

    def close(self):
        self.display.close()


def stacking(display_name):
    """The top-level windows from bottom to top."""
    d = xdisplay.Display(display_name)
    try:
        return [w.id for w in d.screen().root.query_tree().children]
    finally:
        d.close()


class Cover:
    """A plain window over the whole screen, mapped above everything."""

    def __init__(self, display_name):
        self.display = xdisplay.Display(display_name)
        screen = self.display.screen()
        self.window = screen.root.create_window(0, 0, screen.width_in_pixels, screen.height_in_pixels, 0,
                                                screen.root_depth, override_redirect=True,
                                                background_pixel=screen.black_pixel)
        self.window.map()
        self.display.sync()
        self.id = self.window.id

    def close(self):
        self.window.destroy()
        self.display.close()


class SecondStart(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.close)
        self.data_home = tempfile.mkdtemp(prefix="qm-data-")
        self.addCleanup(shutil.rmtree, self.data_home, True)

    def second_start(self, first, env=None):
        """Starts a second program for the first one's data folder; returns its status and the windows
        mapped meanwhile."""
        watch = MapWatch(self.display.name)
        try:
            second = start_directly(dict(first.env, **(env or {})))
            _, stderr = second.communicate(timeout=60)
            return second.returncode, stderr.decode(errors="replace"), watch.mapped()
        finally:
            watch.close()

    def test_on_the_session_bus_the_first_window_comes_forward_and_keeps_its_changes(self):
        bus = SessionBus()
        self.addCleanup(bus.close)
        env = {"DBUS_SESSION_BUS_ADDRESS": bus.address}
        first = Program(data_home=self.data_home, display=self.display, env=env)
        try:
            first.run("localStorage.setItem('qm-e2e', 'before');")
            cover = Cover(self.display.name)
            self.addCleanup(cover.close)
            order = stacking(self.display.name)
            self.assertLess(order.index(first.main_window), order.index(cover.id))

            status, stderr, mapped = self.second_start(first)
            self.assertEqual((status, stderr, mapped), (0, "", []))
            # The first window is raised over the cover by the second start's request.
            wait_for(lambda: (lambda o: o.index(first.main_window) > o.index(cover.id))(stacking(self.display.name)),
                     what="the first window to come forward")

            # The first program goes on and its later change is what the next start finds.
            first.run("localStorage.setItem('qm-e2e', 'after');")
            first.close_window()
            self.assertEqual(first.exit_status(), 0)
        finally:
            first.close()
        again = Program(data_home=self.data_home, display=self.display, env=env)
        try:
            self.assertEqual(again.run("return localStorage.getItem('qm-e2e');"), "after")
        finally:
            again.close()

    def test_without_a_bus_the_second_start_ends_at_once(self):
        first = Program(data_home=self.data_home, display=self.display, env={"DBUS_SESSION_BUS_ADDRESS": None})
        try:
            status, stderr, mapped = self.second_start(first)
            self.assertEqual((status, stderr, mapped), (0, "", []))
            self.assertEqual(first.run("return location.href;"), "quillmarquee://localhost/index.html")
            self.assertEqual(len([w for w in stacking(self.display.name) if w == first.main_window]), 1)
        finally:
            first.close()

    def test_a_held_data_folder_is_never_touched(self):
        # Another program holds the folder (its locks are all this test keeps of it): the start opens
        # no window and creates nothing in the folder. A running program holds the folder itself,
        # and the start ends at once with status 0; one whose close never ends holds only the lock
        # file, and the start gives up on it after its wait and says so.
        folder = os.path.join(self.data_home, APP_FOLDER)
        lock_file = os.path.join(folder, "instance.lock")
        cases = {
            "a running program": ([folder], 0, b"", []),
            "a close that never ends": (
                [lock_file], 101,
                f"[quillmarquee] fatal error on thread 'main': the program that last used {folder} is still "
                "closing after 30 seconds; start it again once it has ended\n".encode(), ["instance.lock"]),
        }
        for name, (held, status, stderr, listing) in cases.items():
            with self.subTest(holder=name):
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(folder)
                holders = []
                for path in held:
                    fd = os.open(path, os.O_RDONLY | (os.O_DIRECTORY if path == folder else os.O_CREAT), 0o600)
                    holders.append(fd)
                    fcntl.flock(fd, fcntl.LOCK_EX)
                env = dict(os.environ, DISPLAY=self.display.name, XDG_DATA_HOME=self.data_home,
                           GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1", XDG_RUNTIME_DIR=self.data_home)
                env.pop("DBUS_SESSION_BUS_ADDRESS", None)
                watch = MapWatch(self.display.name)
                try:
                    program = start_directly(env)
                    _, error_output = program.communicate(timeout=90)
                    self.assertEqual((program.returncode, error_output, watch.mapped()), (status, stderr, []))
                finally:
                    watch.close()
                    for fd in holders:
                        os.close(fd)
                self.assertEqual(os.listdir(folder), listing)

    def test_a_closing_signal_ends_a_start_that_waits(self):
        # A start that waits for a close (the lock file held, the folder itself free) is ended by
        # Ctrl+C or a log-out as any start is: status 0, no window, nothing said.
        folder = os.path.join(self.data_home, APP_FOLDER)
        os.makedirs(folder)
        holder = os.open(os.path.join(folder, "instance.lock"), os.O_RDONLY | os.O_CREAT, 0o600)
        self.addCleanup(os.close, holder)
        fcntl.flock(holder, fcntl.LOCK_EX)
        env = dict(os.environ, DISPLAY=self.display.name, XDG_DATA_HOME=self.data_home, GSETTINGS_BACKEND="memory",
                   NO_AT_BRIDGE="1", XDG_RUNTIME_DIR=self.data_home)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        watch = MapWatch(self.display.name)
        self.addCleanup(watch.close)
        program = start_directly(env)
        self.addCleanup(end_if_running, program)
        # It waits once it holds the folder's own lock.
        wait_for(lambda: holds_flock(program.pid, folder), what="the start to wait")
        program.send_signal(signal.SIGINT)
        _, stderr = program.communicate(timeout=60)
        self.assertEqual((program.returncode, stderr, watch.mapped()), (0, b"", []))

    def test_different_data_folders_on_one_bus_both_run(self):
        bus = SessionBus()
        self.addCleanup(bus.close)
        env = {"DBUS_SESSION_BUS_ADDRESS": bus.address}
        first = Program(display=self.display, env=env)
        try:
            second = Program(display=self.display, env=env)
            try:
                for program in (first, second):
                    self.assertEqual(program.run("return location.href;"), "quillmarquee://localhost/index.html")
                self.assertNotEqual(first.main_window, second.main_window)
            finally:
                second.close()
        finally:
            first.close()


class Signals(unittest.TestCase):
    def test_each_signal_closes_as_the_window_does(self):
        display = Display()
        self.addCleanup(display.close)
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                data_home = tempfile.mkdtemp(prefix="qm-data-")
                self.addCleanup(shutil.rmtree, data_home, True)
                program = Program(data_home=data_home, display=display)
                try:
                    # Committed just before the signal: the store is written by WebKit's network
                    # process about half a second later, and the teardown must let it finish.
                    program.run("localStorage.setItem('qm-e2e', arguments[0]);", sig.name)
                    os.kill(program.pid(), sig)
                    self.assertEqual(program.exit_status(), 0)
                    self.assertEqual(program.stderr(), "")
                    wait_for(lambda: program.window_id() is None, what="the window to go")
                    # On a loaded machine WebKit's network process may still be writing when the
                    # program has ended; ending the test's session would end it too, which a
                    # user's log-out does not do at once.
                    wait_for(lambda: stored_on_disk(data_home, sig.name), what="the value on disk")
                finally:
                    program.close()
                again = Program(data_home=data_home, display=display)
                try:
                    self.assertEqual(again.run("return localStorage.getItem('qm-e2e');"), sig.name)
                finally:
                    again.close()

    def test_sigterm_soon_after_the_start_closes_normally(self):
        # From the first instruction of the command the closing signals wait for the teardown, also
        # while the system still loads WebKit for the program. The start returns once the exec has
        # happened.
        display = Display()
        self.addCleanup(display.close)
        for delay_ms in (80, 100, 120, 140, 160):
            with self.subTest(delay_ms=delay_ms):
                work = tempfile.mkdtemp(prefix="qm-start-")
                self.addCleanup(shutil.rmtree, work, True)
                env = dict(os.environ, DISPLAY=display.name, XDG_DATA_HOME=work, XDG_RUNTIME_DIR=work,
                           GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1", WEBKIT_A11Y_BUS_ADDRESS="")
                program = start_directly(env)
                started = time.monotonic()
                try:
                    time.sleep(max(0.0, started + delay_ms / 1000 - time.monotonic()))
                    program.send_signal(signal.SIGTERM)
                    _, stderr = program.communicate(timeout=60)
                    self.assertEqual((program.returncode, stderr), (0, b""))
                finally:
                    if program.poll() is None:
                        program.kill()
                        program.wait()


class ProcessName(unittest.TestCase):
    def test_the_running_program_is_found_by_the_commands_name(self):
        # The harness's wrapper script carries the name too (a script runs under its file's name),
        # so each tool must list the program's own process.
        program = Program()
        try:
            pid = str(program.pid())
            run = lambda *command: subprocess.run(command, capture_output=True, text=True)
            found = {
                "pgrep -x": run("pgrep", "-x", "quillmarquee").stdout.split(),
                # killall -v names each process it signalled: "Killed quillmarquee(<pid>) with signal 0".
                "killall -s 0": re.findall(r"quillmarquee\((\d+)\)", run("killall", "-v", "-s", "0", "quillmarquee").stderr),
                # The name ps, top and the system monitor show.
                "ps": [pid] if run("ps", "-o", "comm=", "-p", pid).stdout.strip() == "quillmarquee" else [],
            }
            for tool, pids in found.items():
                with self.subTest(tool=tool):
                    self.assertIn(pid, pids)
        finally:
            program.close()


class StandardDescriptors(unittest.TestCase):
    def test_closed_standard_error_then_the_close_button(self):
        program = Program(stderr_closed=True)
        try:
            # Whatever the program opens first would otherwise take the number (the X connection
            # did, and the exit line went into it).
            self.assertEqual(os.readlink(f"/proc/{program.pid()}/fd/2"), "/dev/null")
            window = program.main_window
            self.assertEqual(program.click_to_exit("#closeBtn"), 0)
            wait_for(lambda: program.window_id() is None and window not in stacking(program.display.name),
                     what="the window to go")
        finally:
            program.close()


class FileSizeLimit(unittest.TestCase):
    # Under the limit WebKit refuses itself what it would put in a larger file or in shared memory
    # (its compiled request filter, a page message of more than a few pages, the scripts the web
    # process is handed, about 15 KiB together). The limit leaves those room to grow, and the payload
    # is chosen so that the page's message still passes and the bridge text does not: Chinese text
    # takes two bytes a character in the message and three in the file.
    LIMIT = 24576
    LARGE = 10000

    def bridge(self, program, payload_script):
        return program.run_async("""
            const done = arguments[arguments.length - 1];
            window.__QUILLMARQUEE_INTERNALS__.invoke('floating_bridge', { action: 'start', payload: %s }).then(
                (value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));"""
                                 % payload_script)

    def test_a_bridge_write_over_the_limit_answers_false_and_keeps_the_previous_file(self):
        program = Program(launcher=("prlimit", f"--fsize={self.LIMIT}"))
        try:
            folder = os.path.join(program.data_home, APP_FOLDER, "quillmarquee_bridge")
            bridge = os.path.join(folder, "floating_bridge.json")
            self.assertEqual(self.bridge(program, "'abc'"), {"ok": True, "value": True})
            self.assertEqual(self.bridge(program, f"'墨'.repeat({self.LARGE})"), {"ok": True, "value": False})
            self.assertTrue(processes.alive(program.pid()))
            self.assertEqual(os.listdir(folder), ["floating_bridge.json"])
            with open(bridge, "rb") as f:
                self.assertEqual(json.loads(f.read()), {"action": "start", "payload": "abc"})
            # The program goes on as before.
            self.assertEqual(self.bridge(program, "'def'"), {"ok": True, "value": True})
        finally:
            program.close()


if __name__ == "__main__":
    unittest.main()
