#!/usr/bin/env python3
"""Draws the preview pane's two cursors and writes them as picture files.

    plugin/bundle/make_cursors.py [--preview DIR]

writes Resources/CursorPreviewHand.pct (an open hand: the pane can be
dragged) and Resources/CursorPreviewDrag.pct (a closed hand: dragging), 16 x
16 with black outlines, white fill and transparent surroundings. A picture
file is 512 header bytes, then our picture data: the little-endian record
picSize (16 bits), picFrame (top, left, bottom, right, 16 bits each) and the
payload tag 'PNGf', followed by the PNG image. With --preview, 8x enlarged
PNGs land in DIR for looking at.
"""
import os
import struct
import sys
import zlib

# '.' transparent, 'X' black outline, 'o' white fill. The hot spot is the
# centre pixel (7, 7), where the palm is.
HAND = [
    ".......XX.......",
    "....XXXooXXX....",
    "...XooXooXooX...",
    "...XooXooXooXXX.",
    "...XooXooXooXooX",
    "...XooXooXooXooX",
    ".XXXooXooXooXooX",
    "XooXoooooooooooX",
    ".XooXooooooooooX",
    "..XooooooooooooX",
    "...XoooooooooooX",
    "....XoooooooooX.",
    ".....XooooooooX.",
    ".....XoooooooX..",
    "......XooooooX..",
    "......XXXXXXXX..",
]

DRAG = [
    "................",
    "................",
    "................",
    "....XX.XX.XX....",
    "...XooXooXooXX..",
    "...XooXooXooXoX.",
    "....XoooooooooX.",
    "...XXoooooooooX.",
    "..XooooooooooX..",
    "..XooooooooooX..",
    "...XoooooooooX..",
    "....XooooooooX..",
    "....XoooooooX...",
    ".....XooooooX...",
    ".....XooooooX...",
    ".....XXXXXXXX...",
]

COLOURS = {".": (0, 0, 0, 0), "X": (0, 0, 0, 255), "o": (255, 255, 255, 255)}


def png(rows, scale=1):
    """RGBA PNG bytes of the drawing, each pixel scale x scale."""
    width, height = len(rows[0]) * scale, len(rows) * scale
    raw = bytearray()
    for row in rows:
        line = bytearray([0])  # no filter
        for ch in row:
            line += bytes(COLOURS[ch]) * scale
        raw += bytes(line) * scale

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def picture_file(rows):
    data = png(rows)
    record_size = 2 + 8 + 4
    record = struct.pack("<Hhhhh", (record_size + len(data)) & 0xFFFF, 0, 0, len(rows), len(rows[0]))
    return bytes(512) + record + b"PNGf"[::-1] + data


def main(argv):
    for rows in (HAND, DRAG):
        assert len(rows) == 16 and all(len(r) == 16 for r in rows)
    here = os.path.dirname(os.path.abspath(__file__))
    for name, rows in (("CursorPreviewHand", HAND), ("CursorPreviewDrag", DRAG)):
        with open(os.path.join(here, "Resources", name + ".pct"), "wb") as f:
            f.write(picture_file(rows))
        if len(argv) == 3 and argv[1] == "--preview":
            with open(os.path.join(argv[2], name + ".png"), "wb") as f:
                f.write(png(rows, 8))


if __name__ == "__main__":
    main(sys.argv)
