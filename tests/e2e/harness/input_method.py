"""Real pinyin input methods for a test, on one X display, on the session bus the test runs in or,
when it runs in none, on a private one started here: IBus with its libpinyin engine (Debian's
ibus, ibus-libpinyin and ibus-gtk3), `InputMethod` here, and fcitx5 with its pinyin, `Fcitx5` in
fcitx5.py. Both are made on `InputMethodRun`.

Each returns from its constructor once its engine composes and its candidate window shows: an
engine sets up its data on its first run, which takes seconds, and keys typed before that reach
the program raw. A GTK field of its own (gtk_field.py) is typed into until both show, and then
closed. The program gets what it needs to use the input method from `program_env()`;
`candidate_windows()` lists the candidate windows in view; `field()` opens a GTK field that goes
through it, for the tests to compare the program's typing with; `close()` ends the input method
and whatever it started."""

import glob
import os
import shutil
import signal
import subprocess
import tempfile

from . import processes
from .gtk_field import GtkField
from .waiting import wait_for

ENGINE = "libpinyin"
PANEL = "/usr/libexec/ibus-ui-gtk3"


class InputMethodRun:
    """What both input methods share: their folders and bus, their GTK field, their candidate
    windows, their start-up until the engine composes, and their end. A subclass starts its
    processes (`_start`), says which process draws the candidate window (`_candidate_process`) and
    what a program needs to use it (`program_env`)."""

    name = "input method"

    def __init__(self, display):
        self.display = display
        self.work = tempfile.mkdtemp(prefix="qm-im-")
        self._bus = None
        # What this run started, in the order in which close() ends it.
        self._started = []
        # Its own folders: each input method writes its address or its configuration under the
        # configuration folder and its user dictionary under the cache or the data folder, so
        # nothing a test types is learnt by the next one.
        self.env = dict(os.environ, DISPLAY=display.name, XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                        XDG_CACHE_HOME=os.path.join(self.work, "cache"), XDG_DATA_HOME=os.path.join(self.work, "data"),
                        XDG_RUNTIME_DIR=self.work, GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1",
                        QM_INPUT_METHOD_RUN=self.work)
        self.env.pop("WAYLAND_DISPLAY", None)
        try:
            if not self.env.get("DBUS_SESSION_BUS_ADDRESS"):
                self.env["DBUS_SESSION_BUS_ADDRESS"] = self._start_bus()
            self._start()
            self._activate()
        except BaseException as e:
            log = self.log()
            self.close()
            if isinstance(e, (TimeoutError, RuntimeError)) and log not in str(e):
                raise RuntimeError(f"{e}; {self.name} wrote:\n{log}") from e
            raise

    # --- what a subclass gives ------------------------------------------------------------
    def _start(self):
        raise NotImplementedError

    def _candidate_process(self):
        """The id of the process that draws the candidate window, while it runs, or None."""
        raise NotImplementedError

    def program_env(self):
        """The environment entries with which a program's GTK text input goes through this input
        method."""
        raise NotImplementedError

    def _ready_to_compose(self):
        """Called before each try of the start-up: True once the engine should compose."""
        return True

    def _composes(self):
        """Called once the field has shown a composition: True if the engine it came from is the
        one wanted."""
        return True

    # --- shared -------------------------------------------------------------------------------
    def _spawn(self, command):
        """Starts one of the input method's processes, not daemonized, so that it stays this
        process's child and close() can end it, with its output in the run's log."""
        with open(os.path.join(self.work, "im.log"), "ab") as log:
            process = subprocess.Popen(command, env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                       stdin=subprocess.DEVNULL)
        self._started.append(process)
        return process

    def field(self):
        """A GTK field that goes through this input method, focused and empty, once it composes
        (see gtk_field.py); the caller closes it. A field's input context is set up a moment after
        it starts, and keys typed before that go into it raw."""
        field = GtkField(dict(self.env, **self.program_env()), tempfile.mkdtemp(dir=self.work))
        try:
            wait_for(lambda: self._composes_in(field), timeout=60, interval=0.2, what=f"{self.name} to compose in a field")
            field.clear()
        except BaseException:
            field.close()
            raise
        return field

    def candidate_windows(self):
        """The ids of the candidate windows in view: under Xvfb, with no tray and no language bar,
        the only windows larger than one pixel of the process that draws them."""
        pid = self._candidate_process()
        if pid is None:
            # Without it the input method shows no candidate window at all; that proves nothing.
            raise RuntimeError(f"{self.name} runs without its candidate window:\n{self.log()}")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               env=self.env, capture_output=True, text=True).stdout.split()
        return [int(w) for w in found if self._larger_than_a_pixel(w)]

    def _larger_than_a_pixel(self, window):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
                             capture_output=True, text=True)
        if out.returncode != 0:
            return False  # gone meanwhile
        geometry = dict(line.split("=", 1) for line in out.stdout.split())
        return int(geometry["WIDTH"]) > 1 and int(geometry["HEIGHT"]) > 1

    def log(self):
        """What the input method and what it started wrote so far (the end of it)."""
        try:
            with open(os.path.join(self.work, "im.log"), errors="replace") as f:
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
        """Returns once the engine composes in a GTK field and its candidate window shows."""
        field = GtkField(dict(self.env, **self.program_env()), tempfile.mkdtemp(dir=self.work))
        try:
            wait_for(lambda: self._ready_to_compose() and self._composes_in(field), timeout=120, interval=0.2,
                     what=f"{self.name} to compose with its candidate window")
        finally:
            field.close()

    def _composes_in(self, field):
        """Types "ni" into the field; True once its composition and the candidate window show (and
        the engine is the one wanted), with the composition then dropped again."""
        try:
            field.type("key", "Escape")
            wait_for(lambda: field.preedit() == "" and not (self._candidate_process() and self.candidate_windows()),
                     timeout=5, what="an empty field")
            field.type("type", "ni")
            wait_for(lambda: field.preedit() and self._candidate_process() and self.candidate_windows(), timeout=5,
                     what="the candidates in the field")
        except TimeoutError:
            return False
        if not self._composes():
            return False
        field.type("key", "Escape")
        wait_for(lambda: field.preedit() == "", what="the field's preedit to be dropped")
        return True

    def _own_processes(self):
        """Every living process that carries this run's mark in its environment: the children of
        what it started, an XIM server (which leaves the daemon's tree as it starts) and what a
        private bus started on request (the accessibility bus)."""
        return processes.marked(f"QM_INPUT_METHOD_RUN={self.work}")

    def close(self):
        # What was started last ends first (IBus's panel before its daemon); each one's children
        # first, each by its id, so that it collects them itself; then it, and whatever it started
        # that is somehow still there.
        for process in reversed(self._started):
            for pid in processes.tree(process.pid):
                if pid != process.pid:
                    processes.end(pid, timeout=5)
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self._started = []
        for pid in self._own_processes():
            processes.end(pid, timeout=5)
        if self._bus is not None:
            self._bus.send_signal(signal.SIGTERM)
            self._bus.wait(timeout=10)
            self._bus = None
        shutil.rmtree(self.work, ignore_errors=True)


