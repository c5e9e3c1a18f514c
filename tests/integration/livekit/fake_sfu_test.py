"""The fake SFU's signalling as a raw protocol client sees it: tokens minted by
livekit-server-sdk, the join answer, updates, ping, leave, resume refusal and the control
endpoint; and that its log never shows a token.

  /usr/bin/python3 fake_sfu_test.py PROTO_DIR
"""
import asyncio
import json
import os
import sys
import tempfile
import unittest
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "support", "livekit"))
import harness  # noqa: E402

import websockets  # noqa: E402

PROTO_DIR = None
ROOM = "room-7"
STEP_TIMEOUT = 10


def validate(sfu, token):
    query = urllib.parse.urlencode({"access_token": token})
    try:
        with urllib.request.urlopen(f"{sfu.http}/rtc/validate?{query}", timeout=10) as answer:
            return answer.status, answer.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()


class Client:
    """One signalling connection, reading SignalResponse messages."""

    def __init__(self, rtc, ws):
        self.rtc = rtc
        self.ws = ws

    @classmethod
    async def open(cls, rtc, sfu, token, **query):
        params = urllib.parse.urlencode({"access_token": token, "protocol": "16",
                                         "auto_subscribe": "1", **query})
        return cls(rtc, await websockets.connect(f"{sfu.url}/rtc?{params}"))

    async def send(self, **message):
        await self.ws.send(self.rtc.SignalRequest(**message).SerializeToString())

    async def next(self, kind, test=lambda m: True):
        """The next response of `kind` that passes `test`, skipping others."""
        async def read():
            while True:
                response = self.rtc.SignalResponse.FromString(await self.ws.recv())
                if response.WhichOneof("message") == kind:
                    value = getattr(response, kind)
                    if test(value):
                        return value
        return await asyncio.wait_for(read(), STEP_TIMEOUT)


