"""Runs the fake SFU until it is stopped; prints its address ("ws://127.0.0.1:PORT") first.

  python3 tests/support/fake_sfu --proto-dir DIR [--port N] [--room NAME --virtual ID:NAME ...]
      [--video WIDTHxHEIGHT@FPS]

DIR holds the Python modules of lib/core/proto/livekit (the build's core/proto/python). The
API key and secret are the stand-in's settings, LARKBAY_STANDIN_LIVEKIT_API_KEY and
LARKBAY_STANDIN_LIVEKIT_API_SECRET, with the same defaults."""
import argparse
import asyncio
import logging
import os
import re
import signal
import sys

DEFAULT_API_KEY = "larkbay-standin"
DEFAULT_API_SECRET = "standin-secret-for-loopback-tests-only-0123"
HUES = [(40, 90, 160), (160, 70, 40), (40, 140, 70), (120, 40, 140)]
TONES = [440, 550, 660, 770]


class RedactTokens(logging.Filter):
    """Whatever a library logs, a token or a query that carries one is not written."""

    TOKEN = re.compile(r"eyJ[\w-]*\.[\w-]+\.[\w-]+")
    QUERY = re.compile(r"access_token=[^&\s'\"]+")

    def filter(self, record):
        text = record.getMessage()
        clean = self.QUERY.sub("access_token=<redacted>", self.TOKEN.sub("<token>", text))
        if clean != text:
            record.msg, record.args = clean, ()
        return True


def main():
    parser = argparse.ArgumentParser(prog="fake_sfu")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--proto-dir", required=True)
    parser.add_argument("--room", help="a room made at start")
    parser.add_argument("--virtual", action="append", default=[],
                        help="ID:NAME of a virtual participant in --room")
    parser.add_argument("--ice-server", action="append", default=[],
                        help="an ICE server URL handed out in the join answer")
    parser.add_argument("--video", default="320x180@30",
                        help="WIDTHxHEIGHT@FPS of the virtual participants' cameras")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    sys.path.insert(0, args.proto_dir)

    handler = logging.StreamHandler(sys.stderr)
    handler.addFilter(RedactTokens())
    handler.setFormatter(logging.Formatter("fake_sfu: %(message)s"))
    logging.basicConfig(level=logging.INFO, handlers=[handler])
    for name in ("websockets", "aioice", "aiortc"):
        logging.getLogger(name).setLevel(logging.DEBUG if args.verbose else logging.WARNING)

    import media
    import sfu  # after the proto folder is on the path

    size, _, fps = args.video.partition("@")
    width, _, height = size.partition("x")
    media.configure_video(int(width), int(height), int(fps or 30))

    fake = sfu.FakeSfu(os.environ.get("LARKBAY_STANDIN_LIVEKIT_API_KEY") or DEFAULT_API_KEY,
                       os.environ.get("LARKBAY_STANDIN_LIVEKIT_API_SECRET") or DEFAULT_API_SECRET,
                       args.ice_server)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(sfu.serve(fake, args.port))
    if args.room:
        room = fake.room(args.room)
        for n, spec in enumerate(args.virtual):
            identity, _, name = spec.partition(":")
            loop.run_until_complete(fake.add_virtual(room, identity, name or identity,
                                                     HUES[n % len(HUES)], TONES[n % len(TONES)]))
    print(f"ws://{sfu.LOOPBACK}:{fake.port}", flush=True)
    stop = loop.create_future()
    for s in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(s, lambda: stop.done() or stop.set_result(None))
    loop.run_until_complete(stop)
    server.close()
    loop.run_until_complete(server.wait_closed())


if __name__ == "__main__":
    main()
