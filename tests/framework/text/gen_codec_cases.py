#!/usr/bin/env python3
"""Writes the expected results of Python's codecs for the text encoding tests.

Usage: gen_codec_cases.py OUTPUT_DIR

Files (one case a line, numbers in hexadecimal):
  cp1252.txt, mac_roman.txt, ascii.txt
      "D byte codepoint" for each byte the codec decodes (ascii: none, it has no table),
      "E codepoint byte" for each BMP code point the codec encodes to one byte.
  utf8.txt
      "bytes first consumed units": bytes of a sequence; first, the code point a strict
      decoder reads from its start ("-" when none) and the bytes that takes (0 when none);
      units, the UTF-16 units of the whole sequence decoded strictly, comma-separated ("-"
      when it is no valid UTF-8).
  utf16.txt
      "units utf8 ascii cp1252 mac_roman": UTF-16 units (pairs combined, lone surrogates kept)
      and their encodings: strict UTF-8 ("-" when impossible), and the three 8-bit codecs
      with "?" for each character they cannot encode.
"""
import os
import random
import sys


def hexbytes(b):
    return b.hex().upper()


def units_of(text):
    data = text.encode("utf-16-le", "surrogatepass")
    return [int.from_bytes(data[i:i + 2], "little") for i in range(0, len(data), 2)]


def hexunits(units):
    return ",".join("%04X" % u for u in units)


def write_single_byte(path, codec):
    with open(path, "w") as out:
        if codec != "ascii":
            for b in range(256):
                try:
                    out.write("D %02X %04X\n" % (b, ord(bytes([b]).decode(codec))))
                except UnicodeDecodeError:
                    pass
        for cp in range(0x10000):
            if 0xD800 <= cp <= 0xDFFF:
                continue
            try:
                encoded = chr(cp).encode(codec)
            except UnicodeEncodeError:
                continue
            out.write("E %04X %02X\n" % (cp, encoded[0]))


def first_code_point(b):
    for n in range(1, min(4, len(b)) + 1):
        try:
            text = b[:n].decode("utf-8")
        except UnicodeDecodeError:
            continue
        if len(text) == 1:
            return "%X" % ord(text), n
    return "-", 0


def utf8_sequences(rng):
    for b in range(256):
        yield bytes([b])
    for b0 in range(256):
        for b1 in range(256):
            yield bytes([b0, b1])
    thirds = [0x00, 0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF]
    for b0 in range(0xE0, 0xF0):
        for b1 in range(256):
            for b2 in thirds:
                yield bytes([b0, b1, b2])
    edges = [0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0]
    for b0 in range(0xF0, 0x100):
        for b1 in edges:
            for b2 in (0x7F, 0x80, 0xBF, 0xC0):
                for b3 in (0x7F, 0x80, 0xBF, 0xC0):
                    yield bytes([b0, b1, b2, b3])
    boundaries = [0, 0x7F, 0x80, 0x7FF, 0x800, 0xFFF, 0x1000, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF,
                  0x10000, 0x3FFFF, 0x40000, 0xFFFFF, 0x100000, 0x10FFFF]
    for cp in boundaries:
        encoded = chr(cp).encode("utf-8")
        for cut in range(1, len(encoded) + 1):
            yield encoded[:cut]
            yield encoded[:cut] + b"A"
    # Encoded surrogates, overlong forms and values beyond U+10FFFF, as a careless encoder
    # would write them.
    for cp, length in [(0xD800, 3), (0xDBFF, 3), (0xDC00, 3), (0xDFFF, 3), (0x2F, 2), (0x7FF, 3),
                       (0xFFFF, 4), (0x110000, 4), (0x13FFFF, 4), (0x1FFFFF, 4)]:
        yield loose_utf8(cp, length)
    pieces = [lambda: chr(rng.randrange(0x80)).encode(),
              lambda: chr(rng.randrange(0x80, 0x800)).encode(),
              lambda: random_bmp(rng).encode(),
              lambda: chr(rng.randrange(0x10000, 0x110000)).encode(),
              lambda: bytes([rng.randrange(0x80, 0x100)]),
              lambda: random_bmp(rng).encode()[:2],
              lambda: chr(rng.randrange(0x10000, 0x110000)).encode()[:rng.randrange(1, 4)]]
    for _ in range(20000):
        yield b"".join(rng.choice(pieces)() for _ in range(rng.randrange(1, 7)))


def loose_utf8(cp, length):
    if length == 2:
        return bytes([0xC0 | (cp >> 6), 0x80 | (cp & 0x3F)])
    if length == 3:
        return bytes([0xE0 | (cp >> 12), 0x80 | ((cp >> 6) & 0x3F), 0x80 | (cp & 0x3F)])
    return bytes([0xF0 | (cp >> 18), 0x80 | ((cp >> 12) & 0x3F),
                  0x80 | ((cp >> 6) & 0x3F), 0x80 | (cp & 0x3F)])


def random_bmp(rng):
    while True:
        cp = rng.randrange(0x800, 0x10000)
        if not 0xD800 <= cp <= 0xDFFF:
            return chr(cp)


def write_utf8(path, rng):
    with open(path, "w") as out:
        for b in utf8_sequences(rng):
            first, consumed = first_code_point(b)
            try:
                units = hexunits(units_of(b.decode("utf-8")))
            except UnicodeDecodeError:
                units = "-"
            out.write("%s %s %X %s\n" % (hexbytes(b), first, consumed, units))


def utf16_sequences(rng):
    pool = [lambda: rng.randrange(0x20, 0x7F), lambda: rng.randrange(0x80, 0x100),
            lambda: rng.choice([0x20AC, 0x2122, 0x0152, 0x201C, 0x03A9, 0x2126, 0xF8FF, 0x00A4, 0xFB01,
                                0x2206, 0x25CA, 0x0131]),
            lambda: ord(random_bmp(rng)), lambda: rng.randrange(0x10000, 0x110000)]
    lone_surrogate = lambda: rng.randrange(0xD800, 0xE000)
    for _ in range(5000):
        units = []
        for _ in range(rng.randrange(1, 9)):
            cp = lone_surrogate() if rng.random() < 0.04 else rng.choice(pool)()
            if cp > 0xFFFF:
                units += [0xD800 + ((cp - 0x10000) >> 10), 0xDC00 + ((cp - 0x10000) & 0x3FF)]
            else:
                units.append(cp)
        yield units


def write_utf16(path, rng):
    with open(path, "w") as out:
        for units in utf16_sequences(rng):
            data = b"".join(u.to_bytes(2, "little") for u in units)
            text = data.decode("utf-16-le", "surrogatepass")
            try:
                utf8 = hexbytes(text.encode("utf-8"))
            except UnicodeEncodeError:
                utf8 = "-"
            eight_bit = [hexbytes(text.encode(codec, "replace")) for codec in ("ascii", "cp1252", "mac_roman")]
            out.write("%s %s %s\n" % (hexunits(units), utf8, " ".join(eight_bit)))


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    rng = random.Random(1252)
    for codec in ("ascii", "cp1252", "mac_roman"):
        write_single_byte(os.path.join(out_dir, codec + ".txt"), codec)
    write_utf8(os.path.join(out_dir, "utf8.txt"), rng)
    write_utf16(os.path.join(out_dir, "utf16.txt"), rng)


if __name__ == "__main__":
    main()
