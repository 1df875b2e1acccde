"""Drives the real program under Xvfb through WebKitWebDriver.

Every `Program` gets its own X display, its own XDG_DATA_HOME (unless one is passed in, to test
persistence across runs) and its own WebKitWebDriver, which launches the binary with --automation
and WEBKIT_INSPECTOR_SERVER set; the session bus and the runtime folder are the test's (session.py).
The driver starts a small wrapper instead of the binary itself, so the test can read the program's
exit status and standard error after it ends.
"""

import base64
import json
import os
import re
import shlex
import shutil
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

from . import file_dialog, processes
from .waiting import wait_for

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
BINARY = os.environ.get("QM_BINARY", os.path.join(REPO, "build", "quillmarquee"))
ARTIFACTS = os.environ.get("QM_ARTIFACTS", os.path.join(REPO, "test-artifacts"))
# The program's own folder under XDG_DATA_HOME.
APP_FOLDER = "com.quillmarquee.app"
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
WRAPPER = """#!/bin/{shell}
{job_control}{launcher}"$QM_REAL_BINARY" "$@" {stderr} &
echo $! >"$QM_PID_FILE"
wait $!
echo $? >"$QM_STATUS_FILE.tmp"
mv "$QM_STATUS_FILE.tmp" "$QM_STATUS_FILE"
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Display:
    """A private Xvfb server. It never resets: by default Xvfb resets once its last client has gone,
    and a connection made during the reset is closed at once, which the tests' short-lived
    connections (each poll opens one) met after the program had ended."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.name = ":" + number.decode().strip()

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class DisplayTestCase(unittest.TestCase):
    """A test class whose runs share one Xvfb server, started once for the class."""

    @classmethod
    def setUpClass(cls):
        cls.display = Display()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()


class ProgramTestCase(unittest.TestCase):
    """A test class whose tests share one run of the program, started once for the class on a
    display of its own. The run is closed after tearDownClass, and also when a subclass's
    setUpClass fails after this one's."""

    @classmethod
    def setUpClass(cls):
        cls.program = Program()
        cls.addClassCleanup(cls.program.close)


class WebDriverError(RuntimeError):
    pass


