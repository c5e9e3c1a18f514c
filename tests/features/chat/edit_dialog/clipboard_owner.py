#!/usr/bin/python3
"""Owns the X CLIPBOARD with several targets at once, as a browser or file manager does.

    clipboard_owner.py text/html='<b>x</b>' text/plain=x

Each argument is TARGET=VALUE; a value starting with "@" is read from that file (bytes).
Prints "ready" once it owns the clipboard and serves requests until it is killed or loses
the clipboard to another owner.
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main():
    offers = []
    for arg in sys.argv[1:]:
        target, _, value = arg.partition("=")
        if value.startswith("@"):
            with open(value[1:], "rb") as f:
                data = f.read()
        else:
            data = value.encode("utf-8")
        offers.append((target, data))

    owner = Gtk.Invisible()
    clipboard = Gdk.atom_intern("CLIPBOARD", False)
    for info, (target, _) in enumerate(offers):
        Gtk.selection_add_target(owner, clipboard, Gdk.atom_intern(target, False), info)

    def on_get(_widget, selection, info, _time):
        target, data = offers[info]
        selection.set(Gdk.atom_intern(target, False), 8, data)

    owner.connect("selection-get", on_get)
    owner.connect("selection-clear-event", lambda *_: Gtk.main_quit())
    if not Gtk.selection_owner_set(owner, clipboard, Gdk.CURRENT_TIME):
        sys.exit("could not own the clipboard")
    print("ready", flush=True)
    Gtk.main()


if __name__ == "__main__":
    main()
