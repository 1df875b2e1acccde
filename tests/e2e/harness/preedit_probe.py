"""A one-line GTK 3 entry, the field the program's typing is compared with, that writes what it
shows to a file as it changes, one line each: "preedit <text>" for its input method's preedit,
"text <text>" for its text, and "key <name>" for a key press that neither the input method nor
the entry took (the harness sends one after the keys it compares, so that its line says the input
method has handled every key before it), and "focus elsewhere" when the button beside the entry
takes the focus, as a click out of any GTK field does.

Run as a program: `python3 preedit_probe.py TITLE OUTPUT`; it runs until it is terminated."""

import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main(title, output_path):
    output = open(output_path, "a", buffering=1)

    def write(kind, text):
        # One line each: a line break in the text would read as a line of its own.
        output.write(f"{kind} {text.replace(chr(10), ' ')}\n")

    window = Gtk.Window(title=title)
    box = Gtk.Box(orientation=Gtk.Orientation.HORIZONTAL)
    entry = Gtk.Entry()
    entry.connect("preedit-changed", lambda _entry, text: write("preedit", text))
    entry.connect("changed", lambda field: write("text", field.get_text()))
    button = Gtk.Button(label="elsewhere")
    button.connect("focus-in-event", lambda _button, _event: write("focus", "elsewhere"))
    box.pack_start(entry, True, True, 0)
    box.pack_start(button, False, False, 0)
    window.add(box)
    # After the entry and its input method have had the key: only what neither took.
    window.connect_after("key-press-event", lambda _window, event: write("key", Gdk.keyval_name(event.keyval)))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    entry.grab_focus()
    Gtk.main()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
