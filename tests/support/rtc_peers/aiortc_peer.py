#!/usr/bin/python3
"""A WebRTC peer on aiortc for the engine's tests, driven by JSON lines.

stdin (commands):
  {"cmd": "offer", "audio": b, "video": b, "channel": label|null, "config": {...}}
  {"cmd": "accept", "sdp": offer, "audio": b, "video": b}   -> answers it
  {"cmd": "answer", "sdp": answer}                          the engine's answer
  {"cmd": "candidate", "candidate": text, "sdpMid": mid, "sdpMLineIndex": n}
  {"cmd": "send", "binary": b, "size": n, "count": k}       k messages of n bytes, numbered
  {"cmd": "echo"}                                           every message is sent back
  {"cmd": "count", "bytes": n}    messages are counted, not told, until n bytes -> "counted"
  {"cmd": "stream", "size": n, "bytes": t}  t bytes in messages of n, paced -> "streamed"
  {"cmd": "black", "on": b}                                 the video sends black frames
  {"cmd": "report"}      -> {"event": "report", ...}, with the latest picture's size and
                            mean colour ("rgb", 0 to 255 each)
  {"cmd": "quit"}
stdout (events): {"event": "description", "type", "sdp"}, {"event": "channel", "label"},
  {"event": "open"}, {"event": "track", "kind"}, {"event": "message", "binary", "size",
  "seq"}, {"event": "state", "state"}, {"event": "report", ...}, {"event": "counted", "bytes",
  "seconds"} (first message to last), {"event": "streamed", "bytes"}.

ICE gathers 127.0.0.1 only: aioice leaves loopback out, so its address lookup is replaced.
"""

import asyncio
import json
import sys
import time

import aioice.ice
import numpy

from aiortc import (RTCConfiguration, RTCIceServer, RTCPeerConnection,
                    RTCSessionDescription)
from aiortc.sdp import candidate_from_sdp
from line_commands import serve_commands
from paced_tracks import PacedPicture, Tone

aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"] if use_ipv4 else []

class Pattern(PacedPicture):
    """Moving grey bars, or black."""

    def __init__(self):
        super().__init__(self.bars)
        self.black = False

    def bars(self, count):
        img = numpy.zeros((240, 320, 3), numpy.uint8)
        if not self.black:
            img[:, :, :] = 200
            x = (count * 4) % 320
            img[:, x:x + 20, :] = 60
        return img


