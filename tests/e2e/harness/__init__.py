"""The harness that drives the real program, shared by the end-to-end tests (tests/e2e/) and the
whole-program benchmarks (bench/program/): a private Xvfb display, the program run under
WebKitWebDriver (program), the open dialog driven by keys (file_dialog), processes read from /proc
(processes) and waiting for a state (waiting).

Both import it as a package of the source tree, so they run from the repository root:
`python3 -m unittest tests.e2e.test_x` and `python3 -m bench.program`. Importing it first runs the
importing command again inside a session bus of its own (session), so one test file or one
benchmark run never meets another's bus."""

from . import session

session.enter()

from . import file_dialog, processes  # noqa: E402 (after the session is entered)
from .program import (APP_FOLDER, ARTIFACTS, BINARY, REPO, Display, DisplayTestCase, Program, ProgramTestCase,
                      WebDriverError, keys, own_clipboard, pointer_click, screen_point, start_window_manager, wheel, window_geometry)
from .waiting import wait_for

__all__ = ["APP_FOLDER", "ARTIFACTS", "BINARY", "REPO", "Display", "DisplayTestCase", "Program", "ProgramTestCase",
           "WebDriverError", "file_dialog",
           "keys", "own_clipboard", "pointer_click", "processes", "screen_point", "start_window_manager", "wait_for",
           "wheel", "window_geometry"]
