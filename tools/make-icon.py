#!/usr/bin/env python3
"""Draws the program's icon: packaging/icons/vellumor.svg and its PNG sizes.

Run from the repository root: python3 tools/make-icon.py
One description of the picture (a sheet with axes, a parabola and a wave)
gives both the SVG and the PNGs, so the sizes match the scalable icon. Only
the standard library is used; the PNGs are drawn with 4x4 supersampling.
"""

import math
import os
import struct
import zlib

VIEW = 256.0
SHEET = (24.0, 24.0, 208.0, 208.0, 28.0)      # x, y, width, height, corner radius
SHEET_FILL = (250, 246, 232)
SHEET_EDGE = (92, 84, 70)
AXIS = (120, 120, 120)
PARABOLA = (30, 90, 200)
WAVE = (210, 40, 40)
SIZES = (16, 24, 32, 48, 64, 128, 256)


def parabola():
    return [(40 + t * 176 / 64.0, 208 - 150 * ((t - 32) / 32.0) ** 2) for t in range(65)]


def wave():
    return [(40 + t * 176 / 64.0, 128 - 56 * math.sin(t * 2 * math.pi / 32.0)) for t in range(65)]


STROKES = [  # (points, colour, width)
    ([(40, 128), (216, 128)], AXIS, 6.0),
    ([(128, 40), (128, 216)], AXIS, 6.0),
    (parabola(), PARABOLA, 14.0),
    (wave(), WAVE, 14.0),
]


def write_svg(path):
    x, y, w, h, r = SHEET
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
           '<rect x="%g" y="%g" width="%g" height="%g" rx="%g" fill="#%02x%02x%02x" stroke="#%02x%02x%02x" stroke-width="8"/>'
           % ((x, y, w, h, r) + SHEET_FILL + SHEET_EDGE)]
    for points, colour, width in STROKES:
        d = " ".join("%s%.2f %.2f" % ("M" if i == 0 else "L", px, py) for i, (px, py) in enumerate(points))
        out.append('<path d="%s" fill="none" stroke="#%02x%02x%02x" stroke-width="%g" '
                   'stroke-linecap="round" stroke-linejoin="round"/>' % ((d,) + colour + (width,)))
    out.append('</svg>')
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def inside_rounded(px, py, x, y, w, h, r):
    cx = min(max(px, x + r), x + w - r)
    cy = min(max(py, y + r), y + h - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def near_stroke(px, py, points, width):
    half = width / 2.0
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        if px < min(ax, bx) - half or px > max(ax, bx) + half or py < min(ay, by) - half or py > max(ay, by) + half:
            continue
        dx, dy = bx - ax, by - ay
        t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy or 1.0)
        t = min(max(t, 0.0), 1.0)
        if (px - ax - t * dx) ** 2 + (py - ay - t * dy) ** 2 <= half * half:
            return True
    return False


def colour_at(px, py):
    """RGBA of the picture at a point of the 256-unit view."""
    x, y, w, h, r = SHEET
    if not inside_rounded(px, py, x - 4, y - 4, w + 8, h + 8, r + 4):
        return (0, 0, 0, 0)
    if not inside_rounded(px, py, x + 4, y + 4, w - 8, h - 8, r - 4):
        return SHEET_EDGE + (255,)
    for points, colour, width in reversed(STROKES):
        if near_stroke(px, py, points, width):
            return colour + (255,)
    return SHEET_FILL + (255,)


def png(size):
    sub = 4
    rows = []
    scale = VIEW / size
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            acc = [0, 0, 0, 0]
            for sj in range(sub):
                for si in range(sub):
                    c = colour_at((i + (si + 0.5) / sub) * scale, (j + (sj + 0.5) / sub) * scale)
                    for k in range(3):
                        acc[k] += c[k] * c[3]
                    acc[3] += c[3]
            alpha = acc[3] / (sub * sub)
            rgb = [round(acc[k] / acc[3]) if acc[3] else 0 for k in range(3)]
            row += bytes(rgb + [round(alpha)])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def main():
    folder = os.path.join("packaging", "icons")
    os.makedirs(folder, exist_ok=True)
    write_svg(os.path.join(folder, "vellumor.svg"))
    for size in SIZES:
        with open(os.path.join(folder, "vellumor-%d.png" % size), "wb") as f:
            f.write(png(size))


if __name__ == "__main__":
    main()
