"""Draws the program's icon (as app/icons/sonavel.svg: a sine over a square
wave on a dark rounded face) into a Windows .ico of 16, 32 and 48 pixels.
Usage: make_icon.py OUTPUT.ico"""

import math
import struct
import sys

FACE_TOP = (0x2F, 0x4F, 0x6F)
FACE_BOTTOM = (0x14, 0x26, 0x3A)
EDGE = (0x0B, 0x16, 0x22)
AXIS = (0x5D, 0x7D, 0x9C)
SINE = (0x7F, 0xE3, 0xA0)
SQUARE = (0xF2, 0xC1, 0x4E)


def inside_face(x, y):
    """Whether (x, y), in the 128-unit drawing, lies on the rounded face."""
    r = 18
    cx = min(max(x, 6 + r), 122 - r)
    cy = min(max(y, 6 + r), 122 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and 6 <= x <= 122 and 6 <= y <= 122


def colour_at(x, y):
    """The colour (with alpha) of the drawing at (x, y)."""
    if not inside_face(x, y):
        return (0, 0, 0, 0)
    if not inside_face(x - 2, y) or not inside_face(x + 2, y) or not inside_face(x, y - 2) \
            or not inside_face(x, y + 2):
        return EDGE + (255,)
    if 18 <= x <= 102:
        sine = 64 - 34 * math.sin((x - 18) / 84 * 3 * math.pi)
        if abs(y - sine) <= 4.5:
            return SINE + (255,)
        high = int((x - 18) // 12) % 2 == 1
        level = 88 if high else 100
        edge = abs((x - 18) % 12) < 1.5 and x > 19
        if abs(y - level) <= 1.5 or (edge and 88 <= y <= 100):
            return SQUARE + (230,)
    if abs(y - 64) <= 1 and 18 <= x <= 110:
        return AXIS + (255,)
    t = (y - 6) / 116
    return tuple(round(a + (b - a) * t) for a, b in zip(FACE_TOP, FACE_BOTTOM)) + (255,)


def image(size):
    """A 32-bit BMP image for the .ico, sampled 4 x 4 per pixel."""
    rows = []
    for py in range(size - 1, -1, -1):  # bottom-up
        row = b""
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(4):
                for sx in range(4):
                    c = colour_at((px + (sx + 0.5) / 4) * 128 / size,
                                  (py + (sy + 0.5) / 4) * 128 / size)
                    a = c[3]
                    for i in range(3):
                        acc[i] += c[i] * a
                    acc[3] += a
            alpha = acc[3] / 16
            rgb = [round(acc[i] / acc[3]) if acc[3] else 0 for i in range(3)]
            row += bytes((rgb[2], rgb[1], rgb[0], round(alpha)))
        rows.append(row)
    pixels = b"".join(rows)
    mask = b"\0" * (((size + 31) // 32) * 4 * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask),
                         0, 0, 0, 0)
    return header + pixels + mask


def main():
    sizes = (16, 32, 48)
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s, s, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


main()
