#!/usr/bin/python3
"""A LiveKit participant in headless chromium on the published SDK, for our client's tests.

JSON lines: the first command on stdin is {"cmd": "start", "url", "token", "room",
"identity", "peer"} with an optional "role" of page.js (default "app") and its "title"
(the SFU is the test's own); every report of the page comes out on stdout as
{"event": name, ...data}; {"cmd": "ready", "step"} marks a step the page waits on; "quit"
or the end of stdin stops chromium. Token-shaped texts never reach stdout or the log."""
import json
import os
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def forward(pages, stop):
    sent = 0
    with pages.cond:
        while not stop.is_set():
            reports = pages.reports.get("app", [])
            while sent < len(reports):
                r = reports[sent]
                sent += 1
                line = json.dumps({"event": r["name"], **(r.get("data") or {})})
                sys.stdout.write(harness.redacted(line) + "\n")
                sys.stdout.flush()
            pages.cond.wait(0.5)


def main():
    start = json.loads(sys.stdin.readline() or "{}")
    folder = tempfile.TemporaryDirectory(prefix="livekit-app-peer-")
    pages = harness.Pages()
    pages.configs["app"] = {"role": start.get("role", "app"), "title": start.get("title", ""),
                            "url": start["url"], "token": start["token"],
                            "control": start["url"].replace("ws://", "http://"),
                            "room": start["room"], "identity": start["identity"],
                            "peer": start["peer"], "virtual": ""}
    browser = harness.Chromium(f"{pages.base}/page.html?id=app",
                               os.path.join(folder.name, "chromium.log"))
    stop = threading.Event()
    thread = threading.Thread(target=forward, args=(pages, stop), daemon=True)
    thread.start()
    try:
        for line in sys.stdin:
            command = json.loads(line.strip() or "{}")
            if command.get("cmd") == "quit":
                break
            if command.get("cmd") == "ready":
                pages.mark(command["step"])
    finally:
        stop.set()
        with pages.cond:
            pages.cond.notify_all()
        thread.join(5)
        browser.stop()
        if os.environ.get("LARKBAY_SHOW_CHROMIUM_LOG"):
            sys.stderr.write(browser.log()[-8000:])
        pages.stop()
        folder.cleanup()


if __name__ == "__main__":
    main()
