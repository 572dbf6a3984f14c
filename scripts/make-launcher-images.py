#!/usr/bin/env python3
"""Draws the launcher's few pictures as small TGA files in assets/img: 32-bit
with alpha, or 24-bit with a key colour in the top-left pixel."""
import os
import struct

OUT = os.path.join(os.path.dirname(__file__), "..", "assets", "img")


def tga(name, w, h, pixel):
    data = bytearray(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, 32, 0x28))
    for y in range(h):
        for x in range(w):
            r, g, b, a = pixel(x, y)
            data += bytes((b, g, r, a))
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def tga24(name, w, h, pixel):
    # Bottom-up rows (descriptor 0): the loader flips them like any TGA.
    data = bytearray(struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, 24, 0))
    for y in range(h - 1, -1, -1):
        for x in range(w):
            r, g, b = pixel(x, y)
            data += bytes((b, g, r))
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


KEY = (255, 0, 255)


def pad_nes(x, y):
    # The NES pad seen from above: a light grey shell, the dark face plate,
    # the cross, the grey Select/Start strip and the two red buttons. The
    # magenta key colour outside the shell turns transparent when loaded.
    def rounded(x0, y0, x1, y1, r):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - 1 - r)
        cy = min(max(y, y0 + r), y1 - 1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    def disc(cx, cy, r):
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    if not rounded(4, 4, 236, 152, 10):
        return KEY
    if disc(180, 96, 13) or disc(212, 96, 13):
        return (200, 32, 36)
    if (48 <= x < 64 and 62 <= y < 118) or (28 <= x < 84 and 82 <= y < 98):
        return (10, 10, 12)
    if rounded(96, 96, 122, 104, 4) or rounded(130, 96, 156, 104, 4):
        return (30, 30, 32)
    if rounded(90, 56, 162, 128, 6):
        return (150, 150, 154)
    if rounded(14, 40, 226, 140, 8):
        return (52, 52, 58)
    return (196, 196, 200)


def boxart(x, y):
    # A dark cover with a red band and a light emblem square.
    if 20 <= y < 44:
        return (229, 50, 39, 255)
    if 60 <= x < 100 and 70 <= y < 130:
        return (236, 236, 238, 255)
    return (25, 27, 31, 255)


def brand(x, y):
    # Red rounded plate with a white bar.
    inside = 2 <= x < 62 and 2 <= y < 30
    if not inside:
        return (0, 0, 0, 0)
    if 12 <= y < 20 and 10 <= x < 54:
        return (255, 255, 255, 255)
    return (229, 50, 39, 255)


def disc(colour):
    def px(x, y):
        dx, dy = x - 15.5, y - 15.5
        return colour + (255,) if dx * dx + dy * dy <= 15 * 15 else (0, 0, 0, 0)
    return px


os.makedirs(OUT, exist_ok=True)
tga("boxart.tga", 160, 200, boxart)
tga("brand_nes.tga", 64, 32, brand)
tga24("pad_nes.tga", 240, 156, pad_nes)
tga("verdict_ok.tga", 32, 32, disc((70, 227, 155)))
tga("verdict_warn.tga", 32, 32, disc((245, 178, 60)))
tga("verdict_bad.tga", 32, 32, disc((241, 82, 82)))
tga("verdict_none.tga", 32, 32, disc((135, 144, 168)))
