#!/usr/bin/env python3
"""Draws the quillmarquee icon and writes every icon file the program ships.

The picture is a sheet of letter paper with a folded corner and three lines
of text, light grey on a dark navy field inside a thin steel-blue frame. It is
described once, in a 16 x 16 design grid, and rendered at each size by
supersampling, so every file shows the same picture with soft edges.

Usage: draw_icons.py [--out DIR]   (DIR defaults to the repository's icons/)
"""

import argparse
import math
import pathlib
import struct
import sys
import zlib

# The design grid: one unit is one pixel of the 16 x 16 window icon. Every
# size drawn is a multiple of it, so the frame lands on whole pixels.
GRID = 16

FIELD = (15, 22, 40)
FRAME = (30, 57, 95)
FRAME_CORNER = (19, 33, 58)
SHEET = (222, 228, 236)
FOLD = (146, 157, 176)
TEXT = (70, 79, 96)

# Samples per pixel side where an edge crosses the pixel.
SUPERSAMPLE = 8

# File names and the sizes drawn into them.
PNG_FILES = (
    ("icon-16.png", 16),
    ("32x32.png", 32),
    ("128x128.png", 128),
    ("128x128@2x.png", 256),
    ("icon.png", 512),
)
RAW_FILE = ("icon-16.rgba", 16)
ICO_FILE = ("icon.ico", (16, 32, 48, 256))
ICNS_FILE = ("icon.icns", (("ic07", 128), ("ic08", 256), ("ic09", 512)))


def box(x0, y0, x1, y1, radius=0.0):
    """Signed distance to an axis-aligned box with optionally rounded corners."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def sdf(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius

    return sdf


def half_plane(ax, ay, bx, by):
    """Signed distance to the half-plane left of the line a->b as seen on screen."""
    length = math.hypot(bx - ax, by - ay)
    nx, ny = (ay - by) / length, (bx - ax) / length

    def sdf(x, y):
        return (x - ax) * nx + (y - ay) * ny

    return sdf


def intersect(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def polygon(*points):
    """Signed distance bound for a convex polygon listed anticlockwise on screen."""
    edges = [half_plane(*a, *b) for a, b in zip(points, points[1:] + points[:1])]
    return intersect(*edges)


def capsule(ax, ay, bx, by, radius):
    """Signed distance to a stroke from a to b with round caps."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def sdf(x, y):
        t = 0.0 if length2 == 0 else ((x - ax) * dx + (y - ay) * dy) / length2
        t = min(max(t, 0.0), 1.0)
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - radius

    return sdf


def subtract(shape, hole):
    return lambda x, y: max(shape(x, y), -hole(x, y))


def everywhere(x, y):
    return -math.inf


def scene():
    """The picture as layers from bottom to top: (colour, signed distance)."""
    last = GRID - 1
    outer = box(0, 0, GRID, GRID)
    inner = box(1, 1, last, last)
    corners = union(box(0, 0, 1, 1), box(last, 0, GRID, 1),
                    box(0, last, 1, GRID), box(last, last, GRID, GRID))

    # The sheet spans rows 3 to 12 and columns 4 to 11; its top right corner
    # is folded down along the diagonal from (9, 3) to (12, 6).
    fold_top, fold_right = (9, 3), (12, 6)
    sheet = intersect(box(4, 3, 12, 13, radius=0.75),
                      half_plane(*fold_right, *fold_top))
    flap = polygon(fold_top, (9, 6), fold_right)

    # Three lines of text, the last one short as at the end of a paragraph.
    text = union(capsule(5.5, 7.5, 10.5, 7.5, 0.5),
                 capsule(5.5, 9.5, 10.5, 9.5, 0.5),
                 capsule(5.5, 11.5, 8.5, 11.5, 0.5))

    return (
        (FIELD, everywhere),
        (FRAME, subtract(outer, inner)),
        (FRAME_CORNER, corners),
        (SHEET, sheet),
        (FOLD, flap),
        (TEXT, text),
    )


