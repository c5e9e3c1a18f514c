"""The command loop of the peer scripts: one JSON command a line on stdin, until stdin ends
or a command returns False; a command that raises is reported and the loop goes on."""

import asyncio
import json
import sys


async def serve_commands(run, report_error):
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    while True:
        line = await reader.readline()
        if not line:
            return
        try:
            if not await run(json.loads(line)):
                return
        except Exception as e:
            report_error("%s: %s" % (type(e).__name__, e))
