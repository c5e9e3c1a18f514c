#!/usr/bin/python3
"""A stand-in desktop portal for screen casts, over a PipeWire daemon of its own.

Runs pipewire and wireplumber with XDG_RUNTIME_DIR in --runtime, a video node of a plain
colour (videotestsrc into pipewiresink) and org.freedesktop.portal.Desktop with the
ScreenCast interface on the session bus of DBUS_SESSION_BUS_ADDRESS. Every method answers as
the portal does: a request object whose Response signal carries the result; Start gives the
node; OpenPipeWireRemote a connection to the daemon. JSON lines on stdout: "ready" {node},
"call" {method, options}, "closed" {session}, "error" {message}; on stdin: "respond" {code}
for the next Start's response code (-1: none, the dialog stays open), "quit".
"""
import argparse
import json
import os
import socket
import subprocess
import sys
import time

import gi

gi.require_version("Gst", "1.0")
from gi.repository import Gio, GLib, Gst  # noqa: E402

PORTAL = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
NODE_NAME = "larkbay-test-cast"

XML = """
<node>
  <interface name="org.freedesktop.portal.ScreenCast">
    <method name="CreateSession">
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="SelectSources">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" direction="in"/><arg type="s" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="OpenPipeWireRemote">
      <arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="h" direction="out"/>
    </method>
    <property name="AvailableSourceTypes" type="u" access="read"/>
    <property name="AvailableCursorModes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
</node>
"""


def emit(event, **fields):
    fields["event"] = event
    sys.stdout.write(json.dumps(fields) + "\n")
    sys.stdout.flush()


