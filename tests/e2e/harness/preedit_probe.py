"""A one-line GTK entry that writes every change of its input method's preedit to a file, one line
each ("preedit <text>"), so that the input method harness can see when the engine composes.

Run as a program: `python3 preedit_probe.py TITLE OUTPUT`; it runs until it is terminated."""

import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def main(title, output_path):
    output = open(output_path, "a", buffering=1)
    window = Gtk.Window(title=title)
    entry = Gtk.Entry()
    entry.connect("preedit-changed", lambda _entry, text: output.write(f"preedit {text}\n"))
    window.add(entry)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
