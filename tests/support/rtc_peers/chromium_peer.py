#!/usr/bin/python3
"""A WebRTC peer in headless chromium for the engine's tests.

Speaks the JSON-line protocol of aiortc_peer.py on stdin/stdout; the page
chromium_peer.html does the WebRTC work and talks to this bridge over a WebSocket on
127.0.0.1. Chromium runs with fake camera and microphone, loopback candidates allowed and
mDNS names off, in a throw-away profile.
"""

import asyncio
import os
import shutil
import sys
import tempfile

import websockets

HERE = os.path.dirname(os.path.abspath(__file__))


async def main():
    page_ready = asyncio.get_running_loop().create_future()
    profile = tempfile.mkdtemp(prefix="larkbay-chromium-")

    async def page(ws, _path=None):
        if not page_ready.done():
            page_ready.set_result(ws)
        async for message in ws:
            sys.stdout.write(message + "\n")
            sys.stdout.flush()

    server = await websockets.serve(page, "127.0.0.1", 0, max_size=None)
    port = server.sockets[0].getsockname()[1]
    url = "file://%s/chromium_peer.html?port=%d" % (HERE, port)
    browser = await asyncio.create_subprocess_exec(
        "chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
        "--user-data-dir=" + profile, "--use-fake-device-for-media-stream",
        "--use-fake-ui-for-media-stream", "--allow-loopback-in-peer-connection",
        "--disable-features=WebRtcHideLocalIpsWithMdns", "--autoplay-policy=no-user-gesture-required",
        "--allow-file-access-from-files", "--remote-debugging-port=0", url,
        stdout=asyncio.subprocess.DEVNULL, stderr=asyncio.subprocess.DEVNULL)
    try:
        ws = await asyncio.wait_for(page_ready, 60)
        reader = asyncio.StreamReader()
        loop = asyncio.get_running_loop()
        await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
        while True:
            line = await reader.readline()
            if not line or b'"quit"' in line:
                break
            await ws.send(line.decode().strip())
    finally:
        browser.kill()
        await browser.wait()
        server.close()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    asyncio.run(main())