class Program:
    """One run of the program, controlled through a WebDriver session."""

    def __init__(self, data_home=None, display=None, env=None, stderr_closed=False, launcher=(), binary=None,
                 title="墨岚笺", own_process_group=False):
        """`env` entries override the test environment (None removes one); `stderr_closed` starts the
        program with standard error closed (`2>&-`); `launcher` is a command that runs the program
        (e.g. `prlimit --fsize=N`); `binary` is the program to start instead of BINARY, and `title` its
        main window's title. `own_process_group` starts it as a terminal's shell starts a job: in a
        process group of its own (whose id is the program's), with the default action for every
        closing signal, where a shell without job control has the job ignore SIGINT."""
        self.title = title
        self.work = tempfile.mkdtemp(prefix="qm-e2e-")
        self.data_home = data_home or os.path.join(self.work, "data")
        os.makedirs(self.data_home, exist_ok=True)
        self.own_display = display is None
        self.display = display or Display()
        self.status_file = os.path.join(self.work, "status")
        self.stderr_file = os.path.join(self.work, "stderr")
        self.pid_file = os.path.join(self.work, "pid")
        wrapper = os.path.join(self.work, "quillmarquee")
        with open(wrapper, "w") as f:
            if own_process_group:
                launcher = ("env", "--default-signal=INT,QUIT,HUP,TERM", *launcher)
            f.write(WRAPPER.format(shell="bash" if own_process_group else "sh",
                                   job_control="set -m\n" if own_process_group else "",
                                   launcher="".join(shlex.quote(arg) + " " for arg in launcher),
                                   stderr="2>&-" if stderr_closed else '2>"$QM_STDERR_FILE"'))
        os.chmod(wrapper, 0o755)

        # The session bus and XDG_RUNTIME_DIR stay the test's (session.py): every program of a test
        # shares them, and what the bus starts, as the programs of a desktop session do.
        environment = dict(os.environ)
        environment.update({
            "DISPLAY": self.display.name,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": os.path.join(self.work, "cache"),
            "XDG_CONFIG_HOME": os.path.join(self.work, "config"),
            # A settings file of the run's own (see _write_settings) instead of the memory backend.
            "GSETTINGS_BACKEND": "keyfile",
            "NO_AT_BRIDGE": "1",
            # No accessibility bus runs under Xvfb; an empty address keeps the web process from
            # warning that it cannot reach one.
            "WEBKIT_A11Y_BUS_ADDRESS": "",
            "QM_REAL_BINARY": os.path.abspath(binary or BINARY),
            "QM_STATUS_FILE": self.status_file,
            "QM_STDERR_FILE": self.stderr_file,
            "QM_PID_FILE": self.pid_file,
        })
        environment.pop("WAYLAND_DISPLAY", None)
        environment.update(env or {})
        self.env = {key: value for key, value in environment.items() if value is not None}
        self._write_settings()
        self.port = free_port()
        self._earlier_drivers = []
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self._driver_ready, what="WebKitWebDriver")
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": wrapper, "args": ["--automation"]}}}}
        self.session = self._call("POST", "/session", caps)["sessionId"]
        self.wait_for_page()
        # Taken before any dialog can open: the program's dialogs carry the same title.
        self.main_window = wait_for(self.window_id, what="the window")

    def _write_settings(self):
        """The run's GSettings, as a key file under its configuration folder. The open dialog starts
        in a folder (the working directory) instead of the recent files: from the recent files, the
        chooser drops an Enter on a typed path that comes before it has left that view, and no
        window property shows when it has; from a folder, it takes the typed path at the first
        Enter. A key file that a test brings along is kept."""
        if self.env.get("GSETTINGS_BACKEND") != "keyfile":
            return
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "glib-2.0", "settings")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "keyfile")
        if not os.path.exists(path):
            with open(path, "w") as f:
                f.write("[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n")

    @property
    def bridge_file(self):
        """The file through which the floating window is handed its text, below the data folder."""
        return os.path.join(self.data_home, APP_FOLDER, "quillmarquee_bridge", "floating_bridge.json")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # --- WebDriver plumbing -------------------------------------------------
    def _driver_ready(self):
        try:
            with urllib.request.urlopen(f"http://127.0.0.1:{self.port}/status", timeout=1) as r:
                return json.load(r)["value"].get("ready", True)
        except (urllib.error.URLError, ConnectionError, OSError):
            return False

    def _call(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as r:
                return json.load(r)["value"]
        except urllib.error.HTTPError as e:
            detail = e.read().decode(errors="replace")
            raise WebDriverError(f"{method} {path}: {e.code} {detail}") from None

    def call(self, method, path, body=None):
        return self._call(method, f"/session/{self.session}{path}", body)

    # --- page ---------------------------------------------------------------
    def run(self, script, *args):
        """Runs a function body in the page and returns its value."""
        return self.call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def run_async(self, script, *args):
        """Runs a function body whose last argument is the callback that returns the value."""
        return self.call("POST", "/execute/async", {"script": script, "args": list(args)})

    def wait_for_page(self):
        wait_for(lambda: self._try_ready(), what="the page to load")

    def _try_ready(self):
        try:
            return self.run("return document.readyState === 'complete' && location.href !== 'about:blank';")
        except WebDriverError:
            return False

    def invoke(self, command, args=None):
        """Calls a command over the page's channel; returns {"ok": True, "value": ...} or
        {"ok": False, "error": <the rejection as text>}."""
        return self.run_async("""
            const [command, args, done] = arguments;
            window.__QUILLMARQUEE_INTERNALS__.invoke(command, args).then(
                (value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));""",
                              command, {} if args is None else args)

    def services_ready(self):
        """True once the platform services answer (the window service is the simplest to ask)."""
        answer = self.invoke("plugin:window|is_always_on_top", {"label": "main"})
        return answer == {"ok": True, "value": True}

    def stored_state(self):
        """The raw text under the page's storage key, or None."""
        return self.run("return localStorage.getItem('prompter-state');")

    def shown(self):
        """What the prompter page shows of its state record: the preset rows, the text on screen and
        every settings control."""
        return self.run("""
            const byId = (id) => document.getElementById(id);
            const rows = [...document.querySelectorAll('#promptsList .prompt-row')];
            const content = byId('scrollContent');
            return {
                rows: rows.map((row) => row.querySelector('.prompt-title').textContent),
                active: rows.findIndex((row) => row.classList.contains('active')),
                text: content.textContent,
                editing: document.body.classList.contains('editing') && content.contentEditable === 'true',
                speed: [byId('speedSlider').value, byId('speedValue').textContent],
                fontSize: [byId('fontSizeSlider').value, byId('fontSizeValue').textContent, content.style.fontSize],
                bg: [byId('bgSlider').value, byId('bgValue').textContent,
                     document.documentElement.style.getPropertyValue('--bg-alpha')],
                swatches: [...document.querySelectorAll('.swatch.active')].map((s) => s.dataset.color),
                color: content.style.color,
                mirror: [byId('mirrorToggle').checked, content.classList.contains('mirrored')],
                loop: byId('loopToggle').checked,
                play: byId('playPauseBtn').textContent,
            };""")

    def watch_status(self):
        """Records every message the status line shows from now on (it clears itself after 3 s)."""
        self.run("""
            window.__qmStatusLog = [];
            new MutationObserver(() => {
                const text = document.getElementById('status').textContent;
                if (text !== '') window.__qmStatusLog.push(text);
            }).observe(document.getElementById('status'), { childList: true, characterData: true, subtree: true });""")

    def status_log(self):
        return self.run("return window.__qmStatusLog;")

    def wait_for_status(self, message, timeout=30.0):
        """Waits until the status line has shown the message (needs watch_status first)."""
        return wait_for(lambda: message in self.status_log(), timeout=timeout, what=f"the status {message!r}")

    def find(self, css):
        return self.call("POST", "/element", {"using": "css selector", "value": css})[ELEMENT]

    def click(self, css):
        self.call("POST", f"/element/{self.find(css)}/click", {})

    def click_to_exit(self, css):
        """Clicks an element that ends the program and returns the exit status. The program may end
        before the driver has reported the click, which then fails; that failure is expected."""
        try:
            self.click(css)
        except WebDriverError:
            pass
        return self.exit_status()

    def type_into(self, css, text):
        """Types the text into the element as a user would, through WebDriver's send-keys."""
        self.call("POST", f"/element/{self.find(css)}/value", {"text": text})

    def alert_text(self):
        return self.call("GET", "/alert/text")

    def answer_prompt(self, text):
        self.call("POST", "/alert/text", {"text": text})
        self.call("POST", "/alert/accept", {})

    def screenshot(self, name):
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name)
        with open(path, "wb") as f:
            f.write(base64.b64decode(self.call("GET", "/screenshot")))
        return path

    def screenshot_screen(self, name):
        """The whole X screen, window frame and translucency included (needs ImageMagick)."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name)
        subprocess.run(["import", "-display", self.display.name, "-window", "root", path], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    # --- the process ----------------------------------------------------------
    def pid(self):
        """The program's process id (not the wrapper's), or None before it has started."""
        try:
            with open(self.pid_file) as f:
                return int(f.read().strip())
        except (OSError, ValueError):
            return None

    def window_id(self):
        # Only this run's windows count: an earlier run on a shared display may still be ending.
        # xdotool joins its conditions with "or" unless told --all, which would let a window of
        # another program with the same title match.
        pid = self.pid()
        if pid is None:
            return None
        out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", f"^{re.escape(self.title)}$"],
                             env=self.env, capture_output=True, text=True).stdout.split()
        return int(out[0]) if out else None

    def xdotool(self, *args):
        """Runs xdotool on this program's display and returns its standard output."""
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True,
                              check=True).stdout

    def visible_windows(self):
        """The ids of every visible window of the program's process."""
        pid = self.pid()
        if pid is None:
            return []
        out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid)], env=self.env,
                             capture_output=True, text=True).stdout
        return [int(w) for w in out.split()]

    def dialog_window(self):
        """The program's visible dialog over the main window, or None: a managed window that is
        transient for the main window, so neither a tooltip nor a completion popup (which are
        override-redirect) nor the main window itself."""
        from Xlib import display as xdisplay, error as xerror
        d = xdisplay.Display(self.display.name)
        try:
            for w in self.visible_windows():
                if w == self.main_window:
                    continue
                try:
                    window = d.create_resource_object("window", w)
                    if window.get_attributes().override_redirect:
                        continue
                    parent = window.get_wm_transient_for()
                except xerror.XError:
                    continue  # gone meanwhile
                if parent is not None and parent.id == self.main_window:
                    return w
            return None
        finally:
            d.close()

    def choose_in_file_dialog(self, path):
        """Picks a file in the open dialog that the program has just been asked to show, as a person
        would: its path typed into the location field, Enter (see file_dialog.choose)."""
        dialog = wait_for(self.dialog_window, what="the open dialog")
        file_dialog.choose(self.xdotool, dialog, path, self._press_return, self._closed_within(dialog))

    def open_first_listed_file(self, folder):
        """In the open dialog that the program has just been asked to show, opens the first file
        it lists in the folder (see file_dialog.open_first_listed)."""
        dialog = wait_for(self.dialog_window, what="the open dialog")
        file_dialog.open_first_listed(self.xdotool, dialog, folder, self._press_return, self._closed_within(dialog))

    def _press_return(self):
        self.xdotool("key", "Return")

    def _closed_within(self, dialog):
        """A function that waits at most the given seconds for the dialog's window to go."""
        def closed_within(seconds):
            try:
                return wait_for(lambda: dialog not in self.visible_windows(), timeout=seconds,
                                what="the dialog to close")
            except TimeoutError:
                return False
        return closed_within

    def close_window(self):
        """Closes the window as the window manager would for Alt+F4: a WM_DELETE_WINDOW message.

        The request is repeated every two seconds while the window stays in view: under Xvfb without
        a window manager, about one such message in a few dozen has been seen never to reach the
        program's event queue (a GDK filter saw nothing); why was not found. The program hides the
        window as soon as its close begins, and may take a while to end after that."""
        from Xlib import X, display as xdisplay, error as xerror, protocol
        window_id = wait_for(self.window_id, what="the window")
        deadline = time.monotonic() + 30
        while self.window_id() == window_id and time.monotonic() < deadline:
            d = xdisplay.Display(self.display.name)
            try:
                window = d.create_resource_object("window", window_id)
                delete = d.intern_atom("WM_DELETE_WINDOW")
                event = protocol.event.ClientMessage(window=window, client_type=d.intern_atom("WM_PROTOCOLS"),
                                                     data=(32, [delete, X.CurrentTime, 0, 0, 0]))
                window.send_event(event, event_mask=X.NoEventMask)
                d.sync()
            except xerror.XError:
                return  # the window went meanwhile
            finally:
                d.close()
            try:
                wait_for(lambda: self.window_id() != window_id, timeout=2, what="the window to go")
            except TimeoutError:
                continue

    def exit_status(self, timeout=30):
        wait_for(lambda: os.path.exists(self.status_file), timeout=timeout, what="the program to end")
        with open(self.status_file) as f:
            return int(f.read().strip())

    def stderr(self):
        """The program's standard error, less the web process's complaint that it cannot reach the
        driver's inspector address. That line is a known leniency of these tests: it exists only
        under WebKitWebDriver, whose address the sandboxed web process inherits but cannot reach."""
        with open(self.stderr_file, "rb") as f:
            text = f.read().decode(errors="replace")
        noise = re.compile(r"^\*\* \(WebKitWebProcess:\d+\): WARNING \*\*: [\d:.]+: RemoteInspector failed to connect.*\n?",
                           re.MULTILINE)
        return re.sub(r"^\n", "", noise.sub("", text), flags=re.MULTILINE)

    def _end_program(self):
        """Ending the session ends the wrapper but leaves the program itself running; a run that is
        still going is terminated here, so that it neither outlives the test nor shows on a shared
        display."""
        pid = self.pid()
        if pid is not None:
            processes.end(pid)

    def attach_anew(self):
        """A new WebDriver session into this same run. WebKitWebDriver ends its session when a WebKit
        process of the program dies, while the program runs on; a driver of its own, attached to the
        inspector address that the first driver gave the program, takes over from it."""
        with open(f"/proc/{self.pid()}/environ", "rb") as f:
            variables = dict(entry.split(b"=", 1) for entry in f.read().split(b"\0") if b"=" in entry)
        address = variables[b"WEBKIT_INSPECTOR_SERVER"].decode()
        # The first driver started the program's wrapper, which reports the exit status; it stays
        # until the run is closed.
        self._earlier_drivers.append(self.driver)
        self.port = free_port()
        self.driver = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}", f"--target={address}"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(self._driver_ready, what="WebKitWebDriver")
        self.session = self._call("POST", "/session", {"capabilities": {"alwaysMatch": {}}})["sessionId"]
        self.wait_for_page()

    def close(self):
        try:
            self._call("DELETE", f"/session/{self.session}", timeout=10)
        except (WebDriverError, OSError):
            pass
        for driver in [self.driver, *self._earlier_drivers]:
            driver.terminate()
            try:
                driver.wait(timeout=10)
            except subprocess.TimeoutExpired:
                driver.kill()
        self._end_program()
        if self.own_display:
            self.display.close()
        shutil.rmtree(self.work, ignore_errors=True)


