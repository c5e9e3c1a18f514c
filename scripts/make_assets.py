#!/usr/bin/python3
"""Draws the pictures the screens name that have no drawing of their own yet:

  images/dashboard/vip_off.svg and .png   the membership badge of a non-member: vip_on's
                                          tag and letters in greys (rendered at 100x56)
  images/appIcon/icon_original.png        the application icon at 256x256: the tray icon's
                                          blue tile with the white bridge, drawn at size
  images/common/*.png                     the post page's like, collect, coin, share, QQ
                                          and WeChat pictures and the reward sheets' coin
                                          stacks, from the SVGs beside them
  images/common/loading.gif               the loading animation: eight violet dots around a
                                          ring, the bright one going round (24x24, 8 frames)
  images/lottie/cloud_line.json           the pull-to-refresh animation: a pale cloud outline
                                          traced over in the primary violet (Lottie, 60x40)

Run from anywhere: python3 scripts/make_assets.py. The SVG is rendered with GdkPixbuf (as
vip_on.png was); the icon and the Lottie document are drawn with the standard library only,
the GIF with PIL (python3-pil)."""
import json
import math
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


# The primary swatch (lib/ui/theme/palette.cc): 600 down to 200, bright to pale.
DOT_SHADES = ((0x8B, 0x5C, 0xF6), (0xA7, 0x8B, 0xFA), (0xC4, 0xB5, 0xFD), (0xDD, 0xD6, 0xFE))
LOADING_SIZE = 24
LOADING_DOTS = 8
LOADING_FRAME_MS = 100


def loading_gif():
    from PIL import Image, ImageDraw

    # Palette index 0 is transparent; GIF has no partial alpha, so the dots are drawn whole.
    palette = [0, 0, 0]
    for shade in DOT_SHADES:
        palette += list(shade)
    centre, ring, dot = (LOADING_SIZE - 1) / 2, 8.0, 2.4
    frames = []
    for f in range(LOADING_DOTS):
        frame = Image.new("P", (LOADING_SIZE, LOADING_SIZE), 0)
        frame.putpalette(palette + [0] * (768 - len(palette)))
        draw = ImageDraw.Draw(frame)
        for d in range(LOADING_DOTS):
            angle = 2 * math.pi * d / LOADING_DOTS - math.pi / 2
            x, y = centre + ring * math.cos(angle), centre + ring * math.sin(angle)
            # The lead dot is brightest; the ones behind it fade to the palest shade.
            behind = (f - d) % LOADING_DOTS
            draw.ellipse((x - dot, y - dot, x + dot, y + dot),
                         fill=1 + min(behind, len(DOT_SHADES) - 1))
        frames.append(frame)
    frames[0].save(os.path.join(ASSETS, "images", "common", "loading.gif"), save_all=True,
                   append_images=frames[1:], duration=LOADING_FRAME_MS, loop=0, disposal=2,
                   transparency=0, optimize=False)


CLOUD_W, CLOUD_H = 60, 40
CLOUD_FRAMES = 60  # two seconds at 30 a second: traced in the first, wiped in the second
# Three bumps over a flat base, on the 60 x 40 canvas: (centre x, centre y, radius).
CLOUD_BUMPS = ((17.0, 25.0, 7.0), (30.0, 19.0, 10.0), (44.0, 24.0, 8.0))
CLOUD_BASE = 32.0


def circle_crossing(a, b):
    """The upper crossing point of two circles, as an angle on each (y grows downwards)."""
    (x0, y0, r0), (x1, y1, r1) = a, b
    d = math.hypot(x1 - x0, y1 - y0)
    along = (r0 * r0 - r1 * r1 + d * d) / (2 * d)
    h = math.sqrt(r0 * r0 - along * along)
    mx, my = x0 + along * (x1 - x0) / d, y0 + along * (y1 - y0) / d
    # Of the two crossings, the one above the line between the centres.
    px, py = mx + h * (y1 - y0) / d, my - h * (x1 - x0) / d
    if py > my:
        px, py = mx - h * (y1 - y0) / d, my + h * (x1 - x0) / d
    return math.atan2(py - y0, px - x0), math.atan2(py - y1, px - x1)


