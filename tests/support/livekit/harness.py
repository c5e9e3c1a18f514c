"""Runs LiveKit peers for tests: a fake SFU of its own on a free port, tokens from
livekit-server-sdk, and headless chromium clients on livekit-client (page.js), each on
127.0.0.1 only. Reports of the pages arrive over HTTP and are waited for by name."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.parse
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.dirname(HERE)
PEERS = os.path.join(os.environ.get("LARKBAY_NPM_PREFIX")
                     or os.path.expanduser("~/.cache/larkbay-npm"), "livekit")
SDK = os.path.join(PEERS, "node_modules", "livekit-client", "dist", "livekit-client.umd.js")
API_KEY = os.environ.get("LARKBAY_STANDIN_LIVEKIT_API_KEY") or "larkbay-standin"
API_SECRET = (os.environ.get("LARKBAY_STANDIN_LIVEKIT_API_SECRET")
              or "standin-secret-for-loopback-tests-only-0123")
TOKEN = re.compile(r"eyJ[\w-]*\.[\w-]+\.[\w-]+")

# Fake devices; loopback ICE candidates with their real addresses (no mDNS names); no name
# resolves but 127.0.0.1, so nothing leaves the machine.
CHROMIUM_FLAGS = [
    "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
    "--no-default-browser-check", "--disable-background-networking", "--disable-sync",
    "--disable-component-update", "--disable-extensions", "--mute-audio",
    "--use-fake-device-for-media-stream", "--use-fake-ui-for-media-stream",
    "--autoplay-policy=no-user-gesture-required",
    "--allow-loopback-in-peer-connection",
    "--disable-features=WebRtcHideLocalIpsWithMdns",
    "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
    "--enable-logging=stderr",  # with the page's console, shown when a test fails
]


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def redacted(text):
    return TOKEN.sub("<token>", text)


def mint(identity, room, name="", attributes=None, secret=API_SECRET, ttl=600):
    spec = json.dumps({"identity": identity, "name": name, "room": room,
                       "attributes": attributes or {}, "ttl": ttl})
    return subprocess.run(["node", os.path.join(HERE, "tokens.mjs"), "mint", API_KEY, secret, spec],
                          check=True, capture_output=True, text=True).stdout


class FakeSfuProcess:
    def __init__(self, proto_dir, log_path, room=None, virtual=()):
        args = ["/usr/bin/python3", "-X", "faulthandler", os.path.join(SUPPORT, "fake_sfu"), "--proto-dir", proto_dir]
        if room:
            args += ["--room", room] + [a for v in virtual for a in ("--virtual", v)]
        self.log_path = log_path
        self._log = open(log_path, "w")
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=self._log, text=True)
        self.url = self.process.stdout.readline().strip()
        if not self.url.startswith("ws://"):
            self.stop()
            raise RuntimeError("the fake SFU did not start:\n" + self.log())
        self.http = self.url.replace("ws://", "http://")

    def control(self, **params):
        query = urllib.parse.urlencode(params)
        with urllib.request.urlopen(f"{self.http}/control?{query}", timeout=10) as answer:
            return json.load(answer)

    def log(self):
        if not self._log.closed:
            self._log.flush()
        with open(self.log_path) as f:
            return f.read()

    def stop(self):
        stop(self.process)
        self.process.stdout.close()
        self._log.close()


class Pages:
    """The harness's page server: the page, the SDK, each client's /config, its /report and
    the /ready steps the clients wait on."""

    def __init__(self):
        self.configs = {}
        self.reports = {}
        self.steps = set()
        self.cond = threading.Condition()
        pages = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass  # request lines carry no secrets, but keep test output to the findings

            def _send(self, body, kind="application/json", status=200):
                data = body if isinstance(body, bytes) else body.encode()
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                q = dict(urllib.parse.parse_qsl(url.query))
                files = {"/page.html": (os.path.join(HERE, "page.html"), "text/html"),
                         "/page.js": (os.path.join(HERE, "page.js"), "text/javascript"),
                         "/sdk/livekit-client.umd.js": (SDK, "text/javascript")}
                if url.path in files:
                    path, kind = files[url.path]
                    with open(path, "rb") as f:
                        return self._send(f.read(), kind)
                if url.path == "/config":
                    return self._send(json.dumps(pages.configs[q["id"]]))
                if url.path == "/ready":
                    with pages.cond:
                        return self._send(json.dumps({"ready": q.get("step") in pages.steps}))
                self._send("", status=404)

            def do_POST(self):
                url = urllib.parse.urlsplit(self.path)
                q = dict(urllib.parse.parse_qsl(url.query))
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                with pages.cond:
                    if url.path == "/report":
                        pages.reports.setdefault(q["id"], []).append(json.loads(body))
                    elif url.path == "/ready":
                        pages.steps.add(q.get("step"))
                    pages.cond.notify_all()
                self._send("{}")

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def wait(self, client, name, timeout=30):
        """The data of `client`'s report `name`; an error report or the timeout fails."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for r in self.reports.get(client, []):
                    if r["name"] == name:
                        return r["data"]
                    if r["name"] == "error":
                        raise AssertionError(f"{client}: {r['data'].get('message')}")
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = [r["name"] for r in self.reports.get(client, [])]
                    raise AssertionError(f"{client}: no '{name}' report in {timeout} s (got {seen})")
                self.cond.wait(left)

    def mark(self, step):
        with self.cond:
            self.steps.add(step)

    def all(self, client, name):
        with self.cond:
            return [r["data"] for r in self.reports.get(client, []) if r["name"] == name]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class Chromium:
    def __init__(self, url, log_path):
        self.profile = tempfile.mkdtemp(prefix="livekit-chromium-")
        self._log = open(log_path, "w")
        self.log_path = log_path
        self.process = subprocess.Popen(
            ["chromium", *CHROMIUM_FLAGS, f"--user-data-dir={self.profile}", url],
            stdout=self._log, stderr=subprocess.STDOUT)

    def log(self):
        if not self._log.closed:
            self._log.flush()
        with open(self.log_path, errors="replace") as f:
            return redacted(f.read())

    def stop(self):
        stop(self.process)
        self._log.close()
        shutil.rmtree(self.profile, ignore_errors=True)
