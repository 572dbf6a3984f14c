#!/usr/bin/env python3
"""Draws the launcher's few pictures as small 32-bit TGA files in assets/img."""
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
tga("verdict_ok.tga", 32, 32, disc((70, 227, 155)))
tga("verdict_warn.tga", 32, 32, disc((245, 178, 60)))
tga("verdict_bad.tga", 32, 32, disc((241, 82, 82)))
tga("verdict_none.tga", 32, 32, disc((135, 144, 168)))