def arc_segments(cx, cy, r, start, end):
    """Cubic pieces of at most a quarter turn from `start` to `end` (radians, increasing)."""
    pieces = max(1, math.ceil((end - start) / (math.pi / 2) - 1e-9))
    step = (end - start) / pieces
    k = 4 / 3 * math.tan(step / 4) * r
    out = []
    for n in range(pieces):
        a0, a1 = start + n * step, start + (n + 1) * step
        p0 = (cx + r * math.cos(a0), cy + r * math.sin(a0))
        p1 = (cx + r * math.cos(a1), cy + r * math.sin(a1))
        t0 = (-math.sin(a0) * k, math.cos(a0) * k)
        t1 = (math.sin(a1) * k, -math.cos(a1) * k)
        out.append((p0, t0, p1, t1))
    return out


def cloud_path():
    left, top, right = CLOUD_BUMPS
    lt_left, lt_top = circle_crossing(left, top)
    tr_top, tr_right = circle_crossing(top, right)
    # Clockwise on screen: up the left bump from its bottom, over the top one, down the right.
    arcs = [(left, math.pi / 2, lt_left + 2 * math.pi),
            (top, lt_top + 2 * math.pi, tr_top + 2 * math.pi),
            (right, tr_right + 2 * math.pi, 2 * math.pi + math.pi / 2)]
    vertices, ins, outs = [], [], []
    for (cx, cy, r), a0, a1 in arcs:
        for p0, t0, p1, t1 in arc_segments(cx, cy, r, a0, a1):
            if vertices and math.dist(vertices[-1], p0) < 1e-6:
                outs[-1] = list(t0)
            else:
                vertices.append(p0)
                ins.append([0, 0])
                outs.append(list(t0))
            vertices.append(p1)
            ins.append(list(t1))
            outs.append([0, 0])
    # The flat base closes the path back to the first point.
    vertices = [[round(x, 3), round(y, 3)] for x, y in vertices]
    vertices[0][1] = vertices[-1][1] = CLOUD_BASE
    rounded = lambda pts: [[round(x, 3), round(y, 3)] for x, y in pts]  # noqa: E731
    return {"c": True, "v": vertices, "i": rounded(ins), "o": rounded(outs)}


def colour(rgb):
    return [round(c / 255, 4) for c in rgb] + [1]


def stroke_layer(name, index, rgb, trim):
    shapes = [{"ty": "sh", "nm": "cloud", "ks": {"a": 0, "k": cloud_path()}}]
    if trim:
        ease = {"i": {"x": [0.4], "y": [1]}, "o": {"x": [0.6], "y": [0]}}
        half = CLOUD_FRAMES // 2
        shapes.append({
            "ty": "tm", "nm": "trace", "m": 1, "o": {"a": 0, "k": 0},
            "e": {"a": 1, "k": [dict(ease, t=0, s=[0], e=[100]), {"t": half, "s": [100]}]},
            "s": {"a": 1, "k": [dict(ease, t=half, s=[0], e=[100]), {"t": CLOUD_FRAMES, "s": [100]}]},
        })
    shapes.append({"ty": "st", "nm": "line", "c": {"a": 0, "k": colour(rgb)},
                   "o": {"a": 0, "k": 100}, "w": {"a": 0, "k": 3}, "lc": 2, "lj": 2})
    return {
        "ddd": 0, "ind": index, "ty": 4, "nm": name, "sr": 1, "ip": 0, "op": CLOUD_FRAMES,
        "st": 0, "bm": 0,
        "ks": {"o": {"a": 0, "k": 100}, "r": {"a": 0, "k": 0}, "p": {"a": 0, "k": [0, 0, 0]},
               "a": {"a": 0, "k": [0, 0, 0]}, "s": {"a": 0, "k": [100, 100, 100]}},
        "shapes": [{"ty": "gr", "nm": name, "it": shapes + [{
            "ty": "tr", "p": {"a": 0, "k": [0, 0]}, "a": {"a": 0, "k": [0, 0]},
            "s": {"a": 0, "k": [100, 100]}, "r": {"a": 0, "k": 0}, "o": {"a": 0, "k": 100}}]}],
    }


def cloud_line():
    document = {
        "v": "5.5.2", "nm": "cloud_line", "fr": 30, "ip": 0, "op": CLOUD_FRAMES,
        "w": CLOUD_W, "h": CLOUD_H, "ddd": 0, "assets": [],
        # Layers draw last first: the traced line over the pale outline.
        "layers": [stroke_layer("trace", 1, DOT_SHADES[0], True),
                   stroke_layer("outline", 2, DOT_SHADES[3], False)],
    }
    path = os.path.join(ASSETS, "images", "lottie")
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, "cloud_line.json"), "w", encoding="utf-8") as out:
        json.dump(document, out, separators=(",", ":"))
        out.write("\n")


if __name__ == "__main__":
    vip_off()
    app_icon()
    common_pictures()
    loading_gif()
    cloud_line()
