#!/usr/bin/env python3
"""Draws the launcher's save-media pictures as 32-bit TGA files: the memory
card, the empty Transfer Pak and the cartridge in its five colours.
Usage: card_pictures.py OUTPUT_FOLDER"""
import os
import struct
import sys


def canvas(w, h):
    return [[(0, 0, 0, 0)] * w for _ in range(h)]


def rounded(img, x0, y0, x1, y1, r, col):
    for y in range(max(0, y0), min(len(img), y1)):
        for x in range(max(0, x0), min(len(img[0]), x1)):
            dx = max(x0 + r - x - 0.5, 0, x - (x1 - r) + 0.5)
            dy = max(y0 + r - y - 0.5, 0, y - (y1 - r) + 0.5)
            if dx * dx + dy * dy <= r * r:
                img[y][x] = col


def notch(img, x0, y0, x1, y1):
    for y in range(y0, y1):
        for x in range(x0, x1):
            if x - x0 <= y - y0:
                img[y][x] = (0, 0, 0, 0)


def write_tga(path, img):
    h, w = len(img), len(img[0])
    head = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, 32, 0x28)
    body = bytearray()
    for row in img:
        for r, g, b, a in row:
            body += bytes((b, g, r, a))
    with open(path, "wb") as f:
        f.write(head + body)


def memcard():
    img = canvas(74, 82)
    rounded(img, 0, 0, 74, 82, 6, (58, 60, 68, 255))
    rounded(img, 3, 3, 71, 79, 5, (88, 91, 102, 255))
    rounded(img, 10, 8, 64, 44, 3, (226, 228, 236, 255))      # label
    rounded(img, 16, 16, 58, 20, 1, (150, 60, 200, 255))      # label stripes
    rounded(img, 16, 26, 48, 29, 1, (120, 124, 138, 255))
    for i in range(8):                                         # contacts
        rounded(img, 8 + i * 8, 66, 13 + i * 8, 79, 1, (212, 175, 55, 255))
    notch(img, 0, 0, 12, 12)
    return img


def tpak():
    img = canvas(88, 112)
    rounded(img, 6, 0, 82, 112, 8, (52, 54, 60, 255))
    rounded(img, 10, 4, 78, 108, 6, (84, 87, 96, 255))
    rounded(img, 18, 10, 70, 58, 4, (30, 31, 36, 255))         # cartridge slot
    rounded(img, 24, 16, 64, 52, 3, (64, 66, 74, 255))
    rounded(img, 0, 76, 88, 100, 4, (40, 42, 48, 255))          # connector
    for i in range(9):
        rounded(img, 6 + i * 9, 82, 11 + i * 9, 96, 1, (200, 168, 60, 255))
    return img


def cart(body):
    img = canvas(56, 56)
    shade = tuple(max(0, int(c * 0.72)) for c in body[:3]) + (255,)
    rounded(img, 8, 2, 48, 54, 4, shade)
    rounded(img, 10, 4, 46, 52, 3, body)
    rounded(img, 14, 10, 42, 34, 2, (236, 236, 240, 255))       # label
    rounded(img, 16, 40, 40, 44, 1, shade)                       # grip lines
    rounded(img, 16, 46, 40, 49, 1, shade)
    notch(img, 38, 2, 48, 12)
    return img


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_tga(os.path.join(out, "memcard.tga"), memcard())
    write_tga(os.path.join(out, "tpak_empty.tga"), tpak())
    colours = {"empty": (150, 154, 166, 255), "red": (214, 52, 48, 255), "blue": (46, 98, 214, 255),
               "yellow": (236, 196, 40, 255), "green": (52, 170, 82, 255)}
    for name, col in colours.items():
        write_tga(os.path.join(out, f"cart_{name}.tga"), cart(col))


if __name__ == "__main__":
    main()
