"""The shell keeps the page's saved record through the faults that used to lose it: a full disk, a
damaged database and a data folder that cannot take writes. The user is told once, in a dialog
over the window, and the record is what the page shows."""

import glob
import hashlib
import json
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from .harness import DisplayTestCase, Program, keys, pointer_click, processes, wait_for
from .harness.store_files import DATABASE, store_folder, stored_record

NOTICE_TITLE = "墨岚笺 · 文稿数据"
APP = "com.quillmarquee.app"
SCRIPT = "各位好，今天讲提词器。\n" * 400
STORED = {
    "prompts": [
        {"id": "a", "title": "开场白", "text": SCRIPT},
        {"id": "b", "title": "结束语", "text": "谢谢大家"},
    ],
    "currentIndex": 1,
    "settings": {"scrollSpeed": 55, "fontSize": 60, "bgTransparency": 20, "fontColor": "#fbbf24",
                 "mirrorMode": False, "loopPlayback": True},
}
RECORD = json.dumps(STORED, ensure_ascii=False, separators=(",", ":"))
REFUSED = "无法保存更改：本地存储已满或不可用，退出后本次修改将丢失"
TYPED = " and a late correction"
# What a close by signal that could not keep the changes writes to standard error, before the reason.
UNSAVED_LINE = "[quillmarquee] the last changes were not saved: the record could not be written to "


def files_under(folder):
    """Every file below the folder with a digest of its bytes: what 'nothing changed' compares."""
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return found


def holding_files_under(folder):
    """The processes that have a file below the folder open."""
    holders = set()
    prefix = os.path.realpath(folder) + os.sep
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                if os.readlink(f"/proc/{pid}/fd/{fd}").startswith(prefix):
                    holders.add(int(pid))
                    break
        except OSError:
            continue
    return holders


def mount(*args):
    return subprocess.run(["mount", *args], capture_output=True, text=True)


def fill_disk(folder):
    """Writes a file until the disk refuses more; returns its path."""
    path = os.path.join(folder, "filler")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    try:
        while True:
            os.write(fd, b"\0" * 65536)
    except OSError:
        pass
    # Whatever a smaller write still fits goes too, so that not even a page is left.
    try:
        while True:
            os.write(fd, b"\0" * 512)
    except OSError:
        pass
    os.close(fd)
    return path


