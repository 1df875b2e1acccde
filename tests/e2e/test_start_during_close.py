"""A start while the program is closing: a speaker closes the window right after editing a large
script and starts the program again while the close is still keeping the edit, as one who clicks
the icon again does; also in data folders that cannot keep the locks themselves. And a close whose
WebKit processes no longer answer still ends. Asserted on the windows of both programs and on what
the second (or the next) start shows and keeps."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

from Xlib import X, display as xdisplay

from .harness import APP_FOLDER, Display, DisplayTestCase, Program, keys, pointer_click, processes, wait_for
from .harness.seeding import write_record
from .harness.store_files import stored_record
from .test_process import SessionBus


NETWORK = "WebKitNetworkPr"
WEB = "WebKitWebProces"
NOTICE_TITLE = "墨岚笺 · 文稿数据"
# Runs a program as a user's own programs run: without root's right to read or write any file
# whatever its mode, so that a folder's mode holds for it.
AS_A_USER = ("setpriv", "--bounding-set=-dac_override,-dac_read_search", "--")


def program_processes(data_home):
    """The ids of the program's processes started for the data folder (the command, or the program it
    has become), read from /proc; the harness's wrapper and WebDriver are not among them."""
    found = []
    wanted = f"XDG_DATA_HOME={data_home}".encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if not os.path.basename(os.readlink(f"/proc/{entry}/exe")).startswith("quillmarquee"):
                continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                if wanted in f.read().split(b"\0") and processes.alive(int(entry)):
                    found.append(int(entry))
        except OSError:
            continue
    return found


def own_lines(program):
    """The program's own lines on standard error; without a bus WebKit's processes add warnings."""
    return [line for line in program.stderr().splitlines() if line.startswith("[quillmarquee]")]


def type_at_the_end(program, typed):
    """Types at the end of the script with real keys, as a speaker adds to it."""
    # Into the script's first visible line: a long text runs far below the window.
    height = program.run("return document.getElementById('scrollContent').getBoundingClientRect().height;")
    pointer_click(program, "#scrollContent", fy=20 / height)
    keys(program, "ctrl+End")
    program.xdotool("type", "--delay", "20", typed)
    wait_for(lambda: program.run("return document.getElementById('scrollContent').innerText.endsWith(arguments[0]);",
                                 typed), what="the typing")


def close_slowly(display_name, home, first):
    """Closes the program with its close button as on a disk that has stalled: the close then waits
    for WebKit's network process until it kills it, and writes the record itself. A close that keeps
    an edit this way takes several seconds; one that WebKit keeps in time ends within a quarter of a
    second, before a second start could come. Returns the watch on the close, begun before it."""
    network = wait_for(lambda: processes.descendant_named(first.pid(), NETWORK), what="the network process")
    os.kill(network, signal.SIGSTOP)
    watch = CloseWatch(display_name, home, first)
    watch.start()
    pointer_click(first, "#closeBtn")
    return watch


class CloseWatch(threading.Thread):
    """Watches the display and the processes from before the close until the first program has
    ended: whether its window was mapped again meanwhile, and whether a second program for its data
    folder started meanwhile (the fact that makes a round a start during the close). Events are read
    as they come, while the first lives: once its X connection has closed, the server hands the same
    window ids to the next program that connects."""

    def __init__(self, display_name, data_home, first):
        super().__init__(daemon=True)
        self.data_home, self.first_pid, self.first_window = data_home, first.pid(), first.main_window
        self.shown_again = False
        self.second_started = False
        self.display = xdisplay.Display(display_name)
        self.display.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.display.sync()

    def run(self):
        try:
            while processes.alive(self.first_pid):
                while self.display.pending_events():
                    event = self.display.next_event()
                    if event.type == X.MapNotify and event.window.id == self.first_window and \
                            processes.alive(self.first_pid):
                        self.shown_again = True
                if not self.second_started and [p for p in program_processes(self.data_home) if p != self.first_pid]:
                    self.second_started = True
                time.sleep(0.01)
        finally:
            self.display.close()


