#!/usr/bin/env python3
"""Writes the small example images of the demo tree (run from any folder).

The pictures are drawn here from simple patterns, so the example content is
the project's own: an 8x8 checker board (PNG, RGB), a 16x8 sky gradient with
alpha (PNG, RGBA), a 4x4 colour bar (BMP, 24-bit) and a draft picture inside
a "__" folder that the converter skips.
"""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "content")


def png(path, width, height, channels, pixel):
    colour_type = {3: 2, 4: 6}[channels]
    rows = b""
    for y in range(height):
        rows += b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
            + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def bmp(path, width, height, pixel):
    row_size = (width * 3 + 3) & ~3
    pixels = b""
    for y in reversed(range(height)):  # bottom-up rows
        row = b"".join(bytes(reversed(pixel(x, y))) for x in range(width))  # BGR
        pixels += row + b"\x00" * (row_size - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def main():
    os.makedirs(os.path.join(HERE, "textures"), exist_ok=True)
    os.makedirs(os.path.join(HERE, "__drafts"), exist_ok=True)
    png(os.path.join(HERE, "textures", "checker.png"), 8, 8, 3,
        lambda x, y: (230, 230, 230) if (x + y) % 2 == 0 else (40, 40, 40))
    png(os.path.join(HERE, "textures", "Sky_Gradient.png"), 16, 8, 4,
        lambda x, y: (90 + y * 20, 140 + y * 12, 250, 255 - x * 8))
    bmp(os.path.join(HERE, "colour_bars.bmp"), 4, 4,
        lambda x, y: [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)][x])
    png(os.path.join(HERE, "__drafts", "draft.png"), 4, 4, 3, lambda x, y: (255, 0, 255))


if __name__ == "__main__":
    main()