class Portal:
    def __init__(self, runtime, width, height):
        self.runtime = runtime
        self.width = width
        self.height = height
        self.children = []
        self.node = 0
        self.start_code = 0
        self.sessions = {}
        self.loop = GLib.MainLoop()
        self.info = Gio.DBusNodeInfo.new_for_xml(XML)

    def start_pipewire(self):
        for sub in ("config", "state", "data"):
            os.makedirs(os.path.join(self.runtime, sub), exist_ok=True)
        env = dict(os.environ)
        env.update(XDG_RUNTIME_DIR=self.runtime, PIPEWIRE_RUNTIME_DIR=self.runtime,
                   XDG_CONFIG_HOME=os.path.join(self.runtime, "config"),
                   XDG_STATE_HOME=os.path.join(self.runtime, "state"),
                   XDG_DATA_HOME=os.path.join(self.runtime, "data"))
        os.environ.update(XDG_RUNTIME_DIR=self.runtime, PIPEWIRE_RUNTIME_DIR=self.runtime)
        self.env = env
        log = open(os.path.join(self.runtime, "pipewire.log"), "w")
        self.children.append(subprocess.Popen(["pipewire"], env=env, stdout=log, stderr=log))
        socket_path = os.path.join(self.runtime, "pipewire-0")
        if not self.wait(lambda: os.path.exists(socket_path)):
            raise RuntimeError("pipewire did not start")
        # The session manager links a stream to the node it asks for.
        log = open(os.path.join(self.runtime, "wireplumber.log"), "w")
        self.children.append(subprocess.Popen(["wireplumber"], env=env, stdout=log, stderr=log))
        Gst.init(None)
        self.producer = Gst.parse_launch(
            "videotestsrc is-live=true pattern=solid-color foreground-color=0xff00ff00 ! "
            f"video/x-raw,format=RGBx,width={self.width},height={self.height},framerate=30/1 ! "
            "pipewiresink mode=provide "
            f"stream-properties=props,media.class=Video/Source,node.name={NODE_NAME}")
        self.producer.set_state(Gst.State.PLAYING)
        if not self.wait(self.find_node):
            raise RuntimeError("the video node did not appear")

    def wait(self, ready, seconds=15):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if ready():
                return True
            time.sleep(0.1)
        return False

    def find_node(self):
        dump = subprocess.run(["pw-dump"], env=self.env, capture_output=True, text=True,
                              timeout=5)
        try:
            objects = json.loads(dump.stdout or "[]")
        except ValueError:
            return False
        for o in objects:
            props = (o.get("info") or {}).get("props") or {}
            if o.get("type", "").endswith(":Node") and props.get("node.name") == NODE_NAME:
                self.node = o["id"]
                return True
        return False

    def own_name(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.bus.register_object(PATH, self.info.interfaces[0], self.on_call, self.on_property,
                                 None)
        Gio.bus_own_name_on_connection(self.bus, PORTAL, Gio.BusNameOwnerFlags.NONE,
                                       lambda *a: emit("ready", node=self.node),
                                       lambda *a: emit("error", message="name lost"))

    def on_property(self, connection, sender, path, interface, name):
        return GLib.Variant("u", {"AvailableSourceTypes": 3, "AvailableCursorModes": 3,
                                  "version": 4}[name])

    def respond(self, sender, token, code, results):
        path = f"{PATH}/request/{sender[1:].replace('.', '_')}/{token}"

        def send():
            self.bus.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                                 GLib.Variant("(ua{sv})", (code, results)))
            return False

        # After the method's own reply, as the portal does.
        GLib.idle_add(send)
        return path

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        args = params.unpack()
        options = args[-1]
        emit("call", method=method, options={k: v for k, v in options.items()
                                             if isinstance(v, (int, str, bool))})
        token = options.get("handle_token", "t")
        if method == "CreateSession":
            session = (f"{PATH}/session/{sender[1:].replace('.', '_')}/"
                       f"{options.get('session_handle_token', 's')}")
            self.sessions[session] = self.bus.register_object(
                session, self.info.interfaces[1],
                lambda c, s, p, i, m, a, inv: self.close(p, inv), None, None)
            answer = {"session_handle": GLib.Variant("s", session)}
            invocation.return_value(GLib.Variant("(o)", (self.respond(sender, token, 0,
                                                                      answer),)))
        elif method == "SelectSources":
            invocation.return_value(GLib.Variant("(o)", (self.respond(sender, token, 0, {}),)))
        elif method == "Start":
            code, self.start_code = self.start_code, 0
            streams = GLib.Variant("a(ua{sv})", [(self.node, {
                "size": GLib.Variant("(ii)", (self.width, self.height)),
                "source_type": GLib.Variant("u", 1)})])
            answer = {"streams": streams} if code == 0 else {}
            if code < 0:  # the dialog stays open: no response
                path = f"{PATH}/request/{sender[1:].replace('.', '_')}/{token}"
                invocation.return_value(GLib.Variant("(o)", (path,)))
                return
            invocation.return_value(GLib.Variant("(o)", (self.respond(sender, token, code,
                                                                      answer),)))
        elif method == "OpenPipeWireRemote":
            conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            conn.connect(os.path.join(self.runtime, "pipewire-0"))
            fds = Gio.UnixFDList.new()
            fds.append(conn.fileno())
            conn.close()
            invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (0,)), fds)

    def close(self, session, invocation):
        emit("closed", session=session)
        registration = self.sessions.pop(session, None)
        if registration:
            self.bus.unregister_object(registration)
        invocation.return_value(None)

    def on_stdin(self, channel, condition):
        line = sys.stdin.readline()
        if not line:
            self.loop.quit()
            return False
        command = json.loads(line)
        if command.get("cmd") == "quit":
            self.loop.quit()
            return False
        if command.get("cmd") == "respond":
            self.start_code = int(command.get("code", 0))
        return True

    def run(self):
        try:
            self.start_pipewire()
            self.own_name()
        except Exception as e:  # reported to the test, which fails with it
            emit("error", message=str(e))
        GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()),
                          GLib.IO_IN | GLib.IO_HUP, self.on_stdin)
        self.loop.run()
        if getattr(self, "producer", None):
            self.producer.set_state(Gst.State.NULL)
        for child in reversed(self.children):
            child.terminate()
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                child.kill()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--runtime", required=True)
    parser.add_argument("--width", type=int, default=320)
    parser.add_argument("--height", type=int, default=240)
    a = parser.parse_args()
    Portal(a.runtime, a.width, a.height).run()
