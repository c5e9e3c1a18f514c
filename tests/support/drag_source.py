#!/usr/bin/python3
"""A drag source in another X client, as a file manager is one.

    drag_source.py X Y URI...

Shows a small window near X,Y whose button, dragged with the first button, offers the
URIs as text/uri-list. Prints "ready CX CY" (the button's centre on the screen) once the
window is shown, and "dropped" when a drag has ended. Runs until it is killed.
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    x, y = int(sys.argv[1]), int(sys.argv[2])
    uris = sys.argv[3:]
    window = Gtk.Window(title="drag source")
    window.set_default_size(180, 120)
    window.move(x, y)
    button = Gtk.Button(label="drag")
    window.add(button)
    button.drag_source_set(Gdk.ModifierType.BUTTON1_MASK,
                           [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)
    button.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_uris(uris))
    button.connect("drag-end", lambda *_: print("dropped", flush=True))

    def report():
        ox, oy = button.get_window().get_origin()[1:]
        alloc = button.get_allocation()
        print("ready %d %d" % (ox + alloc.x + alloc.width // 2, oy + alloc.y + alloc.height // 2),
              flush=True)
        return False

    # Placed by the window manager first.
    window.connect("map-event", lambda *_: GLib.timeout_add(400, report))
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
