"""Tells the launcher's dashboard in a capture of the screen.

    python3 launcher_picture.py PICTURE.png...

For each picture one line: "PICTURE: X Y", the centre of the PLAY button as
the picture shows it, when it is the dashboard, else "PICTURE: reason".
Exit 0 when every picture is the dashboard, else 1. The
dashboard: most of the picture is the theme's dark background (dark, but not
the pure black of a window that has drawn nothing), there is text, and the
PLAY button is a solid block of the accent red in the lower right.
"""
import sys

from png_probe import load


def pixels(img, x0, y0, x1, y1, step=1):
    """(x, y, r, g, b) for the pixels of a box, every step-th in both axes."""
    bpp = img[3]
    for y in range(y0, y1, step):
        row = img[2][y]
        a, b = x0 * bpp, x1 * bpp
        s = bpp * step
        for i, (r, g, bl) in enumerate(zip(row[a:b:s], row[a + 1:b:s], row[a + 2:b:s])):
            yield x0 + i * step, y, r, g, bl


def play_box(img):
    """The box (x0, y0, x1, y1) of the PLAY button in the lower right
    quarter: the tallest band of rows that each hold a long stretch of accent
    red (the thin rule above the footer is a band of a row or two), across
    the columns that are red in most of its rows. None when there is none."""
    w, h = img[0], img[1]
    x0, y0 = w // 2, h * 3 // 4
    red = {}
    for x, y, r, g, b in pixels(img, x0, y0, w, h):
        if r >= 120 and r > 2 * g and r > 2 * b:
            red.setdefault(y, []).append(x)
    bands, band = [], []
    for y in range(y0, h + 1):
        if len(red.get(y, ())) >= 100:  # the button is 210 wide at the smallest scale
            band.append(y)
        elif band:
            bands.append(band)
            band = []
    if not bands:
        return None
    rows = max(bands, key=len)
    if len(rows) < 20:  # and 46 high
        return None
    hits = {}
    for y in rows:
        for x in red[y]:
            hits[x] = hits.get(x, 0) + 1
    cols = [x for x, n in hits.items() if n * 2 >= len(rows)]
    return min(cols), rows[0], max(cols) + 1, rows[-1] + 1


def why_not_dashboard(img):
    total = black = dark = text = 0
    for _x, _y, r, g, b in pixels(img, 0, 0, img[0], img[1], 3):
        total += 1
        if r == g == b == 0:
            black += 1
        elif max(r, g, b) < 70:
            dark += 1
        elif min(r, g, b) >= 180:
            text += 1
    if black * 2 >= total:
        return "mostly black: %d of %d pixels" % (black, total)
    if dark * 2 < total:
        return "not the dark background: %d of %d pixels" % (dark, total)
    if text < 100:
        return "no text: %d bright pixels" % text
    return None


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: launcher_picture.py PICTURE.png...")
    ok = True
    for path in sys.argv[1:]:
        img = load(path)
        reason = why_not_dashboard(img)
        box = play_box(img) if not reason else None
        if not reason and box is None:
            reason = "no PLAY button in the lower right"
        if reason:
            print("%s: %s" % (path, reason))
            ok = False
        else:
            print("%s: %d %d" % (path, (box[0] + box[2]) // 2, (box[1] + box[3]) // 2))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
