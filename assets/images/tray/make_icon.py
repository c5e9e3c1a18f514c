#!/usr/bin/python3
"""Draws the tray icon (64x64 RGBA PNG): a rounded blue tile with a white bridge arch,
its two pillars and the water line. Standard library only."""
import math
import struct
import zlib

SIZE = 64
BLUE = (0x2F, 0x6F, 0xEB)
WHITE = (0xFF, 0xFF, 0xFF)


def rounded_rect(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return math.hypot(x - cx, y - cy) - r


def segment(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def upper_arc(x, y, cx, cy, r):
    if y <= cy:
        return abs(math.hypot(x - cx, y - cy) - r)
    return min(math.hypot(x - cx + r, y - cy), math.hypot(x - cx - r, y - cy))


def cover(distance):
    return max(0.0, min(1.0, 0.5 - distance))


def pixel(px, py):
    x, y = px + 0.5, py + 0.5
    tile = cover(rounded_rect(x, y, 2, 2, 62, 62, 14))
    arch = cover(upper_arc(x, y, 32, 42, 19) - 3)
    deck = cover(segment(x, y, 9, 42, 55, 42) - 2.5)
    pillars = max(cover(segment(x, y, 22, 28, 22, 42) - 2),
                  cover(segment(x, y, 42, 28, 42, 42) - 2))
    water = cover(segment(x, y, 18, 51, 46, 51) - 1.5)
    white = max(arch, deck, pillars, water) * tile
    rgb = [round(b * (1 - white) + w * white) for b, w in zip(BLUE, WHITE)]
    return bytes(rgb + [round(255 * tile)])


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(SIZE)) for y in range(SIZE))
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
with open(__file__.rsplit("/", 1)[0] + "/tray_icon.png" if "/" in __file__ else "tray_icon.png",
          "wb") as out:
    out.write(png)
