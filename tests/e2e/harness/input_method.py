"""A real pinyin input method for a test: IBus with its libpinyin engine (Debian's ibus,
ibus-libpinyin and ibus-gtk3) on one X display, on the session bus the test runs in or, when it
runs in none, on a private one started here.

`InputMethod(display)` returns once the engine composes and the panel shows its candidates:
libpinyin sets up its user data on its first run, which takes seconds, and keys typed before that
reach the program raw. A small GTK entry of its own (preedit_probe.py) is typed into until both
show, and then closed. The program
gets what it needs to use it from `program_env()`; `candidate_windows()` lists the candidate windows
in view; `close()` ends IBus and whatever it started."""

import glob
import os
import shutil
import signal
import subprocess
import tempfile

from . import processes
from .waiting import wait_for

ENGINE = "libpinyin"
PANEL = "/usr/libexec/ibus-ui-gtk3"
PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "preedit_probe.py")
PROBE_TITLE = "qm-preedit-probe"


class InputMethod:
    """IBus with libpinyin as every input context's engine, for programs on the display."""

    def __init__(self, display):
        self.display = display
        self.work = tempfile.mkdtemp(prefix="qm-ibus-")
        self._bus = None
        self.daemon = None
        self.panel = None
        # Its own folders: IBus writes its address under the configuration folder and libpinyin
        # its user dictionary under the cache, so nothing a test types is learnt by the next one.
        self.env = dict(os.environ, DISPLAY=display.name, XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                        XDG_CACHE_HOME=os.path.join(self.work, "cache"), XDG_DATA_HOME=os.path.join(self.work, "data"),
                        XDG_RUNTIME_DIR=self.work, GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1",
                        QM_INPUT_METHOD_RUN=self.work)
        self.env.pop("WAYLAND_DISPLAY", None)
        try:
            if not self.env.get("DBUS_SESSION_BUS_ADDRESS"):
                self.env["DBUS_SESSION_BUS_ADDRESS"] = self._start_bus()
            with open(os.path.join(self.work, "ibus.log"), "wb") as log:
                # Not daemonized: the daemon stays this process's child, which close() can end. Its
                # XIM server serves programs that do not load IBus's GTK module. The panel, which
                # draws the candidate window, is started here once the daemon answers (see _activate).
                self.daemon = subprocess.Popen(["ibus-daemon", "--xim", "--panel=disable"], env=self.env, stdout=log,
                                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
            wait_for(lambda: glob.glob(os.path.join(self.work, "config", "ibus", "bus", "*")),
                     what="IBus to write its address")
            self._activate()
        except BaseException as e:
            log = self.log()
            self.close()
            if isinstance(e, (TimeoutError, RuntimeError)) and log not in str(e):
                raise RuntimeError(f"{e}; IBus wrote:\n{log}") from e
            raise

    def program_env(self):
        """The environment entries with which a program's GTK text input goes through this IBus."""
        return {
            "GTK_IM_MODULE": "ibus",
            "XMODIFIERS": "@im=ibus",
            "DBUS_SESSION_BUS_ADDRESS": self.env["DBUS_SESSION_BUS_ADDRESS"],
            "XDG_CONFIG_HOME": self.env["XDG_CONFIG_HOME"],
        }

    def candidate_windows(self):
        """The ids of the candidate windows in view. Under Xvfb, with no tray and no language bar,
        the candidate window is the only window of IBus's panel larger than one pixel."""
        panel = self._panel()
        if panel is None:
            # Without its panel IBus shows no candidate window at all; that proves nothing.
            raise RuntimeError(f"IBus runs without its panel:\n{self.log()}")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(panel)],
                               env=self.env, capture_output=True, text=True).stdout.split()
        return [int(w) for w in found if self._larger_than_a_pixel(w)]

    def _panel(self):
        """The panel's process id while it runs, or None."""
        return self.panel.pid if self.panel is not None and self.panel.poll() is None else None

    def _start_panel(self):
        """Started by the daemon itself, the panel was sometimes never there (4 starts in 12 on a
        loaded machine), without a word in the log; started here once the daemon answers, and
        again should it have ended, it came up every time."""
        with open(os.path.join(self.work, "ibus.log"), "ab") as log:
            self.panel = subprocess.Popen([PANEL], env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                          stdin=subprocess.DEVNULL)

    def _larger_than_a_pixel(self, window):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
                             capture_output=True, text=True)
        if out.returncode != 0:
            return False  # gone meanwhile
        geometry = dict(line.split("=", 1) for line in out.stdout.split())
        return int(geometry["WIDTH"]) > 1 and int(geometry["HEIGHT"]) > 1

    def log(self):
        """What IBus and what it started wrote so far (the end of it)."""
        try:
            with open(os.path.join(self.work, "ibus.log"), errors="replace") as f:
                return f.read()[-4000:]
        except OSError:
            return ""

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True,
                              check=True).stdout

    def _start_bus(self):
        read_fd, write_fd = os.pipe()
        self._bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--print-address={write_fd}"],
                                     pass_fds=(write_fd,), env=self.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            address = pipe.readline().strip()
        if not address:
            raise RuntimeError("the private session bus did not start")
        return address

    def _activate(self):
        """Makes libpinyin the engine and returns once it composes in a GTK entry and its
        candidate window shows."""
        output = os.path.join(self.work, "probe")
        open(output, "w").close()
        probe = subprocess.Popen(["/usr/bin/python3", PROBE, PROBE_TITLE, output], env=dict(self.env, **self.program_env()),
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = wait_for(lambda: self._window_of(probe.pid), what="the preedit probe's window")
            self.xdotool("windowfocus", "--sync", window)

            def preedit():
                with open(output) as f:
                    lines = f.read().splitlines()
                return lines[-1][len("preedit "):] if lines else ""

            def ready():
                # An engine set while an input context has the focus becomes every context's
                # engine. The panel sets its own first engine (the keyboard) as it comes up, which
                # can undo this; once it shows the candidates of what was typed it is up, and the
                # engine holds.
                if self._panel() is None:
                    self._start_panel()
                if not self._engine_set():
                    return False
                # Letters typed before the engine has loaded go into the entry raw; they do no harm.
                try:
                    self.xdotool("key", "Escape")
                    wait_for(lambda: preedit() == "" and not (self._panel() and self.candidate_windows()), timeout=5,
                             what="an empty probe")
                    self.xdotool("type", "ni")
                    wait_for(lambda: preedit() and self._panel() and self.candidate_windows(), timeout=5,
                             what="the candidates in the probe")
                except TimeoutError:
                    return False
                return self._engine() == ENGINE

            wait_for(ready, timeout=120, interval=0.2, what=f"{ENGINE} to compose with its candidate window")
            self.xdotool("key", "Escape")
            wait_for(lambda: preedit() == "", what="the probe's preedit to be dropped")
        finally:
            probe.terminate()
            probe.wait(timeout=10)

    def _window_of(self, pid):
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name",
                                f"^{PROBE_TITLE}$"], env=self.env, capture_output=True, text=True).stdout.split()
        return int(found[0]) if found else None

    def _engine_set(self):
        """Sets the engine unless it is set; True when it is."""
        if self._engine() == ENGINE:
            return True
        subprocess.run(["ibus", "engine", ENGINE], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self._engine() == ENGINE

    def _engine(self):
        return subprocess.run(["ibus", "engine"], env=self.env, capture_output=True, text=True).stdout.strip()

    def _own_processes(self):
        """Every living process that carries this run's mark in its environment: the daemon's
        children, the XIM server (which leaves the daemon's tree as it starts) and what a private
        bus started on request (the accessibility bus)."""
        return processes.marked(f"QM_INPUT_METHOD_RUN={self.work}")

    def close(self):
        if self.panel is not None:
            self.panel.terminate()
            try:
                self.panel.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.panel.kill()
                self.panel.wait()
            self.panel = None
        if self.daemon is not None:
            # The daemon's children first, each by its id, so that the daemon itself collects them;
            # then the daemon, and whatever it started that is somehow still there.
            for pid in processes.tree(self.daemon.pid):
                if pid != self.daemon.pid:
                    processes.end(pid, timeout=5)
            self.daemon.terminate()
            try:
                self.daemon.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.daemon.kill()
                self.daemon.wait()
            for pid in self._own_processes():
                processes.end(pid, timeout=5)
            self.daemon = None
        if self._bus is not None:
            self._bus.send_signal(signal.SIGTERM)
            self._bus.wait(timeout=10)
            self._bus = None
        shutil.rmtree(self.work, ignore_errors=True)
