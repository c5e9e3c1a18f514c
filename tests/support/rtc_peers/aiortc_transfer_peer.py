#!/usr/bin/python3
"""A foreign device for the direct-transfer tests: aiortc, signed in on the stand-in's
WebSocket like any client, signalling through v1/file/* and speaking the transfer frames on
the "fileTransfer" channel. It answers every data-session offer and accepts every file it is
offered; driven by JSON lines.

  aiortc_transfer_peer.py --api http://127.0.0.1:P/ --ws ws://127.0.0.1:P/ws --user U
                          --device D --proto DIR --downloads DIR
DIR of --proto holds the classes protoc --python_out made from lib/core/proto.

stdin (commands):
  {"cmd": "connect", "userId": u, "deviceId": d}     offers a data session (v1/file/offer)
  {"cmd": "offerFile", "userId": u, "deviceId": d, "path": p}   offers a file (v1/file/send)
  {"cmd": "closeChannel"}   closes the open channels, the connections stay -> "closed"
  {"cmd": "quit"}
stdout (events): {"event": "ready"}, {"event": "state", "sessionId", "state"},
  {"event": "open", "sessionId"}, {"event": "asked", "items"} (an accepted send),
  {"event": "received", "uuid", "path", "size", "sha256", "messages", "largest", "last",
  "eof"} (binary messages counted between START and EOF), {"event": "sent", "uuid",
  "messages"}, {"event": "cancel", "frame"}, {"event": "error", "message"}.
"""

import argparse
import asyncio
import hashlib
import json
import os
import sys
import urllib.request
import uuid

import aioice.ice
import websockets

from aiortc import RTCConfiguration, RTCPeerConnection, RTCSessionDescription
from aiortc.sdp import candidate_from_sdp
from line_commands import serve_commands

aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"] if use_ipv4 else []

LABEL = "fileTransfer"
CHUNK = 20480
AHEAD = 1024 * 1024  # bytes let wait in SCTP before the sender pauses


def out(**event):
    sys.stdout.write(json.dumps(event) + "\n")
    sys.stdout.flush()


def safe_parts(parts):
    return [p for p in parts if isinstance(p, str) and p not in ("", ".", "..") and "/" not in p]


class Session:
    def __init__(self, session_id, peer, device):
        self.id = session_id
        self.peer = peer
        self.device = device
        self.pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))
        self.channel = None
        self.candidates = []  # arrived before the remote description
        self.described = False


