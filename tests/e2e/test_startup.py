"""The program starts, shows its compiled-in page at the fixed origin, keeps local storage per data
folder, and ends with status 0 when its window is closed."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from .harness import Display, Program, ProgramTestCase, wait_for


class PageAndWindow(ProgramTestCase):
    def test_page_is_served_from_the_compiled_in_table_at_the_page_origin(self):
        page = self.program.run("""
            const script = document.querySelector('script[type=module]');
            const sheet = document.querySelector('link[rel=stylesheet]');
            return { origin: location.origin, href: location.href, title: document.title,
                     script: script && script.src, crossorigin: script && script.hasAttribute('crossorigin'),
                     sheet: sheet && sheet.href, lang: document.documentElement.lang };""")
        self.assertEqual(page["origin"], "quillmarquee://localhost")
        self.assertEqual(page["href"], "quillmarquee://localhost/index.html")
        self.assertEqual(page["title"], "墨岚笺")
        self.assertEqual(page["lang"], "zh-CN")
        self.assertRegex(page["script"], r"^quillmarquee://localhost/assets/index-[\w-]+\.js$")
        self.assertTrue(page["crossorigin"])
        self.assertRegex(page["sheet"], r"^quillmarquee://localhost/assets/index-[\w-]+\.css$")

    def test_module_script_and_style_sheet_ran(self):
        # The module ran (it fills the page) and the sheet applied (the page background is black).
        wait_for(lambda: self.program.run("return document.body.children.length > 0;"), what="the page script")
        background = self.program.run("return getComputedStyle(document.documentElement).backgroundColor;")
        self.assertIn(background, ("rgb(0, 0, 0)", "rgba(0, 0, 0, 0)"))

    def test_global_api_object_and_unfrozen_prototype(self):
        api = self.program.run("""
            const api = window.__QUILLMARQUEE__;
            return { dialog: !!(api && api.dialog), fs: !!(api && api.fs),
                     frozen: Object.isFrozen(Object.prototype) };""")
        self.assertEqual(api, {"dialog": True, "fs": True, "frozen": False})

    def test_the_view_never_leaves_the_page_origin(self):
        self.program.run("location.href = 'https://example.com/';")
        self.program.run("window.open('https://example.com/');")
        self.assertEqual(self.program.run("return location.origin;"), "quillmarquee://localhost")

    def test_permission_requests_are_denied(self):
        answers = self.program.run_async("""
            const done = arguments[arguments.length - 1];
            const location = new Promise((resolve) => navigator.geolocation.getCurrentPosition(
                () => resolve('granted'), (e) => resolve(e.code === e.PERMISSION_DENIED ? 'denied' : String(e.code))));
            const notification = typeof Notification === 'undefined' ? Promise.resolve('denied')
                : Notification.requestPermission();
            Promise.all([location, notification]).then(done, (e) => done(String(e)));""")
        self.assertEqual(answers, ["denied", "denied"])

    def test_main_window_geometry_and_stacking(self):
        window = wait_for(self.program.window_id, what="the window")
        env = self.program.env
        geometry = subprocess.run(["xdotool", "getwindowgeometry", str(window)], env=env, capture_output=True,
                                  text=True, check=True).stdout
        self.assertIn("Position: 240,80", geometry)
        self.assertIn("Geometry: 1080x480", geometry)
        props = subprocess.run(["xprop", "-id", str(window)], env=env, capture_output=True, text=True,
                               check=True).stdout
        self.assertRegex(props, r"_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_ABOVE")
        self.assertRegex(props, r"program specified minimum size: 600 by 300")
        # Motif hints with the decorations flag set and no decorations: a frameless window.
        self.assertRegex(props, r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0")
        self.assertRegex(props, r'_NET_WM_NAME\(UTF8_STRING\) = "墨岚笺"')
        self.assertIn("_NET_WM_ICON", props)
        visual = re.search(r"Depth: (\d+)", subprocess.run(
            ["xwininfo", "-id", str(window)], env=env, capture_output=True, text=True, check=True).stdout)
        self.assertEqual(visual and visual.group(1), "32", "the window uses an RGBA visual")

    def test_screenshot(self):
        # Kept as an artefact for people to look at; not compared.
        path = self.program.screenshot("startup.png")
        self.assertGreater(os.path.getsize(path), 0)


class StorageAndExit(unittest.TestCase):
    def test_local_storage_lives_in_the_data_folder_and_close_ends_with_status_0(self):
        display = Display()
        data_home = tempfile.mkdtemp(prefix="qm-data-")
        try:
            first = Program(data_home=data_home, display=display)
            try:
                first.run("localStorage.setItem('qm-e2e', 'kept');")
                first.close_window()
                self.assertEqual(first.exit_status(), 0)
                self.assertEqual(first.stderr(), "")
            finally:
                first.close()

            second = Program(data_home=data_home, display=display)
            try:
                self.assertEqual(second.run("return localStorage.getItem('qm-e2e');"), "kept")
                self.assertTrue(os.path.isdir(os.path.join(data_home, "com.quillmarquee.app")))
            finally:
                second.close()

            other = Program(display=display)
            try:
                self.assertIsNone(other.run("return localStorage.getItem('qm-e2e');"))
            finally:
                other.close()
        finally:
            display.close()
            shutil.rmtree(data_home, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
