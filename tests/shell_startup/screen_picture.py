#!/usr/bin/env python3
"""Where the show's picture is on an X screen dump (xwd -root).

Usage: screen_picture.py DUMP AREA_X AREA_Y AREA_W AREA_H MODE_W MODE_H [PNG]

The show's 512x256 frame sits centred in its mode, and the mode is enlarged
into the area (the display, or the window's inside) as large as it fits, its
shape kept. Prints the lit rectangle found and the one expected, and exits 0
when they agree: nothing lit in the area outside the expected rectangle, and the lit part
reaching each of its edges to within 8 of the frame's pixels.
Exits 1 when they do not, 2 on a dump it cannot read. PNG, when given, gets
the whole screen, for a person to look at.
"""
import re
import struct
import sys
import zlib

FRAME_W, FRAME_H = 512, 256
LIT = re.compile(rb"[\x40-\xff]")  # a channel of at least 64 of 255


def read_xwd(path):
    data = open(path, "rb").read()
    if len(data) < 100:
        raise ValueError("short dump")
    fields = struct.unpack(">25I", data[:100])
    header_size, bpp, bytes_per_line = fields[0], fields[11], fields[12]
    width, height, ncolors = fields[4], fields[5], fields[19]
    byte_order = fields[7]
    # A GL client may turn the dump into 3-byte pixels (rows still padded).
    size = bpp // 8
    if size not in (3, 4) or bytes_per_line < width * size or byte_order != 0:
        raise ValueError(f"dump of {bpp} bits per pixel, {bytes_per_line} bytes per row, byte order {byte_order}: "
                         "only 24- and 32-bit LSB-first pixels are read")
    start = header_size + 12 * ncolors
    if len(data) < start + bytes_per_line * height:
        raise ValueError("truncated dump")
    rows = []
    for y in range(height):
        row = data[start + y * bytes_per_line:start + y * bytes_per_line + width * size]
        if size == 3:
            wide = bytearray(width * 4)
            wide[0::4], wide[1::4], wide[2::4] = row[0::3], row[1::3], row[2::3]
            row = bytes(wide)
        rows.append(row)
    return width, height, rows


def lit_box(width, rows):
    top = bottom = None
    left, right = width, -1
    for y, row in enumerate(rows):
        if LIT.search(row) is None:
            continue
        # Pixels are B, G, R and an unused byte that must not count as light.
        first = None
        for m in LIT.finditer(row):
            if m.start() % 4 != 3:
                first = m.start() // 4
                break
        if first is None:
            continue
        rev = row[::-1]
        last = None
        for m in LIT.finditer(rev):
            i = len(row) - 1 - m.start()
            if i % 4 != 3:
                last = i // 4
                break
        top = y if top is None else top
        bottom = y
        left, right = min(left, first), max(right, last)
    if top is None:
        return None
    return left, top, right + 1, bottom + 1


def fit(src_w, src_h, w, h):
    """Largest src-shaped size within w x h, centred: (x, y, w, h)."""
    if w * src_h <= h * src_w:
        fh = round(src_h * w / src_w)
        return 0, (h - fh) // 2, w, fh
    fw = round(src_w * h / src_h)
    return (w - fw) // 2, 0, fw, h


def write_png(path, width, rows):
    raw = bytearray()
    for row in rows:
        rgb = bytearray(width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::4], row[1::4], row[0::4]
        raw += b"\0" + rgb

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b"")
    open(path, "wb").write(png)


def main(argv):
    if len(argv) not in (8, 9):
        print(__doc__, file=sys.stderr)
        return 2
    ax, ay, aw, ah, mw, mh = (int(v) for v in argv[2:8])
    try:
        width, height, rows = read_xwd(argv[1])
    except (OSError, ValueError) as e:
        print(f"cannot read {argv[1]}: {e}")
        return 2
    if len(argv) == 9:
        write_png(argv[8], width, rows)
    mx, my, mwid, mhei = fit(mw, mh, aw, ah)
    scale = mwid / mw
    fx = ax + mx + round((mw - FRAME_W) / 2 * scale)
    fy = ay + my + round((mh - FRAME_H) / 2 * scale)
    want = (fx, fy, fx + round(FRAME_W * scale), fy + round(FRAME_H * scale))
    # Only the area counts: a window manager's frame around it may be lit.
    area = [row[ax * 4:(ax + aw) * 4] for row in rows[ay:ay + ah]]
    got = lit_box(aw, area)
    if got is not None:
        got = (got[0] + ax, got[1] + ay, got[2] + ax, got[3] + ay)
    print(f"screen {width}x{height} mode {mwid}x{mhei} at {ax + mx},{ay + my}; picture expected {want}, lit {got}")
    if got is None:
        return 1
    # The frame's black rim and the few dark rows or columns an effect may
    # leave at its edges: a picture of another size misses by far more.
    rim = round(8 * scale)
    outside = got[0] < want[0] - 1 or got[1] < want[1] - 1 or got[2] > want[2] + 1 or got[3] > want[3] + 1
    short = got[0] > want[0] + rim or got[1] > want[1] + rim or got[2] < want[2] - rim or got[3] < want[3] - rim
    return 1 if outside or short else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
