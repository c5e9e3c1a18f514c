#!/usr/bin/python3
"""Draws the pictures the screens name that have no drawing of their own yet:

  images/dashboard/vip_off.svg and .png   the membership badge of a non-member: vip_on's
                                          tag and letters in greys (rendered at 100x56)
  images/appIcon/icon_original.png        the application icon at 256x256: the tray icon's
                                          blue tile with the white bridge, drawn at size
  images/common/*.png                     the post page's like, collect, coin, share, QQ
                                          and WeChat pictures and the reward sheets' coin
                                          stacks, from the SVGs beside them

Run from anywhere: python3 scripts/make_assets.py. The SVG is rendered with GdkPixbuf (as
vip_on.png was); the icon is drawn with the standard library only."""
import os
import struct
import zlib

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

ASSETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
VIP_RENDER = (100, 56)
ICON_SIZE = 256

# The tray icon's design on a 64 grid (assets/images/tray/make_icon.py), scaled.
BLUE = (0x2F, 0x6F, 0xEB)
WHITE = (0xFF, 0xFF, 0xFF)


def vip_off():
    path = os.path.join(ASSETS, "images", "dashboard")
    with open(os.path.join(path, "vip_on.svg"), encoding="utf-8") as f:
        svg = f.read()
    # Gold to greys, dark brown letters to a mid grey: the same tag, switched off.
    for gold, grey in (("#ffd970", "#e6e8ec"), ("#f0a020", "#c4c8d0"), ("#d98a12", "#b0b5bf"),
                       ("#7a3d00", "#8a909c"), ('id="gold"', 'id="grey"'),
                       ("url(#gold)", "url(#grey)")):
        svg = svg.replace(gold, grey)
    svg_path = os.path.join(path, "vip_off.svg")
    with open(svg_path, "w", encoding="utf-8") as f:
        f.write(svg)
    GdkPixbuf.Pixbuf.new_from_file_at_size(svg_path, *VIP_RENDER).savev(
        os.path.join(path, "vip_off.png"), "png", [], [])


def rounded_rect(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 - r


def segment(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return ((x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2) ** 0.5


def upper_arc(x, y, cx, cy, r):
    if y <= cy:
        return abs(((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 - r)
    return min(((x - cx + r) ** 2 + (y - cy) ** 2) ** 0.5, ((x - cx - r) ** 2 + (y - cy) ** 2) ** 0.5)


def icon_pixel(px, py, scale):
    # Distances on the 64 grid, coverage over one device pixel (1 / scale of a grid unit).
    x, y = (px + 0.5) / scale, (py + 0.5) / scale

    def cover(distance):
        return max(0.0, min(1.0, 0.5 - distance * scale))

    tile = cover(rounded_rect(x, y, 2, 2, 62, 62, 14))
    arch = cover(upper_arc(x, y, 32, 42, 19) - 3)
    deck = cover(segment(x, y, 9, 42, 55, 42) - 2.5)
    pillars = max(cover(segment(x, y, 22, 28, 22, 42) - 2), cover(segment(x, y, 42, 28, 42, 42) - 2))
    water = cover(segment(x, y, 18, 51, 46, 51) - 1.5)
    white = max(arch, deck, pillars, water) * tile
    rgb = [round(b * (1 - white) + w * white) for b, w in zip(BLUE, WHITE)]
    return bytes(rgb + [round(255 * tile)])


def png_bytes(size, pixel):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(size)) for y in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def app_icon():
    path = os.path.join(ASSETS, "images", "appIcon")
    os.makedirs(path, exist_ok=True)
    scale = ICON_SIZE / 64
    with open(os.path.join(path, "icon_original.png"), "wb") as out:
        out.write(png_bytes(ICON_SIZE, lambda x, y: icon_pixel(x, y, scale)))


def common_pictures():
    path = os.path.join(ASSETS, "images", "common")
    for name in sorted(os.listdir(path)):
        if not name.endswith(".svg"):
            continue
        size = 96 if name in ("qq.svg", "wechat.svg") else 72
        if name in ("coin_2.svg", "coin_5.svg"):
            size = 120  # the reward sheets draw them at 60
        picture = GdkPixbuf.Pixbuf.new_from_file_at_size(os.path.join(path, name), size, size)
        picture.savev(os.path.join(path, name[:-4] + ".png"), "png", [], [])


if __name__ == "__main__":
    vip_off()
    app_icon()
    common_pictures()
