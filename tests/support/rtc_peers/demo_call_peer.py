#!/usr/bin/python3
"""The demo friend's side of a one-to-one call, on aiortc, driven by JSON lines.

It sends a moving colour picture (a ball crossing drifting colour bands) and a tone.

stdin (commands):
  {"cmd": "offer", "audio": b, "video": b}           -> makes an offer (a call-back)
  {"cmd": "accept", "sdp": offer, "audio": b, "video": b}   -> answers a call
  {"cmd": "answer", "sdp": answer}                   the client's answer to our offer
  {"cmd": "candidate", "candidate": text, "sdpMid": mid, "sdpMLineIndex": n}
  {"cmd": "report"}                                  -> {"event": "report", "video", "audio"}
  {"cmd": "quit"}
stdout (events): {"event": "description", "type", "sdp"}, then one {"event": "candidate",
  "candidate", "sdpMid", "sdpMLineIndex"} for each local candidate (aiortc gathers before it
  describes, so they are in the description too), {"event": "state", "state"},
  {"event": "report", ...}, {"event": "error", "message"}.

ICE gathers on 127.0.0.1 as well as the host's own addresses: tests limit the client to
loopback, which aioice leaves out.
"""

import asyncio
import json
import sys

import aioice.ice
import numpy

from aiortc import RTCPeerConnection, RTCSessionDescription
from aiortc.sdp import candidate_from_sdp
from line_commands import serve_commands
from paced_tracks import FPS, PacedPicture, Tone

_host_addresses = aioice.ice.get_host_addresses
aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: (
    (["127.0.0.1"] if use_ipv4 else []) + _host_addresses(use_ipv4, use_ipv6))

WIDTH, HEIGHT = 320, 240
BALL = 28


class Picture(PacedPicture):
    """A white ball crossing drifting colour bands."""

    def __init__(self):
        super().__init__(self.scene)
        x = numpy.arange(WIDTH)
        self.hues = numpy.stack([128 + 100 * numpy.sin(x / 40.0 + phase)
                                 for phase in (0, 2.1, 4.2)], axis=-1)
        self.yy, self.xx = numpy.mgrid[0:HEIGHT, 0:WIDTH]

    def scene(self, count):
        shift = (count * 3) % WIDTH
        row = numpy.roll(self.hues, shift, axis=0).astype(numpy.uint8)
        img = numpy.broadcast_to(row, (HEIGHT, WIDTH, 3)).copy()
        t = count / FPS
        cx = int((WIDTH - BALL) * (0.5 + 0.5 * numpy.sin(t * 1.3))) + BALL // 2
        cy = int((HEIGHT - BALL) * (0.5 + 0.5 * numpy.sin(t * 2.1))) + BALL // 2
        img[(self.xx - cx) ** 2 + (self.yy - cy) ** 2 < (BALL // 2) ** 2] = (250, 250, 250)
        return img


class Peer:
    def __init__(self):
        self.pc = None
        self.received = {"video": 0, "audio": 0}

    def out(self, **event):
        try:
            sys.stdout.write(json.dumps(event) + "\n")
            sys.stdout.flush()
        except BrokenPipeError:  # the stand-in has gone
            pass

    def make(self):
        self.pc = RTCPeerConnection()

        @self.pc.on("connectionstatechange")
        def state():
            self.out(event="state", state=self.pc.connectionState)

        @self.pc.on("track")
        def track(t):
            asyncio.ensure_future(self.drain(t))

    def add_media(self, audio, video):
        if audio:
            self.pc.addTrack(Tone(amplitude=6000, beeps=True))
        if video:
            self.pc.addTrack(Picture())

    async def drain(self, track):
        while True:
            try:
                await track.recv()
            except Exception:
                return
            self.received[track.kind] += 1

    async def describe(self, offer):
        desc = await (self.pc.createOffer() if offer else self.pc.createAnswer())
        await self.pc.setLocalDescription(desc)
        local = self.pc.localDescription
        self.out(event="description", type=local.type, sdp=local.sdp)
        index, mid = -1, None
        for line in local.sdp.splitlines():
            if line.startswith("m="):
                index, mid = index + 1, None
            elif line.startswith("a=mid:"):
                mid = line[len("a=mid:"):]
            elif line.startswith("a=candidate:"):
                self.out(event="candidate", candidate=line[len("a="):], sdpMid=mid,
                         sdpMLineIndex=index)

    async def run(self, cmd):
        c = cmd["cmd"]
        if c == "offer":
            self.make()
            self.add_media(cmd.get("audio", True), cmd.get("video", True))
            await self.describe(True)
        elif c == "accept":
            self.make()
            await self.pc.setRemoteDescription(RTCSessionDescription(cmd["sdp"], "offer"))
            # The tracks go into the transceivers the offer made.
            self.add_media(cmd.get("audio", True), cmd.get("video", True))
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
        elif c == "report":
            self.out(event="report", video=self.received["video"], audio=self.received["audio"])
        elif c == "quit":
            return False
        return True


async def main():
    peer = Peer()
    # A command that raises is reported and the peer goes on.
    await serve_commands(peer.run, lambda message: peer.out(event="error", message=message))
    if peer.pc:
        await peer.pc.close()


if __name__ == "__main__":
    asyncio.run(main())