def window_geometry(program):
    """Where the program's main window is on the screen and its size, as X reports them:
    (x, y, width, height)."""
    out = program.xdotool("getwindowgeometry", program.main_window)
    x, y = re.search(r"Position: (-?\d+),(-?\d+)", out).groups()
    width, height = re.search(r"Geometry: (\d+)x(\d+)", out).groups()
    return int(x), int(y), int(width), int(height)


def start_window_manager(display_name):
    """Starts Openbox on the display, for tests of what a window manager does with the window, and
    returns its process once it manages the screen (a window manager selection has an owner)."""
    from Xlib import display as xdisplay
    process = subprocess.Popen(["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=display_name),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    d = xdisplay.Display(display_name)
    try:
        selection = d.intern_atom(f"WM_S{d.get_default_screen()}")
        wait_for(lambda: d.get_selection_owner(selection) != 0, what="the window manager")
    finally:
        d.close()
    return process


# --- real X input: clipboard, pointer and wheel ------------------------------------------------
def own_clipboard(program, text, target="UTF8_STRING"):
    """Makes an xclip process the owner of the X clipboard on the program's display, offering the
    text under the target, as a program the user copied from would. It serves every request until
    it is terminated; the caller ends it (the returned Popen)."""
    owner = subprocess.Popen(["xclip", "-selection", "clipboard", "-t", target, "-i", "-quiet"], env=program.env,
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    owner.stdin.write(text.encode())
    owner.stdin.close()
    wait_for(lambda: _clipboard_text(program) == text, what="xclip to own the clipboard")
    return owner


def _clipboard_text(program):
    out = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=program.env, capture_output=True)
    return out.stdout.decode(errors="replace") if out.returncode == 0 else None


def screen_point(program, css, fx=0.5, fy=0.5):
    """The screen position of the point at fractions fx, fy of the element's box. The window has no
    frame, so its page starts at the window's own origin."""
    rect = program.run("""
        const r = document.querySelector(arguments[0]).getBoundingClientRect();
        return [r.left, r.top, r.width, r.height];""", css)
    geometry = dict(line.split("=", 1) for line in program.xdotool("getwindowgeometry", "--shell",
                                                                   program.main_window).split())
    return (int(geometry["X"]) + round(rect[0] + rect[2] * fx), int(geometry["Y"]) + round(rect[1] + rect[3] * fy))


def pointer_click(program, css, fx=0.5, fy=0.5):
    """A real primary click at a point of the element."""
    x, y = screen_point(program, css, fx, fy)
    program.xdotool("mousemove", "--sync", x, y, "click", 1)


def wheel(program, css, notches, fx=0.5, fy=0.5):
    """Real wheel notches over a point of the element: positive turns down (button 5), negative up."""
    x, y = screen_point(program, css, fx, fy)
    program.xdotool("mousemove", "--sync", x, y, "click", "--repeat", abs(notches), "--delay", 30,
                    5 if notches > 0 else 4)


def keys(program, *names):
    """Real key presses to the program's focused window (xdotool key names, e.g. "ctrl+v")."""
    program.xdotool("windowfocus", "--sync", program.main_window)
    program.xdotool("key", "--clearmodifiers", *names)
