#!/usr/bin/env python3
"""Draws the programs' icon and writes it as a .ico file (16 to 256 pixels).

The picture: a blue rounded square holding a disc, with an orange "+" badge (an add-on
for a media player). Drawn from shapes by supersampling, in plain Python, so the icon
can be made again without an image editor: python3 make_icon.py addon.ico
Every entry is a PNG, which Windows reads at any size since Vista, the oldest version the
programs' manifest names: a third of the bytes of 32-bit bitmaps, and every installer an
add-on author ships carries the icon.
"""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 256)

TOP = (0x2E, 0x86, 0xC8)
BOTTOM = (0x17, 0x4A, 0x86)
DISC = (0xF4, 0xF6, 0xF9)
GROOVE = (0xC9, 0xD4, 0xE0)
BADGE = (0xF2, 0x8C, 0x28)
WHITE = (0xFF, 0xFF, 0xFF)


def in_rounded_square(x, y, lo, hi, radius):
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def in_circle(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def colour_at(x, y):
    """RGBA of the picture at (x, y) in [0, 1] squared; painter's order."""
    colour = None
    if in_rounded_square(x, y, 0.04, 0.96, 0.2):
        t = (y - 0.04) / 0.92
        colour = tuple(round(a + (b - a) * t) for a, b in zip(TOP, BOTTOM)) + (255,)
    if in_circle(x, y, 0.44, 0.46, 0.31):
        colour = DISC + (255,)
        if not in_circle(x, y, 0.44, 0.46, 0.24) and in_circle(x, y, 0.44, 0.46, 0.26):
            colour = GROOVE + (255,)
        if in_circle(x, y, 0.44, 0.46, 0.11):
            colour = BOTTOM + (255,)
        if in_circle(x, y, 0.44, 0.46, 0.035):
            colour = DISC + (255,)
    if in_circle(x, y, 0.73, 0.73, 0.22):
        colour = BADGE + (255,)
        if (abs(x - 0.73) <= 0.035 and abs(y - 0.73) <= 0.13) or \
           (abs(y - 0.73) <= 0.035 and abs(x - 0.73) <= 0.13):
            colour = WHITE + (255,)
    return colour or (0, 0, 0, 0)


def render(size):
    """Rows of RGBA tuples, top row first."""
    samples = 4 if size <= 48 else 2
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    r += c[0] * c[3]
                    g += c[1] * c[3]
                    b += c[2] * c[3]
                    a += c[3]
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(r / a), round(g / a), round(b / a), round(a / samples ** 2)))
        rows.append(row)
    return rows


def png_entry(rows):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    size = len(rows)
    raw = b''.join(b'\0' + b''.join(bytes(p) for p in row) for row in rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def ico(entries):
    """ICONDIR, one ICONDIRENTRY per (size, data), then the data."""
    out = struct.pack('<HHH', 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    directory, blobs = b'', b''
    for size, data in entries:
        side = 0 if size >= 256 else size
        directory += struct.pack('<BBBBHHII', side, side, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return out + directory + blobs


def main():
    entries = []
    for size in SIZES:
        rows = render(size)
        entries.append((size, png_entry(rows)))
    with open(sys.argv[1], 'wb') as f:
        f.write(ico(entries))


if __name__ == '__main__':
    main()