class InputMethod(InputMethodRun):
    """IBus with libpinyin as every input context's engine, for programs on the display."""

    name = "IBus"

    def _start(self):
        self.panel = None
        # Its XIM server serves programs that do not load IBus's GTK module. The panel, which draws
        # the candidate window, is started here once the daemon answers (see _ready_to_compose).
        self.daemon = self._spawn(["ibus-daemon", "--xim", "--panel=disable"])
        wait_for(lambda: glob.glob(os.path.join(self.work, "config", "ibus", "bus", "*")),
                 what="IBus to write its address")

    def program_env(self):
        return {
            "GTK_IM_MODULE": "ibus",
            "XMODIFIERS": "@im=ibus",
            "DBUS_SESSION_BUS_ADDRESS": self.env["DBUS_SESSION_BUS_ADDRESS"],
            "XDG_CONFIG_HOME": self.env["XDG_CONFIG_HOME"],
        }

    def _candidate_process(self):
        """IBus's panel, while it runs."""
        return self.panel.pid if self.panel is not None and self.panel.poll() is None else None

    def _ready_to_compose(self):
        # Started by the daemon itself, the panel was sometimes never there (4 starts in 12 on a
        # loaded machine), without a word in the log; started here once the daemon answers, and
        # again should it have ended, it came up every time.
        if self._candidate_process() is None:
            self.panel = self._spawn([PANEL])
        # An engine set while an input context has the focus becomes every context's engine. The
        # panel sets its own first engine (the keyboard) as it comes up, which can undo this; once
        # it shows the candidates of what was typed it is up, and the engine holds.
        return self._engine_set()

    def _composes(self):
        return self._engine() == ENGINE

    def _engine_set(self):
        """Sets the engine unless it is set; True when it is."""
        if self._engine() == ENGINE:
            return True
        subprocess.run(["ibus", "engine", ENGINE], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self._engine() == ENGINE

    def _engine(self):
        return subprocess.run(["ibus", "engine"], env=self.env, capture_output=True, text=True).stdout.strip()