class StartDuringTheClose(unittest.TestCase):
    """A speaker closes the window with the close button right after editing a large script and
    starts the program again 0.2, 0.5 and 1 s later, while the close is still keeping the edit, on a
    session bus that both starts share and without one: the new start waits for the close and then
    opens its window on the saved script; the closing window never comes back."""

    SCRIPT_BYTES = 1 << 20

    @classmethod
    def setUpClass(cls):
        cls.display = Display()
        cls.seeded = tempfile.mkdtemp(prefix="qm-seeded-")
        # An address that nothing answers: a plain file, since WebKit's sandbox fails on a socket path
        # that does not exist. Every run here is given an address, the seeding one too: GLib would
        # otherwise start a bus for the display, whose accessibility bus a later run without a bus
        # would find through the display and fail on.
        cls.no_bus_file = os.path.join(cls.seeded, "no-bus")
        open(cls.no_bus_file, "w").close()
        cls.no_bus = f"unix:path={cls.no_bus_file}"
        line = "The long script goes on, line after line, as a speaker reads it aloud.\n"
        text = (line * (cls.SCRIPT_BYTES // len(line) + 1))[:cls.SCRIPT_BYTES]
        record = json.dumps({"prompts": [{"id": "a", "title": "长稿", "text": text}], "currentIndex": 0},
                            ensure_ascii=False, separators=(",", ":"))
        seeding = Program(data_home=cls.seeded, display=cls.display, env={"DBUS_SESSION_BUS_ADDRESS": cls.no_bus})
        try:
            seeding.run("localStorage.setItem('prompter-state', arguments[0]);", record)
            seeding.close_window()
            if seeding.exit_status() != 0:
                raise RuntimeError("the seeding run failed")
        finally:
            seeding.close()
        cls.text = text

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.seeded, ignore_errors=True)
        cls.display.close()

    def home(self):
        """A data folder of the round's own, holding the large script."""
        home = tempfile.mkdtemp(prefix="qm-data-")
        self.addCleanup(shutil.rmtree, home, True)
        shutil.copytree(os.path.join(self.seeded, APP_FOLDER), os.path.join(home, APP_FOLDER))
        return home

    def test_a_start_during_the_close_waits_for_it_and_opens_on_the_saved_script(self):
        buses = {
            "a session bus shared by both starts": SessionBus,
            "no session bus": lambda: None,
        }
        for bus_name, make_bus in buses.items():
            for delay in (0.2, 0.5, 1.0):
                with self.subTest(bus=bus_name, seconds_into_the_close=delay):
                    bus = make_bus()
                    if bus:
                        self.addCleanup(bus.close)
                    env = {"DBUS_SESSION_BUS_ADDRESS": bus.address if bus else self.no_bus}
                    self.round(env, delay)

    def round(self, env, delay):
        home = self.home()
        # Few keys: each one costs the page a while in a script this long.
        typed = " v2."
        first = Program(data_home=home, display=self.display, env=env)
        self.addCleanup(first.close)
        type_at_the_end(first, typed)
        shown = first.shown()["text"]
        watch = close_slowly(self.display.name, home, first)
        time.sleep(delay)
        second = Program(data_home=home, display=self.display, env=env)
        self.addCleanup(second.close)
        watch.join(timeout=60)
        self.assertTrue(watch.second_started, "the close had ended before the second start: nothing was tested")

        # Its window is there once the first has gone, on the script as the first kept it.
        self.assertFalse(processes.alive(first.pid()), "both programs ran at once")
        self.assertEqual(first.exit_status(), 0)
        self.assertEqual(own_lines(first), ["[quillmarquee] exit_app invoked, terminating"])
        self.assertIsNotNone(second.window_id())
        # Compared without printing a mebibyte on failure.
        again = second.shown()["text"]
        self.assertTrue(again == shown, f"the second start shows …{again[-60:]!r} ({len(again)} characters)")
        self.assertFalse(watch.shown_again, "the closing window was shown again")
        self.assertEqual(program_processes(home), [second.pid()])

        second.close_window()
        self.assertEqual(second.exit_status(), 0)
        self.assertEqual(own_lines(second), [])
        stored = json.loads(stored_record(home))["prompts"][0]["text"]
        self.assertTrue(stored == self.text + typed, f"the store holds …{stored[-60:]!r} ({len(stored)} characters)")


def notices(program):
    """The program's visible dialogs about its saved scripts."""
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(program.pid()),
                          "--name", f"^{NOTICE_TITLE}$"], env=program.env, capture_output=True, text=True)
    return [int(w) for w in out.stdout.split()]


def dismiss_notice(program):
    """Answers the notice over the window as a user would: focus it and press Enter."""
    (notice,) = wait_for(lambda: notices(program), what="the notice dialog")
    program.xdotool("windowfocus", "--sync", notice)
    program.xdotool("key", "Return")
    wait_for(lambda: not notices(program), what="the notice dialog to close")


def record(text):
    """A whole record, as the page itself saves it: one it would not save again."""
    settings = {"scrollSpeed": 55, "fontSize": 60, "bgTransparency": 20, "fontColor": "#fbbf24",
                "mirrorMode": False, "loopPlayback": True}
    return json.dumps({"prompts": [{"id": "a", "title": "第一稿", "text": text}], "currentIndex": 0,
                       "settings": settings}, ensure_ascii=False, separators=(",", ":"))


