"""Whole-program figures of 墨岚笺 (quillmarquee), each beside its references measured in the same
run, with the ratios. Run from the repository root:

    /usr/bin/python3 -B -m bench.program [--runs N] [--only startup|frames|import]

One module per figure (startup, frames, importing) and one for the table (report); the probes
they share are screen (pictures from the X server), devtools (Chromium over the DevTools protocol)
and common; the scripts the benchmarks run in the page are the files in scripts/. The program
itself is driven through the end-to-end tests' harness, the package tests.e2e.harness, which also
reads memory and CPU from /proc (processes) and drives the open dialog by keys (file_dialog)."""
