#!/usr/bin/python3
# Walks the whole accessibility tree of one running application over AT-SPI, as a screen
# reader would, and writes one JSON line per accessible it read (role, name, description,
# text) and a last line {"done": count}. Every string the application hands over crosses
# D-Bus on the way, so a byte sequence that is not valid UTF-8 stops the application there.
#
#   walk_accessibles.py PID OUTPUT_FILE [SECONDS_TO_FIND_IT]
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# A runaway tree (a list that keeps making children) must not hold the test up.
MAX_NODES = 20000
MAX_DEPTH = 80


def find_application(pid, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except GLib.Error:
                continue
        time.sleep(0.2)
    return None


def text_of(node):
    if "Text" not in node.get_interfaces():
        return None
    count = Atspi.Text.get_character_count(node)
    return Atspi.Text.get_text(node, 0, count)


def walk(app, out):
    count = 0
    stack = [(app, 0)]
    while stack and count < MAX_NODES:
        node, depth = stack.pop()
        try:
            record = {
                "role": node.get_role_name(),
                "name": node.get_name(),
                "description": node.get_description(),
                "text": text_of(node),
                "depth": depth,
            }
            children = node.get_child_count() if depth < MAX_DEPTH else 0
            found = [node.get_child_at_index(i) for i in reversed(range(children))]
        except GLib.Error as e:
            # The widget went away while the walk was on its way (a row recycled, a toast
            # gone): skip it, as a screen reader would.
            if "does not exist" not in str(e):
                raise
            continue
        out.write(json.dumps(record, ensure_ascii=False) + "\n")
        count += 1
        for child in found:
            if child is not None:
                stack.append((child, depth + 1))
    return count


def main():
    pid = int(sys.argv[1])
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0
    # Read everything from the application, not from a cache filled before it changed.
    Atspi.set_timeout(20000, 60000)
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        app = find_application(pid, seconds)
        if app is None:
            out.write(json.dumps({"error": "no accessible application with pid %d" % pid}) + "\n")
            return 2
        try:
            count = walk(app, out)
        except GLib.Error as e:
            out.write(json.dumps({"error": str(e)}, ensure_ascii=False) + "\n")
            return 3
        out.write(json.dumps({"done": count}) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
