#!/usr/bin/env python3
"""Checks the icon files in icons/ against the window icon's description.

Run: python3 -m unittest discover -s tools/icons -v   (from the repository)
"""

import pathlib
import struct
import tempfile
import unittest
import zlib

import draw_icons

ICONS = pathlib.Path(__file__).resolve().parents[2] / "icons"

# The window icon's colours as described, and how far "about" may stray.
FRAME = (30, 57, 95)
FRAME_CORNER = (19, 33, 58)
FIELD = (15, 22, 40)
TOLERANCE = 4


def decode_png(data):
    """Decodes an 8-bit RGBA PNG into (width, height, RGBA bytes)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG signature"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert crc == zlib.crc32(kind + body), f"bad CRC in {kind!r}"
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    assert (depth, colour_type, interlace) == (8, 6, 0), "not 8-bit RGBA"
    raw, stride, out = zlib.decompress(idat), width * 4, bytearray()
    previous = bytearray(stride)
    for row in range(height):
        start = row * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up, up_left = previous[i], previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else up_left
                line[i] = (line[i] + pred) & 0xFF
            else:
                assert kind == 0, f"unknown filter {kind}"
        out += line
        previous = line
    return width, height, bytes(out)


def ico_images(data):
    """The (size, png) pairs of an icon file, checking its directory."""
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    assert (reserved, kind) == (0, 1), "not an icon directory"
    images, expected_offset = [], 6 + 16 * count
    for index in range(count):
        entry = data[6 + 16 * index:22 + 16 * index]
        width, height, colours, _, planes, bits, length, offset = struct.unpack("<BBBBHHII", entry)
        assert (colours, planes, bits) == (0, 1, 32), "entry is not 32-bit"
        assert offset == expected_offset, "images are not packed in order"
        png = data[offset:offset + length]
        assert len(png) == length, "image runs past the end of the file"
        size = width or 256
        assert width == height, "image is not square"
        images.append((size, png))
        expected_offset += length
    assert expected_offset == len(data), "trailing bytes after the last image"
    return images


def icns_images(data):
    """The (type, png) pairs of an Apple icon file, checking every length."""
    assert data[:4] == b"icns", "not an icns file"
    (total,) = struct.unpack(">I", data[4:8])
    assert total == len(data), "header length differs from the file size"
    images, pos = [], 8
    while pos < total:
        kind = data[pos:pos + 4].decode("ascii")
        (length,) = struct.unpack(">I", data[pos + 4:pos + 8])
        assert length > 8 and pos + length <= total, f"bad length for {kind}"
        images.append((kind, data[pos + 8:pos + length]))
        pos += length
    return images


def pictures(name, data):
    """Every picture a file holds, as (label, width, height, RGBA bytes)."""
    if name.endswith(".rgba"):
        return [(name, 16, 16, data)]
    if name.endswith(".png"):
        return [(name, *decode_png(data))]
    entries = ico_images(data) if name.endswith(".ico") else icns_images(data)
    return [(f"{name}:{label}", *decode_png(png)) for label, png in entries]


def downsample(width, rgba, target):
    """Averages square blocks so a large picture can be set beside a small one."""
    block = width // target
    out = []
    for row in range(target):
        for col in range(target):
            for channel in range(4):
                values = [rgba[((row * block + y) * width + col * block + x) * 4 + channel]
                          for y in range(block) for x in range(block)]
                out.append(sum(values) / len(values))
    return out


def pixel(rgba, col, row):
    return tuple(rgba[(row * 16 + col) * 4:(row * 16 + col) * 4 + 4])


class WindowIconTest(unittest.TestCase):
    """The raw 16 x 16 picture that the program compiles in."""

    @classmethod
    def setUpClass(cls):
        cls.rgba = (ICONS / "icon-16.rgba").read_bytes()

    def test_is_1024_opaque_bytes(self):
        self.assertEqual(len(self.rgba), 1024)
        self.assertEqual(set(self.rgba[3::4]), {255})

    def test_frame_corners_and_field_colours(self):
        corners = {(0, 0), (15, 0), (0, 15), (15, 15)}
        cases = []
        for row in range(16):
            for col in range(16):
                on_frame = row in (0, 15) or col in (0, 15)
                in_figure_area = 3 <= row <= 12 and 3 <= col <= 12
                if (col, row) in corners:
                    cases.append(((col, row), FRAME_CORNER))
                elif on_frame:
                    cases.append(((col, row), FRAME))
                elif not in_figure_area:
                    cases.append(((col, row), FIELD))
        for (col, row), expected in cases:
            with self.subTest(col=col, row=row):
                actual = pixel(self.rgba, col, row)[:3]
                for got, want in zip(actual, expected):
                    self.assertLessEqual(abs(got - want), TOLERANCE, actual)

    def test_figure_is_a_soft_light_bluish_grey(self):
        figure = [pixel(self.rgba, col, row)[:3] for row in range(3, 13) for col in range(3, 13)]
        drawn = [p for p in figure if max(abs(a - b) for a, b in zip(p, FIELD)) > TOLERANCE]
        self.assertTrue(drawn, "the figure area is empty")
        for red, green, blue in drawn:
            self.assertLessEqual(red, green)
            self.assertLessEqual(green, blue)
            self.assertLessEqual(blue - red, 40, "too blue for a grey")
        reds = sorted(p[0] for p in drawn)
        self.assertTrue(215 <= reds[-1] <= 235, f"lightest grey {reds[-1]}")
        self.assertTrue(reds[0] < 90, f"darkest grey {reds[0]}")
        # Soft edges show up as greys beyond the figure's few flat tones.
        self.assertGreaterEqual(len(set(drawn)), 6)


class IconFilesTest(unittest.TestCase):
    """Every shipped file holds the same picture at its declared size."""

    @classmethod
    def setUpClass(cls):
        cls.files = {path.name: path.read_bytes() for path in ICONS.iterdir()}
        cls.reference = cls.files["icon-16.rgba"]

    def test_every_file_is_present(self):
        expected = {name for name, _ in draw_icons.PNG_FILES}
        expected |= {draw_icons.RAW_FILE[0], draw_icons.ICO_FILE[0], draw_icons.ICNS_FILE[0]}
        self.assertEqual(set(self.files), expected)

    def test_declared_sizes(self):
        cases = [(name, [size]) for name, size in draw_icons.PNG_FILES]
        cases += [("icon.ico", [16, 32, 48, 256]), ("icon.icns", [128, 256, 512])]
        for name, sizes in cases:
            with self.subTest(name=name):
                found = pictures(name, self.files[name])
                self.assertEqual([(w, h) for _, w, h, _ in found], [(s, s) for s in sizes])

    def test_icns_entry_types(self):
        kinds = [kind for kind, _ in icns_images(self.files["icon.icns"])]
        self.assertEqual(kinds, ["ic07", "ic08", "ic09"])

    def test_all_pictures_match_the_window_icon(self):
        expected = list(self.reference)
        for name, data in self.files.items():
            for label, width, _, rgba in pictures(name, data):
                with self.subTest(picture=label):
                    self.assertEqual(set(rgba[3::4]), {255})
                    if width == 16:
                        self.assertEqual(rgba, self.reference)
                        continue
                    # Edges fall on different samples at each size, so a
                    # block average may differ slightly from the small one.
                    averaged = downsample(width, rgba, 16)
                    worst = max(abs(a - b) for a, b in zip(averaged, expected))
                    self.assertLessEqual(worst, 12)

    def test_files_are_current(self):
        with tempfile.TemporaryDirectory() as out:
            draw_icons.write_icons(pathlib.Path(out))
            for name, data in self.files.items():
                with self.subTest(name=name):
                    fresh = (pathlib.Path(out) / name).read_bytes()
                    self.assertEqual(pictures(name, data), pictures(name, fresh))


if __name__ == "__main__":
    unittest.main()