class Device:
    def __init__(self, args, realtime):
        self.args = args
        self.pb = realtime
        self.sessions = {}
        self.early = {}      # session id -> candidate frames that came before its offer
        self.offered = {}    # uuid -> (description, path)
        self.accepted = set()
        self.ready = None    # set when the receiver answers START
        self.receiving = None
        self.socket = None

    # --- signalling -----------------------------------------------------------------
    def post_now(self, path, body):
        request = urllib.request.Request(
            self.args.api + path, data=json.dumps(body).encode(), method="POST",
            headers={"token": "t-" + self.args.device, "Device-Id": self.args.device,
                     "Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.read().decode()

    async def post(self, path, body):
        return await asyncio.get_running_loop().run_in_executor(None, self.post_now, path, body)

    def watch(self, session):
        pc = session.pc

        @pc.on("connectionstatechange")
        def state():
            out(event="state", sessionId=session.id, state=pc.connectionState)

        @pc.on("datachannel")
        def channel(ch):
            self.attach(session, ch)

    def attach(self, session, ch):
        session.channel = ch

        @ch.on("open")
        def opened():
            out(event="open", sessionId=session.id)

        @ch.on("message")
        def message(m):
            try:
                self.on_frame(session, m)
            except Exception as e:
                out(event="error", message="%s: %s" % (type(e).__name__, e))

        if ch.readyState == "open":
            out(event="open", sessionId=session.id)

    async def described(self, session, sdp, kind):
        await session.pc.setRemoteDescription(RTCSessionDescription(sdp, kind))
        session.described = True
        for c in session.candidates:
            await session.pc.addIceCandidate(c)
        session.candidates = []

    async def describe(self, session, path, device, user):
        """Makes the local offer or answer (with its candidates) and posts it to `path`."""
        pc = session.pc
        offering = pc.remoteDescription is None
        await pc.setLocalDescription(await (pc.createOffer() if offering else pc.createAnswer()))
        local = pc.localDescription
        await self.post(path, {
            "deviceId": device,
            "description": json.dumps({"sdp": local.sdp, "type": local.type}),
            "userId": user, "sessionId": session.id})

    async def on_signal(self, signal):
        typ = signal.typ
        if typ == "offer":
            offer = json.loads(signal.data)
            session = Session(signal.sessionId, signal.userId, signal.sendDid)
            self.sessions[session.id] = session
            self.watch(session)
            for frame in self.early.pop(session.id, []):
                self.take_candidate(session, frame)
            await self.described(session, offer["sdp"], "offer")
            await self.describe(session, "v1/file/answer", signal.sendDid, signal.userId)
        elif typ == "answer":
            session = self.sessions.get(signal.sessionId)
            if session and session.peer == signal.chatId:
                session.device = signal.sendDid
                answer = json.loads(signal.data)
                await self.described(session, answer["sdp"], "answer")
        elif typ == "candidate":
            frame = json.loads(signal.data)
            session = self.sessions.get(frame.get("session_id"))
            if not session:
                self.early.setdefault(frame.get("session_id"), []).append(frame)
                return
            candidate = self.take_candidate(session, frame)
            if candidate and session.described:
                session.candidates.remove(candidate)
                await session.pc.addIceCandidate(candidate)
        elif typ == "send":
            items = json.loads(signal.data)
            items = items if isinstance(items, list) else [items]
            for item in items:
                self.accepted.add(item["uuid"])
            out(event="asked", items=items)
            await self.post("v1/file/reply", {
                "deviceId": signal.sendDid, "isAccept": "1", "userId": signal.userId,
                "fileData": signal.data})
        elif typ == "reply":
            if signal.data == "0":
                return
            items = json.loads(signal.data)
            for item in items if isinstance(items, list) else [items]:
                offered = self.offered.pop(item.get("uuid"), None)
                if offered:
                    asyncio.ensure_future(self.send_file(signal.chatId, signal.sendDid, *offered))
        elif typ == "disconnect":
            session = self.sessions.pop(signal.sessionId, None)
            if session:
                await session.pc.close()

    def take_candidate(self, session, frame):
        """Queues a pushed candidate of the session's peer; None for anything else."""
        c = frame.get("candidate") or {}
        text = c.get("candidate", "")
        if text.startswith("candidate:"):
            text = text[len("candidate:"):]
        if frame.get("from") != session.peer or not text:
            return None
        candidate = candidate_from_sdp(text)
        candidate.sdpMid = c.get("sdpMid")
        candidate.sdpMLineIndex = c.get("sdpMLineIndex")
        session.candidates.append(candidate)
        return candidate

    async def read_socket(self):
        async for message in self.socket:
            if not isinstance(message, bytes):
                continue
            frame = self.pb.WSMessage()
            frame.ParseFromString(message)
            if frame.header.cmd != "file_send_message":
                continue
            signal = self.pb.FileSend()
            frame.data.Unpack(signal)
            try:
                await self.on_signal(signal)
            except Exception as e:
                out(event="error", message="%s %s: %s" % (signal.typ, type(e).__name__, e))

    # --- the transfer frames ----------------------------------------------------------
    def on_frame(self, session, m):
        if isinstance(m, bytes):
            r = self.receiving
            if r and r["session"] is session:
                r["file"].write(m)
                r["hash"].update(m)
                r["messages"] += 1
                r["size"] += len(m)
                r["largest"] = max(r["largest"], len(m))
                r["last"] = len(m)
            return
        frame = json.loads(m)
        kind = frame.get("type")
        if kind == "START":
            parts = safe_parts(frame.get("fileName") or [])
            if frame.get("uuid") not in self.accepted or not parts:
                return
            path = os.path.join(self.args.downloads, *parts)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            self.receiving = {"session": session, "uuid": frame["uuid"], "path": path,
                              "file": open(path, "wb"), "hash": hashlib.sha256(),
                              "messages": 0, "size": 0, "largest": 0, "last": 0}
            session.channel.send(json.dumps({"type": "READY"}))
        elif kind == "READY":
            if self.ready:
                self.ready.set()
        elif kind == "EOF":
            r = self.receiving
            if not r or r["session"] is not session:
                return
            self.receiving = None
            r["file"].close()
            out(event="received", uuid=r["uuid"], path=r["path"], size=r["size"],
                sha256=r["hash"].hexdigest(), messages=r["messages"], largest=r["largest"],
                last=r["last"], eof=frame)
        elif kind == "CANCEL":
            out(event="cancel", frame=frame)

    def channel_to(self, user, device):
        for s in self.sessions.values():
            if s.peer == user and s.device == device and s.channel and s.channel.readyState == "open":
                return s.channel
        return None

    async def send_file(self, user, device, description, path):
        ch = self.channel_to(user, device)
        if not ch:
            out(event="error", message="no open channel to %s/%s" % (user, device))
            return
        self.ready = asyncio.Event()
        ch.send(json.dumps({"type": "START", "uuid": description["uuid"],
                            "fileName": [description["name"]]}))
        await self.ready.wait()
        low = asyncio.Event()
        ch.bufferedAmountLowThreshold = AHEAD // 4
        ch.on("bufferedamountlow", low.set)
        messages = 0
        with open(path, "rb") as f:
            while True:
                chunk = f.read(CHUNK)
                if not chunk:
                    break
                while ch.bufferedAmount > AHEAD and ch.readyState == "open":
                    low.clear()
                    try:  # a closed channel never drains
                        await asyncio.wait_for(low.wait(), 1)
                    except asyncio.TimeoutError:
                        pass
                if ch.readyState != "open":
                    out(event="stopped", uuid=description["uuid"], messages=messages)
                    return
                ch.send(chunk)
                messages += 1
        ch.send(json.dumps({"type": "EOF", "count": 1, "current": 1, "isDirectory": 0}))
        out(event="sent", uuid=description["uuid"], messages=messages)

    # --- commands -----------------------------------------------------------------------
    async def run(self, cmd):
        c = cmd.get("cmd")
        if c == "connect":
            session = Session(uuid.uuid4().hex, cmd["userId"], cmd.get("deviceId", ""))
            self.sessions[session.id] = session
            self.watch(session)
            self.attach(session, session.pc.createDataChannel(LABEL))
            await self.describe(session, "v1/file/offer", session.device, session.peer)
        elif c == "offerFile":
            path = cmd["path"]
            description = {"path": path, "size": os.path.getsize(path),
                           "name": os.path.basename(path), "isDirectory": 0, "count": 1,
                           "current": 1, "uuid": uuid.uuid4().hex}
            self.offered[description["uuid"]] = (description, path)
            await self.post("v1/file/send", {"userId": cmd["userId"],
                                             "deviceId": cmd.get("deviceId", ""),
                                             "fileData": json.dumps(description)})
        elif c == "closeChannel":
            for session in self.sessions.values():
                if session.channel and session.channel.readyState == "open":
                    session.channel.close()
                    out(event="closed", sessionId=session.id)
        elif c == "quit":
            return False
        return True


async def main():
    parser = argparse.ArgumentParser()
    for name in ("--api", "--ws", "--user", "--device", "--proto", "--downloads"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    sys.path.insert(0, args.proto)
    from core.proto import realtime_pb2

    device = Device(args, realtime_pb2)
    device.socket = await websockets.connect(args.ws, max_size=None)
    await device.socket.send(json.dumps({
        "seq": uuid.uuid4().hex, "cmd": "login",
        "data": {"userId": args.user, "token": "t-" + args.device, "platform": "linux",
                 "deviceId": args.device}}))
    reading = asyncio.ensure_future(device.read_socket())
    out(event="ready")
    await serve_commands(device.run, lambda message: out(event="error", message=message))
    reading.cancel()
    for session in device.sessions.values():
        await session.pc.close()
    await device.socket.close()


if __name__ == "__main__":
    asyncio.run(main())