def render(size):
    """Renders the picture as RGBA bytes, rows top to bottom, fully opaque."""
    layers = scene()
    scale = GRID / size
    offsets = [(i + 0.5) / SUPERSAMPLE * scale for i in range(SUPERSAMPLE)]
    pixels = [None] * (size * size)

    def visible_layers(col, row, width, height):
        # A layer whose edge lies farther from the block's centre than half
        # the block's diagonal covers all of the block or none of it. The
        # block thus shows the topmost layer covering all of it, plus the
        # layers above that whose edges may cross it.
        cx, cy = (col + width / 2) * scale, (row + height / 2) * scale
        reach = math.hypot(width, height) / 2 * scale
        base, crossing = None, []
        for colour, sdf in layers:
            distance = sdf(cx, cy)
            if distance < -reach:
                base, crossing = colour, []
            elif distance <= reach:
                crossing.append((colour, sdf))
        return base, crossing

    def sample_pixel(col, row, base, crossing):
        total = [0, 0, 0]
        for dy in offsets:
            for dx in offsets:
                x, y = col * scale + dx, row * scale + dy
                colour = base
                for layer_colour, sdf in crossing:
                    if sdf(x, y) < 0:
                        colour = layer_colour
                for channel in range(3):
                    total[channel] += colour[channel]
        count = SUPERSAMPLE * SUPERSAMPLE
        return tuple(round(c / count) for c in total)

    def fill(col, row, width, height):
        base, crossing = visible_layers(col, row, width, height)
        if not crossing:
            for y in range(row, row + height):
                pixels[y * size + col:y * size + col + width] = [base] * width
        elif width == 1 and height == 1:
            pixels[row * size + col] = sample_pixel(col, row, base, crossing)
        elif width >= height:
            half = width // 2
            fill(col, row, half, height)
            fill(col + half, row, width - half, height)
        else:
            half = height // 2
            fill(col, row, width, half)
            fill(col, row + half, width, height - half)

    fill(0, 0, size, size)
    return b"".join(bytes(colour) + b"\xff" for colour in pixels)


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def encode_png(size, rgba):
    """Encodes square RGBA pixels as an 8-bit truecolour-with-alpha PNG."""
    stride = size * 4
    scanlines = b"".join(b"\x00" + rgba[row * stride:(row + 1) * stride]
                         for row in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib.compress(scanlines, 9))
            + png_chunk(b"IEND", b""))


def encode_ico(images):
    """Packs (size, png) pairs into a Windows icon with PNG-compressed images."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries, payload = b"", b""
    for size, png in images:
        # The directory stores 256 as 0, since a size field is one byte.
        side = 0 if size == 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset)
        offset += len(png)
        payload += png
    return directory + entries + payload


def encode_icns(entries):
    """Packs (type, png) pairs into an Apple icon file; lengths count headers."""
    body = b"".join(kind.encode("ascii") + struct.pack(">I", 8 + len(png)) + png
                    for kind, png in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def write_icons(out_dir):
    """Draws every size once and writes all icon files into out_dir."""
    out_dir.mkdir(parents=True, exist_ok=True)
    sizes = ({size for _, size in PNG_FILES} | {RAW_FILE[1]}
             | set(ICO_FILE[1]) | {size for _, size in ICNS_FILE[1]})
    pictures = {size: render(size) for size in sorted(sizes)}
    pngs = {size: encode_png(size, rgba) for size, rgba in pictures.items()}

    written = {}
    for name, size in PNG_FILES:
        written[name] = pngs[size]
    written[RAW_FILE[0]] = pictures[RAW_FILE[1]]
    written[ICO_FILE[0]] = encode_ico([(size, pngs[size]) for size in ICO_FILE[1]])
    written[ICNS_FILE[0]] = encode_icns([(kind, pngs[size]) for kind, size in ICNS_FILE[1]])
    for name, data in written.items():
        (out_dir / name).write_bytes(data)
    return sorted(written)


def main(argv):
    default_out = pathlib.Path(__file__).resolve().parents[2] / "icons"
    parser = argparse.ArgumentParser(description="Draw the quillmarquee icons.")
    parser.add_argument("--out", type=pathlib.Path, default=default_out,
                        help="folder that receives the icon files")
    args = parser.parse_args(argv)
    for name in write_icons(args.out):
        print(args.out / name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
