#!/usr/bin/env python3
"""Writes the small example images of the demo tree (run from any folder).

The pictures are drawn here from simple patterns, so the example content is
the project's own: an 8x8 checker board (PNG, RGB), a 16x8 sky gradient with
alpha (PNG, RGBA), a 4x4 colour bar (BMP, 24-bit) and a draft picture inside
a "__" folder that the converter skips.

The "materials" folder exercises the texture name rules and source kinds: a
height map named "_bump" (becomes a "_normal" map), a specular map with its
"_alpha" image (merged into RGBA; the alpha image itself is skipped), a DDS
file with a DXT1 mip chain (re-saved as a texture file) and a sign picture
that the configuration sends to a ttc texture.

The "poi" tree holds one place, "harbour", with a quay texture; the "xref"
tree the hangar's colour map and its "_bump" height map.
"""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "content")
POI = os.path.join(os.path.dirname(os.path.abspath(__file__)), "poi")
XREF = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xref")


def png(path, width, height, channels, pixel):
    colour_type = {1: 0, 3: 2, 4: 6}[channels]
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


def dds_dxt1(path, size, colours):
    """A DXT1 DDS of size x size with a full mip chain, level i one solid colour."""
    def rgb565(r, g, b):
        return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)

    levels = []
    side = size
    while True:
        colour = rgb565(*colours[len(levels) % len(colours)])
        block = struct.pack("<HHI", colour, colour, 0)
        levels.append(block * (((side + 3) // 4) ** 2))
        if side == 1:
            break
        side //= 2
    header = bytearray(128)
    struct.pack_into("<4sIIIIII", header, 0, b"DDS ", 124, 0x21007, size, size, 0, 0)
    struct.pack_into("<I", header, 28, len(levels))
    struct.pack_into("<II4s", header, 76, 32, 4, b"DXT1")
    with open(path, "wb") as f:
        f.write(bytes(header) + b"".join(levels))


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

    materials = os.path.join(HERE, "materials")
    os.makedirs(materials, exist_ok=True)
    png(os.path.join(materials, "stone_bump.png"), 16, 16, 1,
        lambda x, y: (128 + (40 if (x // 4 + y // 4) % 2 else -40),))
    png(os.path.join(materials, "stone_specular.png"), 8, 8, 3, lambda x, y: (200, 190, 170))
    png(os.path.join(materials, "stone_specular_alpha.png"), 8, 8, 1, lambda x, y: (x * 32,))
    dds_dxt1(os.path.join(materials, "panel.dds"), 16,
             [(200, 40, 40), (40, 200, 40), (40, 40, 200)])
    png(os.path.join(materials, "sign.png"), 16, 16, 3,
        lambda x, y: (250, 220, 0) if 4 <= x < 12 and 4 <= y < 12 else (20, 20, 20))

    harbour = os.path.join(POI, "harbour")
    os.makedirs(harbour, exist_ok=True)
    png(os.path.join(harbour, "quay.png"), 16, 16, 3,
        lambda x, y: (120, 110, 100) if (y // 4) % 2 else (150, 140, 130))

    hangar = os.path.join(XREF, "hangar")
    os.makedirs(hangar, exist_ok=True)
    png(os.path.join(hangar, "hangar_color.png"), 16, 16, 3,
        lambda x, y: (90, 100, 110) if x % 4 else (60, 70, 80))
    png(os.path.join(hangar, "hangar_bump.png"), 16, 16, 1, lambda x, y: (255 if x % 4 else 0,))


if __name__ == "__main__":
    main()
