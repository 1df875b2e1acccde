"""The command that measures every figure (or one group) and prints the table:

    /usr/bin/python3 -B -m bench.program [--runs N] [--only startup|frames|import|input] [--store-mib N]
                                         [--build-dir DIR]

Run it from the repository root. Needs the program and the floor window built: the CMake target
bench_program_measure builds both and runs this. Otherwise the paths come from QM_BINARY,
QM_FLOOR_BINARY and QM_PAGE_DIST, or from --build-dir (default: build/ at the repository root)
and the repository's dist/. Each figure is the median over N runs (default 5). Everything runs
under private Xvfb servers, inside a session bus of the benchmark run's own (started with a runtime
folder that lasts as long as it, see tests/e2e/harness/session.py), with XDG_DATA_HOME and
XDG_CONFIG_HOME fresh for every run, GSETTINGS_BACKEND=memory, NO_AT_BRIDGE=1 and an empty
WEBKIT_A11Y_BUS_ADDRESS. Prints numbers and asserts nothing."""

import argparse
import os
import signal
import sys

from tests.e2e.harness import REPO

from . import frames, importing, input_latency, startup
from .report import report

FIGURES = {"startup": startup.measure, "frames": frames.measure, "import": importing.measure,
           "input": input_latency.measure}


class Paths:
    """Where the program, the floor window and the built page are."""

    def __init__(self, build_dir):
        self.binary = os.environ.get("QM_BINARY", os.path.join(build_dir, "quillmarquee"))
        self.floor = os.environ.get("QM_FLOOR_BINARY", os.path.join(build_dir, "bench", "program", "qm_floor_window"))
        self.dist = os.environ.get("QM_PAGE_DIST", os.path.join(REPO, "dist"))
        for what, path in (("program", self.binary), ("floor window", self.floor)):
            if not os.access(path, os.X_OK):
                sys.exit(f"bench.program: no {what} at {path}; build it first (target bench_program_measure)")
        if not os.path.isfile(os.path.join(self.dist, "index.html")):
            sys.exit(f"bench.program: no built page at {self.dist}")


def main():
    parser = argparse.ArgumentParser(prog="python3 -m bench.program",
                                     description="Whole-program figures beside their references.")
    parser.add_argument("--runs", type=int, default=5, help="runs per figure (default 5)")
    parser.add_argument("--only", choices=tuple(FIGURES), help="measure one group only")
    parser.add_argument("--store-mib", type=int, default=0,
                        help="start-up only: begin each launch on a saved record of this many MiB (see stores.py)")
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build"), help="where the binaries are")
    options = parser.parse_args()
    if options.runs < 1:
        parser.error("--runs must be at least 1")
    # A run that is told to end still ends every process and server it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    paths = Paths(os.path.abspath(options.build_dir))

    results = {}
    for name, measure in FIGURES.items():
        if options.only in (None, name):
            if name == "startup":
                measure(paths, options.runs, results, store_mib=options.store_mib)
            else:
                measure(paths, options.runs, results)
    report(results)


if __name__ == "__main__":
    main()
