"""The command channel of the real program: the close button's exit, the shell's refusals in the
order of its checks, the bridge command's file, and a page message with a wrong invoke key."""

import os
import tempfile
import unittest

from .harness import Program, ProgramTestCase, processes, wait_for

EXIT_LINE = "[quillmarquee] exit_app invoked, terminating\n"
WRONG_KEY_LINE = "[quillmarquee] dropped a page message with a wrong invoke key\n"


class Refusals(ProgramTestCase):
    def test_platform_services_answer(self):
        self.assertTrue(self.program.services_ready())

    def bridge_bytes(self):
        try:
            with open(self.program.bridge_file, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def test_each_refusal_names_the_check_that_failed(self):
        bridge_before = self.bridge_bytes()
        with tempfile.NamedTemporaryFile(suffix=".txt") as never_picked:
            cases = [
                # Not in the access table: the drag request of the top bar, and names no plugin has.
                ("plugin:window|start_dragging", {"label": "main"},
                 "Command plugin:window|start_dragging not allowed by ACL"),
                ("plugin:nosuch|x", {}, "Command plugin:nosuch|x not allowed by ACL"),
                ("plugin:fs|write_text_file", {"path": never_picked.name}, "Command plugin:fs|write_text_file not allowed by ACL"),
                # Granted, but the shell has no service of that name.
                ("plugin:menu|new", {}, "plugin menu not found"),
                ("plugin:path|join", {}, "plugin path not found"),
                # Granted, and the service exists, but has no such command.
                ("plugin:fs|scope-app-index", {}, "Command scope-app-index not found"),
                # The program's own dispatcher matches names exactly.
                ("Exit_app", {}, "Command Exit_app not found"),
                ("exit_appx", {}, "Command exit_appx not found"),
                ("floating_bridge", {"action": "start"},
                 "invalid args `payload` for command `floating_bridge`: "
                 "command floating_bridge missing required key payload"),
                ("floating_bridge", {"action": 5},
                 "invalid args `action` for command `floating_bridge`: invalid type: integer `5`, expected a string"),
                # An existing file that was never picked in the open dialog.
                ("plugin:fs|read_text_file", {"path": never_picked.name}, "forbidden path: " + never_picked.name),
            ]
            for command, args, error in cases:
                with self.subTest(command=command, args=args):
                    self.assertEqual(self.program.invoke(command, args), {"ok": False, "error": error})
        self.assertEqual(self.bridge_bytes(), bridge_before, "a refused bridge call leaves the file alone")

    def test_floating_bridge_writes_the_bridge_file(self):
        answer = self.program.invoke("floating_bridge", {"action": "start", "payload": "abc"})
        self.assertEqual(answer, {"ok": True, "value": True})
        self.assertEqual(self.bridge_bytes(), b'{"action":"start","payload":"abc"}')

    def test_a_message_with_a_wrong_key_runs_nothing_and_is_not_answered(self):
        program = self.program
        # Every answer reaches the page through the channel core's lookup of its pending calls, a
        # Map keyed by call id; recording the ids looked up shows whether an answer came for 99999.
        program.run("""
            window.__qmLookedUp = [];
            const get = Map.prototype.get;
            window.__qmRestoreGet = () => { Map.prototype.get = get; };
            Map.prototype.get = function (key) {
                if (typeof key === 'number') window.__qmLookedUp.push(key);
                return get.call(this, key);
            };""")
        try:
            program.run("""window.webkit.messageHandlers.quillmarquee.postMessage(
                { id: 99999, body: JSON.stringify({ key: 'x', cmd: 'exit_app', args: {} }) });""")
            # Messages are handled and answered in order, so once a later call is answered an
            # answer to the wrong-key message would have arrived before it.
            self.assertFalse(program.invoke("plugin:nosuch|x")["ok"])
            looked_up = program.run("return window.__qmLookedUp;")
        finally:
            program.run("window.__qmRestoreGet();")
        self.assertTrue(looked_up, "the later call was answered")
        self.assertNotIn(99999, looked_up)

        # The line is fixed text, so it cannot carry the run's key.
        wait_for(lambda: program.stderr() != "", what="the wrong-key line")
        self.assertEqual(program.stderr(), WRONG_KEY_LINE)
        self.assertTrue(processes.alive(program.pid()))
        self.assertFalse(os.path.exists(program.status_file))
        self.assertEqual(program.run("return 1 + 1;"), 2)


class CloseButton(unittest.TestCase):
    def test_close_button_ends_the_program_with_status_0_and_one_line(self):
        with Program() as program:
            self.assertEqual(program.click_to_exit("#closeBtn"), 0)
            self.assertEqual(program.stderr(), EXIT_LINE)


if __name__ == "__main__":
    unittest.main()