class FakeSfuProtocol(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        sys.path.insert(0, PROTO_DIR)
        from core.proto.livekit import livekit_models_pb2, livekit_rtc_pb2
        cls.models, cls.rtc = livekit_models_pb2, livekit_rtc_pb2

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="fake-sfu-test-")
        self.sfu = harness.FakeSfuProcess(PROTO_DIR, os.path.join(self.dir.name, "sfu.log"),
                                          room=ROOM, virtual=["20001:小红"])
        self.tokens = []

    def tearDown(self):
        self.sfu.stop()
        log = self.sfu.log()
        self.dir.cleanup()
        for token in self.tokens:
            self.assertNotIn(token.split(".")[2], log)
        self.assertNotIn("access_token=", log)

    def mint(self, identity, **kwargs):
        token = harness.mint(identity, kwargs.pop("room", ROOM), **kwargs)
        self.tokens.append(token)
        return token

    def test_validate_answers_the_reason_of_a_refused_token(self):
        cases = [
            ("good", {}, 200, "success"),
            ("wrong secret", {"secret": "not-the-secret"}, 401, "invalid token signature"),
            ("expired", {"ttl": -60}, 401, "token expired"),
        ]
        for name, kwargs, status, text in cases:
            with self.subTest(name):
                self.assertEqual(validate(self.sfu, self.mint("10001", **kwargs)), (status, text))
        self.assertEqual(validate(self.sfu, "not-a-token")[0], 401)
        self.assertEqual(validate(self.sfu, "")[1], "no access token")

    def test_join_updates_ping_and_leave(self):
        asyncio.run(self.join_updates_ping_and_leave())

    async def join_updates_ping_and_leave(self):
        models, rtc = self.models, self.rtc
        alice = await Client.open(rtc, self.sfu, self.mint(
            "10001", name="Alice", attributes={"nickname": "爱丽丝", "avatarUrl": "a.png"}))
        join = await alice.next("join")
        self.assertEqual(join.room.name, ROOM)
        self.assertEqual((join.participant.identity, join.participant.name), ("10001", "Alice"))
        self.assertEqual(dict(join.participant.attributes), {"nickname": "爱丽丝", "avatarUrl": "a.png"})
        self.assertTrue(join.subscriber_primary)
        self.assertEqual(join.server_info.protocol, 16)
        (virtual,) = join.other_participants
        self.assertEqual(virtual.identity, "20001")
        sources = sorted(models.TrackSource.Name(t.source) for t in virtual.tracks)
        self.assertEqual(sources, ["CAMERA", "MICROPHONE"])
        # The subscriber offer names each forwarded track after its publisher and sid.
        offer = await alice.next("offer")
        for track in virtual.tracks:
            self.assertIn(f"a=msid:{virtual.sid}|{track.sid} {track.sid}", offer.sdp)

        await alice.send(ping=1234567890123)
        self.assertEqual(await alice.next("pong"), 1234567890123)
        await alice.send(ping_req=rtc.Ping(timestamp=42, rtt=3))
        self.assertEqual((await alice.next("pong_resp")).last_ping_timestamp, 42)

        await alice.send(update_metadata=rtc.UpdateParticipantMetadata(
            name="Alice B", attributes={"nickname": "小爱", "avatarUrl": ""}))
        me = await alice.next("update", lambda u: u.participants[0].identity == "10001")
        self.assertEqual(me.participants[0].name, "Alice B")
        self.assertEqual(dict(me.participants[0].attributes), {"nickname": "小爱"})

        bob = await Client.open(rtc, self.sfu, self.mint("10002", name="Bob"))
        await bob.next("join")
        await alice.next("update", lambda u: u.participants[0].identity == "10002")

        self.sfu.control(cmd="quality", room=ROOM, identity="10002", quality="poor")
        quality = (await alice.next("connection_quality")).updates[0]
        self.assertEqual(quality.quality, models.ConnectionQuality.POOR)
        self.sfu.control(cmd="metadata", room=ROOM, metadata='{"title":"周会"}')
        self.assertEqual((await alice.next("room_update")).room.metadata, '{"title":"周会"}')
        self.sfu.control(cmd="participant", room=ROOM, identity="10002", name="Bobby",
                         attributes=json.dumps({"nickname": "鲍勃"}))
        bobby = await alice.next("update", lambda u: u.participants[0].identity == "10002")
        self.assertEqual(bobby.participants[0].name, "Bobby")

        await bob.send(leave=rtc.LeaveRequest(reason=models.DisconnectReason.CLIENT_INITIATED))
        gone = await alice.next("update", lambda u: u.participants[0].identity == "10002")
        self.assertEqual(gone.participants[0].state, models.ParticipantInfo.DISCONNECTED)

        self.sfu.control(cmd="add_virtual", room=ROOM, identity="20002", name="小蓝")
        added = await alice.next("update", lambda u: u.participants[0].identity == "20002")
        self.assertEqual(len(added.participants[0].tracks), 2)
        self.sfu.control(cmd="remove_virtual", room=ROOM, identity="20002")
        removed = await alice.next("update", lambda u: u.participants[0].identity == "20002")
        self.assertEqual(removed.participants[0].state, models.ParticipantInfo.DISCONNECTED)

        state = self.sfu.control(cmd="state", room=ROOM)["participants"]
        self.assertNotIn("10002", state)
        self.assertNotIn("20002", state)
        sent = [r["type"] for r in state["10001"]["sent"]]
        self.assertEqual(sent, ["join", "ping", "ping_req", "update_metadata"])

        self.sfu.control(cmd="close", room=ROOM)
        leave = await alice.next("leave")
        self.assertEqual(leave.reason, models.DisconnectReason.ROOM_DELETED)
        self.assertEqual(leave.action, rtc.LeaveRequest.DISCONNECT)

    def test_a_resume_with_an_unknown_sid_is_told_to_reconnect(self):
        asyncio.run(self.resume_with_an_unknown_sid())

    async def resume_with_an_unknown_sid(self):
        token = self.mint("10001")
        client = await Client.open(self.rtc, self.sfu, token, reconnect="1", sid="PA_gone")
        leave = await client.next("leave")
        self.assertEqual(leave.action, self.rtc.LeaveRequest.RECONNECT)

    def test_the_tokens_of_a_library_log_line_are_redacted(self):
        # Whatever the SFU's libraries log goes through the same filter.
        sys.path.insert(0, os.path.join(harness.SUPPORT))
        from fake_sfu.__main__ import RedactTokens
        import logging
        token = self.mint("10001")
        record = logging.LogRecord("websockets", logging.INFO, "", 0, "GET /rtc?access_token=%s&x=1",
                                   (token,), None)
        RedactTokens().filter(record)
        self.assertEqual(record.getMessage(), "GET /rtc?access_token=<redacted>&x=1")


if __name__ == "__main__":
    PROTO_DIR = sys.argv.pop(1)
    unittest.main()