class StoreFaults(DisplayTestCase):

    def data_home(self):
        home = tempfile.mkdtemp(prefix="qm-store-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        return home

    def small_disk(self, size):
        """A fresh tmpfs of the given size as the data home, unmounted at the end of the test."""
        if os.geteuid() != 0:
            self.skipTest("mounting a small tmpfs needs root (CI runs as root)")
        home = self.data_home()
        done = mount("-t", "tmpfs", "-o", f"size={size}", "tmpfs", home)
        if done.returncode != 0:
            self.skipTest(f"cannot mount a tmpfs here: {done.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", home], capture_output=True)
        return home

    def program(self, home):
        return Program(data_home=home, display=self.display)

    def save_record(self, home, record=RECORD):
        """One run that saves the record and ends as a user would."""
        with self.program(home) as first:
            self.assertEqual(self.notices(first), [])
            first.run("localStorage.setItem('prompter-state', arguments[0]);", record)
            first.close_window()
            self.assertEqual(first.exit_status(), 0)
        # The disk is changed under the store only once nothing has it open any more: a WebKit
        # process that outlived the program's bounded wait may still be writing it.
        wait_for(lambda: not holding_files_under(home), what="the store to be closed")

    def notices(self, program):
        out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(program.pid()),
                              "--name", f"^{NOTICE_TITLE}$"], env=program.env, capture_output=True, text=True)
        return [int(w) for w in out.stdout.split()]

    def dismiss_notice(self, program):
        """Answers the one notice dialog as a user would: focus it and press Enter."""
        (notice,) = wait_for(lambda: self.notices(program), what="the notice dialog")
        program.xdotool("windowfocus", "--sync", notice)
        program.xdotool("key", "Return")
        wait_for(lambda: not self.notices(program), what="the notice dialog to close")

    def answer_close_dialog(self, program, keys):
        """Answers the dialog that the last changes could not be saved: "Return" tries again, "alt+q"
        quits without them. Returns once the program has ended, or the dialog is back after a try."""
        (dialog,) = wait_for(lambda: self.notices(program), what="the dialog that the changes were not saved")
        program.xdotool("windowfocus", "--sync", dialog)
        program.xdotool("key", keys)
        wait_for(lambda: dialog not in self.notices(program), what="the dialog to close")

    def assert_shows_record(self, program):
        shown = program.shown()
        # What the shell decided shows in the failure: whether a notice was up, and what is on disk.
        data = os.path.join(program.data_home, APP)
        self.assertEqual((shown["rows"], shown["active"], shown["text"]), (["1. 开场白", "2. 结束语"], 1, "谢谢大家"),
                         f"notices {self.notices(program)}, data folder {sorted(files_under(data))}")
        self.assertEqual(shown["speed"], ["55", "55"])

    def close(self, program):
        program.close_window()
        self.assertEqual(program.exit_status(), 0)

    def test_a_full_disk_shows_the_record_keeps_it_and_says_changes_are_not_saved(self):
        home = self.small_disk("4m")
        self.save_record(home)
        filler = fill_disk(home)
        data = os.path.join(home, APP)
        store = os.path.join(data, "localstorage")
        before = sorted(os.listdir(store))

        with self.program(home) as full:
            self.assert_shows_record(full)
            self.assertEqual(len(self.notices(full)), 1)
            full.click('.swatch[data-color="#4a9eff"]')
            self.dismiss_notice(full)
            # The change cannot be written at the close either; the user quits without it.
            full.close_window()
            self.answer_close_dialog(full, "alt+q")
            self.assertEqual(full.exit_status(), 0)
        # The store holds the record as before, in the same files. Not always in the same bytes: where
        # the run that saved it ended before WebKit folded its log into the database (its process
        # killed on a busy machine), the close's attempt to write folds what it can.
        self.assertEqual(sorted(os.listdir(store)), before)
        self.assertEqual(stored_record(home), RECORD)

        os.unlink(filler)
        with self.program(home) as freed:
            self.assert_shows_record(freed)
            self.assertEqual(json.loads(freed.stored_state())["settings"]["fontColor"], "#fbbf24")
            self.assertEqual(self.notices(freed), [])
            self.close(freed)

    def test_a_disk_that_fills_during_the_run_is_told_and_the_close_keeps_the_change(self):
        home = self.small_disk("8m")
        # A record larger than the few pages that WebKit's own files give back when it closes.
        large = dict(STORED, prompts=[dict(STORED["prompts"][0], text=SCRIPT * 20), STORED["prompts"][1]])
        self.save_record(home, json.dumps(large, ensure_ascii=False, separators=(",", ":")))
        with self.program(home) as program:
            self.assert_shows_record(program)
            self.assertEqual(self.notices(program), [])
            filler = fill_disk(home)
            status = "return document.getElementById('status').textContent;"
            # The watch on the disk looks every few seconds; the line holds the warning from then on.
            wait_for(lambda: program.run(status) == REFUSED, timeout=15, what="the warning")
            program.screenshot_screen("store-full-during-run.png")
            pointer_click(program, "#prevBtn")
            wait_for(lambda: program.run(status) == REFUSED + " · 已切换: 开场白", what="the switch")

            program.close_window()
            wait_for(lambda: self.notices(program), what="the dialog that the changes were not saved")
            program.screenshot_screen("store-full-at-close.png")
            # Trying again on a disk that is still full brings the dialog back.
            self.answer_close_dialog(program, "Return")
            wait_for(lambda: self.notices(program), what="the dialog again")
            self.assertFalse(os.path.exists(program.status_file))
            self.assertEqual(json.loads(stored_record(home))["currentIndex"], 1)
            # Space is freed, and the user tries again.
            os.unlink(filler)
            self.answer_close_dialog(program, "Return")
            self.assertEqual(program.exit_status(), 0)
        self.assertEqual(json.loads(stored_record(home))["currentIndex"], 0)
        with self.program(home) as again:
            self.assertEqual(again.shown()["active"], 0)
            self.assertEqual(self.notices(again), [])

    def test_a_foreign_file_in_the_store_folder_leaves_the_newest_record_in_place(self):
        home = self.data_home()
        self.save_record(home)
        newer = json.dumps(dict(STORED, currentIndex=0), ensure_ascii=False, separators=(",", ":"))
        # A run that saved a newer record and was killed: the last-good copy still holds the older.
        with self.program(home) as killed:
            killed.run("localStorage.setItem('prompter-state', arguments[0]);", newer)
            wait_for(lambda: stored_record(home) == newer, what="the newer record on disk")
            os.kill(killed.pid(), signal.SIGKILL)
            killed.exit_status()
        wait_for(lambda: not holding_files_under(home), what="the store to be closed")
        data = os.path.join(home, APP)
        foreign = os.path.join(data, "localstorage", ".directory")
        with open(foreign, "w") as f:
            f.write("[Dolphin]\nViewMode=1\n")
        folders = sorted(os.listdir(data))

        with self.program(home) as after:
            self.assertEqual(after.stored_state(), newer)
            self.assertEqual(self.notices(after), [])
            self.close(after)
        self.assertEqual(sorted(os.listdir(data)), folders)
        with open(foreign) as f:
            self.assertEqual(f.read(), "[Dolphin]\nViewMode=1\n")

    def test_a_damaged_store_comes_back_from_the_last_good_copy_and_is_kept(self):
        def truncate(path):
            os.truncate(path, os.path.getsize(path) // 2)

        def scribble(path):
            with open(path, "r+b") as f:
                f.write(os.urandom(100))

        def text(path):
            with open(path, "w") as f:
                f.write("这不是数据库，只是一段文字。\n")

        for name, damage in (("truncated to half", truncate), ("random header", scribble), ("text", text)):
            with self.subTest(name):
                home = self.data_home()
                self.save_record(home)
                # A run that only reads: WebKit folds its log into the database file as it closes.
                with self.program(home) as reading:
                    self.assert_shows_record(reading)
                    self.assertEqual(self.notices(reading), [])
                    self.close(reading)
                data = os.path.join(home, APP)
                (database,) = [p for p in glob.glob(os.path.join(data, "localstorage", "*"))
                               if not p.endswith(("-wal", "-shm", "-journal"))]
                damage(database)
                with open(database, "rb") as f:
                    damaged = f.read()

                with self.program(home) as mended:
                    self.assert_shows_record(mended)
                    self.assertEqual(mended.stored_state(), RECORD)
                    self.assertEqual(len(self.notices(mended)), 1)
                    self.dismiss_notice(mended)
                    self.close(mended)
                (kept,) = glob.glob(os.path.join(data, "localstorage.damaged-*"))
                with open(os.path.join(kept, os.path.basename(database)), "rb") as f:
                    self.assertEqual(f.read(), damaged)

    def test_a_store_deleted_after_the_run_that_saved_it_comes_back_from_the_copy_taken_at_close(self):
        # As WebKit does at the close of a run on a full disk, which saw the store as empty.
        home = self.data_home()
        self.save_record(home)
        shutil.rmtree(os.path.join(home, APP, "localstorage"))
        with self.program(home) as after:
            self.assert_shows_record(after)
            self.assertEqual(len(self.notices(after)), 1)
            self.dismiss_notice(after)
            self.close(after)

    def test_a_read_only_data_folder_shows_the_record_once_told_and_changes_nothing(self):
        home = self.small_disk("16m")
        self.save_record(home)
        done = mount("-o", "remount,ro", home)
        if done.returncode != 0:
            self.skipTest(f"cannot remount the tmpfs read-only: {done.stderr.strip()}")
        before = files_under(home)

        with self.program(home) as read_only:
            self.assert_shows_record(read_only)
            self.assertEqual(len(self.notices(read_only)), 1)
            self.dismiss_notice(read_only)
            read_only.click('.swatch[data-color="#4a9eff"]')
            # Told once: a change made after the dialog brings no second one until the close, which
            # cannot write it either. A signal never waits on that dialog: log-out ends the program.
            self.assertEqual(self.notices(read_only), [])
            read_only.close_window()
            wait_for(lambda: self.notices(read_only), what="the dialog that the changes were not saved")
            os.kill(read_only.pid(), signal.SIGTERM)
            self.assertEqual(read_only.exit_status(), 0)
        self.assertEqual(files_under(home), before)

        self.assertEqual(mount("-o", "remount,rw", home).returncode, 0)
        with self.program(home) as writable:
            self.assert_shows_record(writable)
            self.assertEqual(self.notices(writable), [])
            self.close(writable)

    def test_typing_past_webkits_storage_limit_is_kept_and_read_back_at_the_next_start(self):
        home = self.data_home()
        # Saved scripts as close to WebKit's limit as it takes them: the longest second preset whose
        # record the storage still accepts, found by asking it.
        with self.program(home) as seeding:
            longest = seeding.run("""
                const settings = arguments[0];
                const record = (n) => JSON.stringify({
                    prompts: [{ id: 'a', title: '第一稿', text: '第一稿' }, { id: 'b', title: '长稿', text: '字'.repeat(n) }],
                    currentIndex: 0, settings });
                let fits = 0, refused = 3000000;
                while (refused - fits > 1) {
                    const n = (fits + refused) >> 1;
                    try { localStorage.setItem('prompter-state', record(n)); fits = n; } catch { refused = n; }
                }
                localStorage.setItem('prompter-state', record(fits));
                return [fits, record(fits).length];""", STORED["settings"])
            long_text, accepted = longest
            # WebKit writes the search's saves one after another; the last must be on disk.
            wait_for(lambda: len(stored_record(home) or "") == accepted, timeout=60, what="the longest record on disk")
            self.close(seeding)
        self.assertGreater(long_text, 2000000)

        with self.program(home) as typing:
            self.assertEqual(typing.shown()["text"], "第一稿")
            pointer_click(typing, "#scrollContent", fy=0.05)
            keys(typing, "ctrl+End")
            typing.xdotool("type", "--delay", "20", TYPED)
            wait_for(lambda: typing.run("return document.getElementById('scrollContent').innerText;") ==
                     "第一稿" + TYPED, what="the typing")
            # A close by the user: the record does not fit WebKit's limit, the shell writes it, and no
            # dialog is needed.
            self.close(typing)
        on_disk = stored_record(home)
        self.assertGreater(len(on_disk), accepted, "the record on disk is no larger than WebKit accepts")

        with self.program(home) as after:
            shown = after.shown()
            self.assertEqual((shown["rows"], shown["active"], shown["text"]),
                             (["1. 第一稿", "2. 长稿"], 0, "第一稿" + TYPED))
            self.assertEqual(after.run("return JSON.parse(localStorage.getItem('prompter-state')).prompts[1].text.length;"),
                             long_text)
            self.assertEqual(self.notices(after), [])
            self.close(after)

    def test_a_database_damaged_during_the_run_is_moved_aside_and_the_next_start_shows_the_last_state(self):
        def text(path):
            with open(path, "r+b") as f:
                f.truncate(0)
                f.write("这不是数据库，只是一段文字。\n".encode())

        def truncate(path):
            os.truncate(path, os.path.getsize(path) // 2)
            # With its log: a log that holds the pages cut off (WebKit's writes of this run) makes up
            # for them, and the store is whole again.
            if os.path.exists(path + "-wal"):
                os.truncate(path + "-wal", 0)

        for name, damage in (("text", text), ("truncated to half", truncate)):
            with self.subTest(name):
                home = self.data_home()
                self.save_record(home)
                data = os.path.join(home, APP)
                database = os.path.join(store_folder(home), DATABASE)
                with self.program(home) as running:
                    self.assert_shows_record(running)
                    pointer_click(running, "#prevBtn")
                    wait_for(lambda: running.shown()["active"] == 0, what="the switch")
                    last = running.shown()
                    # WebKit's storage process stops (a slow disk, say) and never touches the file
                    # again; the file is damaged under it, and the close meets the damage.
                    network = wait_for(lambda: processes.descendant_named(running.pid(), "WebKitNetworkPr"),
                                       what="the network process")
                    os.kill(network, signal.SIGSTOP)
                    damage(database)
                    with open(database, "rb") as f:
                        damaged = f.read()
                    self.close(running)
                (kept,) = glob.glob(os.path.join(data, "localstorage.damaged-*"))
                with open(os.path.join(kept, DATABASE), "rb") as f:
                    self.assertEqual(f.read(), damaged)
                self.assertEqual(json.loads(stored_record(home))["currentIndex"], 0)

                with self.program(home) as after:
                    # The page's commit takes the text in without its final line break (its own way,
                    # not the store's); everything else is as the run left it, but that a start opens
                    # in the editor where the run was counting down to play.
                    self.assertEqual(after.shown(), dict(last, text=last["text"].rstrip("\n"), editing=True))
                    self.assertEqual(self.notices(after), [])
                    self.close(after)

    def test_a_signal_close_that_cannot_keep_the_changes_says_why_on_standard_error(self):
        def read_only(home, program):
            # Read-only from the start: the run shows the record from a scratch copy and says so once.
            self.dismiss_notice(program)
            return "数据文件夹无法写入：" + os.path.join(home, APP) + "。"

        def full(home, program):
            self.assertEqual(self.notices(program), [])
            fill_disk(home)
            return "磁盘空间不足：" + os.path.join(home, APP) + " 所在的磁盘只剩 "

        for name, spoil in (("read-only", read_only), ("full", full)):
            with self.subTest(name):
                home = self.small_disk("8m")
                # A record larger than the few pages that WebKit's own files give back when it closes.
                large = dict(STORED, prompts=[dict(STORED["prompts"][0], text=SCRIPT * 20), STORED["prompts"][1]])
                self.save_record(home, json.dumps(large, ensure_ascii=False, separators=(",", ":")))
                if name == "read-only":
                    done = mount("-o", "remount,ro", home)
                    if done.returncode != 0:
                        self.skipTest(f"cannot remount the tmpfs read-only: {done.stderr.strip()}")
                with self.program(home) as program:
                    reason = spoil(home, program)
                    pointer_click(program, "#prevBtn")
                    wait_for(lambda: program.shown()["active"] == 0, what="the switch")
                    os.kill(program.pid(), signal.SIGTERM)
                    self.assertEqual(program.exit_status(), 0)
                    lines = [line for line in program.stderr().splitlines() if line.startswith("[quillmarquee]")]
                database = os.path.join(store_folder(home), DATABASE)
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith(UNSAVED_LINE + database + ": " + reason), lines[0])
                self.assertEqual(json.loads(stored_record(home))["currentIndex"], 1)


if __name__ == "__main__":
    unittest.main()
