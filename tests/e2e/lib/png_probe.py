"""Reads the PNG screenshots the end-to-end tests take and probes pixels.

Only what our own writers and SDL/ImGui screenshots produce: 8-bit RGB or
RGBA, no interlace, any of the five row filters.
"""
import struct
import zlib


def load(path):
    """Returns (width, height, rows, bytes per pixel)."""
    data = open(path, "rb").read()
    pos, idat, w, h, ctype = 8, b"", 0, 0, 2
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, _depth, ctype = struct.unpack(">IIBB", body[:10])
        if kind == b"IDAT":
            idat += body
        pos += 12 + n
    bpp = 4 if ctype == 6 else 3
    raw, rows, prev, i = zlib.decompress(idat), [], bytearray(w * bpp), 0
    for _ in range(h):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + w * bpp])
        i += 1 + w * bpp
        if f == 0:  # unfiltered, as our own writer stores every row
            rows.append(line)
            prev = line
            continue
        for x in range(len(line)):
            a = line[x - bpp] if x >= bpp else 0
            b, c = prev[x], prev[x - bpp] if x >= bpp else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return w, h, rows, bpp


def px(img, x, y):
    """The (r, g, b) of one pixel of a loaded image."""
    bpp = img[3]
    return tuple(img[2][y][x * bpp:x * bpp + 3])


def count(img, x0, y0, x1, y1, pred):
    """How many pixels of the box satisfy pred((r, g, b))."""
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if pred(px(img, x, y)))