class StartDuringTheCloseOfAnyFolder(DisplayTestCase):
    """As above, in data folders that keep the locks in their own way: one the first start makes,
    one the programs cannot list (a user's folder of mode 0300, so the lock on the folder itself
    cannot be opened), and one that cannot be written and has no instance.lock yet. The second start
    comes once the first's window has gone and its close is keeping the edit; it waits for the close
    and then opens its window on what the first kept."""

    SCRIPT = "各位好，今天讲提词器。\n" * 40 + "谢谢大家。"
    TYPED = " v2."

    def new_home(self):
        home = tempfile.mkdtemp(prefix="qm-data-")
        self.addCleanup(shutil.rmtree, home, True)
        return home

    def seeded(self, home):
        write_record(self, home, record(self.SCRIPT), lambda h: Program(data_home=h, display=self.display))

    def made_by_the_first_start(self):
        return self.new_home(), ()

    def that_cannot_be_listed(self):
        home = self.new_home()
        self.seeded(home)
        folder = os.path.join(home, APP_FOLDER)
        os.chmod(folder, 0o300)
        self.addCleanup(os.chmod, folder, 0o700)
        return home, AS_A_USER

    def read_only_without_a_lock_file(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root (CI runs as root)")
        home = self.new_home()
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "tmpfs", home], capture_output=True, text=True)
        if done.returncode != 0:
            self.skipTest(f"cannot mount a tmpfs here: {done.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", home], capture_output=True)
        self.seeded(home)
        os.unlink(os.path.join(home, APP_FOLDER, "instance.lock"))
        done = subprocess.run(["mount", "-o", "remount,ro", home], capture_output=True, text=True)
        if done.returncode != 0:
            self.skipTest(f"cannot remount the tmpfs read-only: {done.stderr.strip()}")
        return home, ()

    def test_each_start_during_the_close_waits_for_it_and_opens_on_what_it_kept(self):
        cases = {
            "a data folder made by the first start": (self.made_by_the_first_start, True),
            "a data folder that cannot be listed": (self.that_cannot_be_listed, True),
            "a data folder that cannot be written, without instance.lock": (self.read_only_without_a_lock_file, False),
        }
        for name, (prepare, writable) in cases.items():
            with self.subTest(name):
                home, launcher = prepare()
                self.round(home, launcher, writable)

    def round(self, home, launcher, writable):
        start = lambda: Program(data_home=home, display=self.display, launcher=launcher)  # noqa: E731
        first = start()
        self.addCleanup(first.close)
        if not writable:
            # Told once that changes cannot be kept; nothing is typed, so the close keeps nothing.
            dismiss_notice(first)
        else:
            type_at_the_end(first, self.TYPED)
        shown = first.shown()["text"]
        watch = close_slowly(self.display.name, home, first)
        wait_for(lambda: first.window_id() is None, what="the window to go")
        second = start()
        self.addCleanup(second.close)
        watch.join(timeout=60)
        self.assertTrue(watch.second_started, "the close had ended before the second start: nothing was tested")

        self.assertFalse(processes.alive(first.pid()), "both programs ran at once")
        self.assertEqual(first.exit_status(), 0)
        self.assertIsNotNone(second.window_id())
        if not writable:
            dismiss_notice(second)
        self.assertEqual(second.shown()["text"], shown)
        self.assertFalse(watch.shown_again, "the closing window was shown again")
        self.assertEqual(program_processes(home), [second.pid()])
        second.close_window()
        self.assertEqual(second.exit_status(), 0)


class CloseOfProcessesThatDoNotAnswer(DisplayTestCase):
    """A close whose web process, or web and network process, no longer answer (stopped, as on a
    stalled disk or a hung page) still ends, whether the window manager or a signal closes it, and
    leaves none of its processes behind; the next start shows what was saved before."""

    def test_a_close_that_cannot_hear_webkit_ends_and_the_next_start_shows_what_was_saved(self):
        start = lambda home: Program(data_home=home, display=self.display)  # noqa: E731
        rounds = [(stopped, close) for stopped in ((WEB,), (WEB, NETWORK)) for close in ("window manager", "SIGTERM")]
        for stopped, close in rounds:
            with self.subTest(stopped=stopped, close=close):
                home = tempfile.mkdtemp(prefix="qm-data-")
                self.addCleanup(shutil.rmtree, home, True)
                write_record(self, home, record("第一稿的正文"), start)
                with start(home) as program:
                    # A change the page saves at once: on disk before anything stops.
                    program.click('.swatch[data-color="#4a9eff"]')
                    wait_for(lambda: '"#4a9eff"' in (stored_record(home) or ""), what="the saved colour")
                    before = set(processes.tree(program.pid()))
                    for name in stopped:
                        pid = wait_for(lambda: processes.descendant_named(program.pid(), name), what=name)
                        os.kill(pid, signal.SIGSTOP)
                    if close == "SIGTERM":
                        os.kill(program.pid(), signal.SIGTERM)
                    else:
                        program.close_window()
                    self.assertEqual(program.exit_status(), 0)
                    self.assertEqual([pid for pid in before if processes.alive(pid)], [])
                with start(home) as after:
                    shown = after.shown()
                    self.assertEqual((shown["text"], shown["swatches"]), ("第一稿的正文", ["#4a9eff"]))
                    after.close_window()
                    self.assertEqual(after.exit_status(), 0)


if __name__ == "__main__":
    unittest.main()