class Peer:
    def __init__(self):
        self.pc = None
        self.channel = None
        self.echo = False
        self.video = None
        self.received = {"video": 0, "audio": 0}
        self.luma = None
        self.size = None
        self.last = None
        self.messages = []
        self.counting = None

    def out(self, **event):
        sys.stdout.write(json.dumps(event) + "\n")
        sys.stdout.flush()

    def make(self, config):
        servers = [RTCIceServer(urls=s.get("urls") or s.get("url"), username=s.get("username"),
                                credential=s.get("credential"))
                   for s in config.get("iceServers", [])]
        self.pc = RTCPeerConnection(RTCConfiguration(iceServers=servers))

        @self.pc.on("connectionstatechange")
        def state():
            self.out(event="state", state=self.pc.connectionState)

        @self.pc.on("datachannel")
        def channel(ch):
            self.attach(ch)
            self.out(event="channel", label=ch.label)

        @self.pc.on("track")
        def track(t):
            self.out(event="track", kind=t.kind)
            asyncio.ensure_future(self.drain(t))

    def add_media(self, audio, video):
        if audio:
            self.pc.addTrack(Tone())
        if video:
            self.video = Pattern()
            self.pc.addTrack(self.video)

    def attach(self, ch):
        self.channel = ch

        @ch.on("open")
        def opened():
            self.out(event="open")

        @ch.on("message")
        def message(m):
            if self.counting is not None:
                return self.count(len(m))
            binary = isinstance(m, bytes)
            seq = int.from_bytes(m[:4], "big") if binary else m.split(":")[0]
            self.messages.append([binary, len(m)])
            self.out(event="message", binary=binary, size=len(m), seq=seq)
            if self.echo:
                ch.send(m)

        if ch.readyState == "open":
            self.out(event="open")

    def count(self, size):
        c = self.counting
        if not c["got"]:
            c["start"] = time.time()
        c["got"] += size
        if c["got"] >= c["want"]:
            self.out(event="counted", bytes=c["got"], seconds=time.time() - c["start"])
            self.counting = None

    async def stream(self, size, total):
        """Sends `total` bytes in messages of `size`, at most 1 MiB ahead of SCTP."""
        ch = self.channel
        body = bytes(size)
        low = asyncio.Event()
        ch.bufferedAmountLowThreshold = 256 * 1024
        ch.on("bufferedamountlow", low.set)
        sent = 0
        while sent < total:
            if ch.bufferedAmount > 1024 * 1024:
                low.clear()
                await low.wait()
                continue
            ch.send(body)
            sent += size
        self.out(event="streamed", bytes=sent)

    async def drain(self, track):
        while True:
            try:
                frame = await track.recv()
            except Exception:
                return
            self.received[track.kind] += 1
            if track.kind == "video":
                gray = frame.to_ndarray(format="gray")
                self.luma = float(gray.mean())
                self.size = [frame.width, frame.height]
                self.last = frame

    async def describe(self, offer):
        desc = await (self.pc.createOffer() if offer else self.pc.createAnswer())
        await self.pc.setLocalDescription(desc)
        self.out(event="description", type=self.pc.localDescription.type,
                 sdp=self.pc.localDescription.sdp)

    async def run(self, cmd):
        c = cmd["cmd"]
        if c == "offer":
            self.make(cmd.get("config", {}))
            self.add_media(cmd.get("audio"), cmd.get("video"))
            if cmd.get("channel"):
                self.attach(self.pc.createDataChannel(cmd["channel"]))
            await self.describe(True)
        elif c == "accept":
            self.make(cmd.get("config", {}))
            await self.pc.setRemoteDescription(RTCSessionDescription(cmd["sdp"], "offer"))
            self.add_media(cmd.get("audio"), cmd.get("video"))
            await self.describe(False)
        elif c == "answer":
            await self.pc.setRemoteDescription(RTCSessionDescription(cmd["sdp"], "answer"))
        elif c == "candidate":
            text = cmd["candidate"]
            if text.startswith("candidate:"):
                text = text[len("candidate:"):]
            if text:
                cand = candidate_from_sdp(text)
                cand.sdpMid = cmd.get("sdpMid")
                cand.sdpMLineIndex = cmd.get("sdpMLineIndex")
                await self.pc.addIceCandidate(cand)
        elif c == "send":
            for i in range(cmd.get("count", 1)):
                if cmd.get("binary"):
                    body = i.to_bytes(4, "big") + bytes((i + k) % 251 for k in range(cmd["size"] - 4))
                else:
                    body = "%d:" % i + "x" * max(0, cmd["size"] - len("%d:" % i))
                self.channel.send(body)
        elif c == "count":
            self.counting = {"want": cmd["bytes"], "got": 0, "start": None}
        elif c == "stream":
            asyncio.ensure_future(self.stream(cmd["size"], cmd["bytes"]))
        elif c == "echo":
            self.echo = True
        elif c == "black":
            self.video.black = cmd.get("on", True)
        elif c == "report":
            pair = None
            try:
                ice = self.pc.getTransceivers()[0].receiver.transport.transport if \
                    self.pc.getTransceivers() else self.pc.sctp.transport.transport
                pair = ice.iceGatherer._connection._nominated
            except Exception:
                pair = None
            kinds = []
            if pair:
                for p in pair.values():
                    kinds = [p.local_candidate.type, p.remote_candidate.type,
                             "%s:%d" % (p.remote_candidate.host, p.remote_candidate.port)]
            rgb = None
            if self.last is not None:
                rgb = self.last.to_ndarray(format="rgb24").reshape(-1, 3).mean(axis=0).tolist()
            self.out(event="report", video=self.received["video"], audio=self.received["audio"],
                     luma=self.luma, size=self.size, rgb=rgb, messages=self.messages, pair=kinds)
        elif c == "quit":
            if self.pc:
                await self.pc.close()
            return False
        return True


async def main():
    peer = Peer()
    await serve_commands(peer.run, lambda message: peer.out(event="error", message=message))
    if peer.pc:
        await peer.pc.close()


if __name__ == "__main__":
    asyncio.run(main())
