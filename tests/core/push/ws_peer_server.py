#!/usr/bin/python3
"""An independent WebSocket server (python3-websockets) for the realtime link's
interoperability test, on 127.0.0.1 only.

Prints "port N" once it listens, then "text <frame>" for every text frame it receives.
Answers a "heartbeat" with the binary frame given by --ack (hex), and an "inputInfo"
frame by pushing the bytes its data.input holds (hex) as one binary frame.
"""
import argparse
import asyncio
import json

import websockets


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--ack", default="")
    args = parser.parse_args()
    ack = bytes.fromhex(args.ack)

    async def handler(ws, path=None):
        async for message in ws:
            if not isinstance(message, str):
                continue
            print("text " + message, flush=True)
            frame = json.loads(message)
            cmd = frame.get("cmd")
            if cmd == "heartbeat" and ack:
                await ws.send(ack)
            elif cmd == "inputInfo":
                await ws.send(bytes.fromhex(frame["data"]["input"]))

    async with websockets.serve(handler, "127.0.0.1", args.port, ping_interval=None) as server:
        print("port %d" % server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()


asyncio.run(main())
