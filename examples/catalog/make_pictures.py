#!/usr/bin/env python3
"""Writes the catalogue's product pictures into Pictures/ beside this script.

One small picture a product of Products.txt, drawn here: a backdrop in the colour of the
product's range (FN furniture, KT kitchen, LT lights, TX textiles), a floor, and a shape and
accent chosen from the product's key, so that no two look alike. The pictures are JPEG files,
as the snapshot names them, written through ImageMagick's convert (Debian's imagemagick) from
the pixels drawn here. KT-1010's is left out on purpose, so that the catalogue shows a missing
picture. Two products name a web address instead of a file (LT-3006, TX-4008): for LT-3006,
Pictures/served/LT-3006.png is a PNG file written with the standard library alone, which the
demo serves from a web server on 127.0.0.1 in place of that address.

    make_pictures.py            writes the pictures
    make_pictures.py --check    checks that every picture is there and decodes to its size
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PICTURES = os.path.join(HERE, "Pictures")
WIDTH, HEIGHT = 200, 150
MISSING = "KT-1010"
SERVED = "LT-3006"
RANGES = {"FN": (196, 164, 120), "KT": (150, 180, 160), "LT": (235, 205, 110), "TX": (170, 160, 200)}


def keys():
    """The keys of the products whose picture is a file of Pictures/."""
    with open(os.path.join(HERE, "Products.txt"), encoding="cp1252", newline="") as f:
        records = [line.strip('"').split('","') for line in f.read().split("\r\n") if line]
    return [r[0] for r in records if r[-1].startswith("Pictures\\")]


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def draw(key):
    """The picture's pixels, rows of (r, g, b)."""
    seed = sum((i + 1) * ord(c) for i, c in enumerate(key))
    base = RANGES.get(key[:2], (180, 180, 180))
    accent = ((base[1] + seed * 37) % 200, (base[2] + seed * 59) % 200, (base[0] + seed * 83) % 200)
    floor = mix(base, (60, 50, 40), 0.45)
    shape = seed % 3
    cx, cy = WIDTH // 2 + (seed % 31) - 15, HEIGHT // 2 + 5
    size = 34 + seed % 18
    pixels = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            colour = mix(mix(base, (255, 255, 255), 0.35), base, y / HEIGHT)
            if y > HEIGHT * 3 // 4:
                colour = floor
            dx, dy = x - cx, y - cy
            if shape == 0 and dx * dx + dy * dy <= size * size:
                colour = mix(accent, (255, 255, 255), max(0.0, -(dx + dy) / (3.0 * size)))
            elif shape == 1 and abs(dx) <= size and abs(dy) <= size * 2 // 3:
                colour = accent if (abs(dx) < size - 4 and abs(dy) < size * 2 // 3 - 4) else mix(accent, (0, 0, 0), 0.4)
            elif shape == 2 and -size <= dy <= size and abs(dx) <= (dy + size) // 2:
                colour = mix(accent, floor, 0.2 if dx < 0 else 0.0)
            row.append(colour)
        pixels.append(row)
    return pixels


def png(pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)
    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def jpeg(pixels, path):
    with tempfile.NamedTemporaryFile(suffix=".ppm", delete=False) as f:
        f.write(b"P6 %d %d 255\n" % (len(pixels[0]), len(pixels)))
        f.write(bytes(v for row in pixels for p in row for v in p))
        ppm = f.name
    try:
        subprocess.run(["convert", ppm, "-strip", "-quality", "82", path], check=True)
    finally:
        os.unlink(ppm)


def size_of(path):
    """(width, height) read from a PNG's or baseline JPEG's header; None when it is neither."""
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"\x89PNG"):
        return struct.unpack(">II", data[16:24])
    at = 2
    while data[:2] == b"\xff\xd8" and at + 9 < len(data):
        marker, length = data[at + 1], struct.unpack(">H", data[at + 2 : at + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack(">HH", data[at + 5 : at + 9])
            return width, height
        at += 2 + length
    return None


def main():
    os.makedirs(os.path.join(PICTURES, "served"), exist_ok=True)
    wanted = [(os.path.join(PICTURES, key + ".jpg"), key) for key in keys() if key != MISSING]
    served = os.path.join(PICTURES, "served", SERVED + ".png")
    if sys.argv[1:] == ["--check"]:
        bad = [p for p, _ in wanted + [(served, SERVED)] if not os.path.exists(p) or size_of(p) != (WIDTH, HEIGHT)]
        bad += [MISSING] if os.path.exists(os.path.join(PICTURES, MISSING + ".jpg")) else []
        for p in bad:
            print("not as made:", p)
        return 1 if bad else 0
    for path, key in wanted:
        jpeg(draw(key), path)
    with open(served, "wb") as f:
        f.write(png(draw(SERVED + "-web")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
