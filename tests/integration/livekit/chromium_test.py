"""The fake SFU against the published LiveKit SDK (livekit-client) in headless chromium.

  /usr/bin/python3 chromium_test.py PROTO_DIR
"""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "support", "livekit"))
import harness  # noqa: E402

PROTO_DIR = None
ROOM = "room-1001"
VIRTUAL = "20001"


class ChromiumPeers(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="livekit-test-")
        self.sfu = harness.FakeSfuProcess(PROTO_DIR, os.path.join(self.dir.name, "sfu.log"),
                                          room=ROOM, virtual=[f"{VIRTUAL}:小红"])
        self.pages = harness.Pages()
        self.browsers = {}
        self.tokens = []

    def tearDown(self):
        result = self._outcome.result
        failed = any(t is self for t, _ in result.failures + result.errors)
        for name, browser in self.browsers.items():
            browser.stop()
            if failed:
                print(f"--- chromium {name} ---\n{browser.log()[-6000:]}", file=sys.stderr)
        self.pages.stop()
        self.sfu.stop()
        log = self.sfu.log()
        if failed:
            print(f"--- fake SFU ---\n{harness.redacted(log)}", file=sys.stderr)
        self.dir.cleanup()
        # The token rides in the signalling URL's query: the SFU's log shows neither.
        for token in self.tokens:
            self.assertNotIn(token, log)
            self.assertNotIn(token.split(".")[2], log)
        self.assertNotIn("access_token=", log)

    def client(self, name, role, identity, peer="", secret=harness.API_SECRET):
        token = harness.mint(identity, ROOM, name=name,
                             attributes={"nickname": name, "avatarUrl": ""}, secret=secret)
        self.tokens.append(token)
        self.pages.configs[name] = {"role": role, "url": self.sfu.url, "token": token,
                                    "control": self.sfu.http, "room": ROOM,
                                    "identity": identity, "peer": peer, "virtual": VIRTUAL}
        self.browsers[name] = harness.Chromium(f"{self.pages.base}/page.html?id={name}",
                                               os.path.join(self.dir.name, f"{name}.log"))

    def test_two_clients_publish_talk_resume_and_leave(self):
        self.client("main", "main", "10001", peer="10002")
        self.client("second", "second", "10002", peer="10001")
        wait = self.pages.wait

        main = wait("main", "connected")
        self.assertTrue(main["sid"].startswith("PA_"))
        self.assertEqual(sorted(wait("main", "published")["sources"]), ["camera", "microphone"])
        # The virtual participant's generated picture, decoded by chromium.
        self.assertGreater(wait("main", "virtual-video")["framesDecoded"], 0)
        # Each client receives the other's camera (decoded) and microphone.
        self.assertGreater(wait("main", "second-video")["framesDecoded"], 0)
        wait("main", "second-audio")
        self.assertGreater(wait("second", "main-video")["framesDecoded"], 0)
        wait("second", "main-audio")

        self.assertEqual(wait("second", "main-muted")["source"], "microphone")
        self.assertTrue(wait("main", "speaker")["speaking"])
        self.assertTrue(wait("main", "recording")["isRecording"])
        resumed = wait("main", "resumed")
        self.assertTrue(resumed["sameSid"])
        self.assertFalse(resumed["fullRejoin"])
        self.assertEqual(resumed["state"], "connected")
        # A resume, not a full rejoin: one join, one resumed socket, and after it the
        # publisher's ICE-restart offer but no second join.
        wait("second", "data-done")
        snapshot = self.sfu.control(cmd="state", room=ROOM)["participants"]
        before = snapshot["10001"]
        self.assertEqual((before["joins"], before["resumes"]), (1, 1))
        sent = [r["type"] for r in before["sent"]]
        self.assertIn("resume", sent)
        after = sent[sent.index("resume"):]
        self.assertIn("offer", after)
        self.assertNotIn("join", after)
        (microphone,) = [t for t in before["tracks"] if t["source"] == "MICROPHONE"]
        self.assertTrue(microphone["muted"])
        self.assertIn({"sid": microphone["sid"], "muted": True},
                      [{"sid": r["sid"], "muted": r["muted"]} for r in before["sent"]
                       if r["type"] == "mute"])
        self.pages.mark("checked")

        wait("second", "main-left")
        self.assertEqual(wait("main", "left")["state"], "disconnected")
        data = self.pages.all("second", "data")
        self.assertIn({"text": '{"type":"titleEdit","title":"周会"}', "from": "10001",
                       "kind": 1, "topic": ""}, data)  # lossy
        self.assertIn({"text": "hello", "from": "10001", "kind": 0, "topic": "chat"}, data)
        # Sent over the publisher transport after its ICE restart.
        self.assertIn({"text": "after resume", "from": "10001", "kind": 0, "topic": "chat"}, data)

        # What the second client sent, as the SFU recorded it.
        second = snapshot["10002"]
        self.assertEqual((second["joins"], second["resumes"]), (1, 0))
        sent = [r["type"] for r in second["sent"]]
        for kind in ("join", "offer", "answer", "trickle", "add_track"):
            self.assertIn(kind, sent)
        join = second["sent"][0]
        self.assertEqual((join["autoSubscribe"], join["adaptiveStream"]), ("1", "1"))
        cameras = [r for r in second["sent"] if r["type"] == "add_track" and r["source"] == "CAMERA"]
        self.assertEqual(len(cameras), 1)
        self.assertGreaterEqual(cameras[0]["layers"], 1)
        self.assertEqual(second["attributes"], {"nickname": "second", "avatarUrl": ""})

    def test_a_bad_token_is_refused_with_the_reason(self):
        self.client("refused", "refused", "10003", secret="not-the-secret")
        refused = self.pages.wait("refused", "refused")
        self.assertIn("invalid token signature", refused["message"])
        self.assertEqual(refused["status"], 401)


if __name__ == "__main__":
    PROTO_DIR = sys.argv.pop(1)
    unittest.main()
