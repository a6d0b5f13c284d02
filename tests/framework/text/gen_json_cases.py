#!/usr/bin/env python3
"""Writes JSON texts produced by Python's json module, with the values a reader must find in
them, for the JSON value tests.

Usage: gen_json_cases.py OUTPUT_FILE

A case is a block of lines:
  case LABEL
  utf8 HEX          the text's UTF-8 bytes
  utf16 HEX         the text's UTF-16 units, four hex digits each (the same text)
  VALUE LINES       the expected value, depth first, one line per node:
                      n | f | t            null, false, true
                      i DECIMAL            a signed 64-bit integer
                      u DECIMAL            an unsigned 64-bit integer (2^63 and above)
                      d REPR               a double, as Python's repr
                      s HEX                a string's UTF-8 bytes
                      a COUNT | o COUNT    an array or object; its entries follow, each
                                           member as "k HEX" (the name's bytes) and its value
  end

The expected value is what Python's json.loads reads from the text. Texts are written both
with ensure_ascii (every non-ASCII character escaped, characters above
U+FFFF as surrogate pairs) and without it, compact and indented. Integers beyond 64 bits
saturate as the reader's accumulator does: at 2^64 - 1, and at the int64 minimum when negative.
An escaped surrogate without its partner reads as '?'.
"""
import json
import random
import struct
import sys

INT64_MIN = -(1 << 63)
UINT64_MAX = (1 << 64) - 1

NAME_CHARS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-.:,;!?#$%&'()*+/<=>@[]^`{|}~"
STRING_POOL = (
    [chr(c) for c in range(32, 127)] * 4
    + [chr(c) for c in range(0, 32)]
    + ["\x7f", "\u00e9", "\u00a0", "\u20ac", "\u2022", "\u4e2d", "\uffe9", "\u0416", "\U0001F600", "\U00010348",
       "\U0010FFFD", "\u2028", "\u2029"]
)


def expected_string(text):
    out = []
    for ch in text:
        out.append("?" if 0xD800 <= ord(ch) <= 0xDFFF else ch)
    return "".join(out).encode("utf-8")


def emit(value, lines):
    if value is None:
        lines.append("n")
    elif value is True:
        lines.append("t")
    elif value is False:
        lines.append("f")
    elif isinstance(value, int):
        magnitude = min(abs(value), UINT64_MAX)
        if magnitude < (1 << 63):
            lines.append("i %d" % (-magnitude if value < 0 else magnitude))
        elif value < 0:
            lines.append("i %d" % INT64_MIN)
        else:
            lines.append("u %d" % magnitude)
    elif isinstance(value, float):
        lines.append("d %r" % value)
    elif isinstance(value, str):
        lines.append("s " + expected_string(value).hex())
    elif isinstance(value, list):
        lines.append("a %d" % len(value))
        for element in value:
            emit(element, lines)
    else:
        lines.append("o %d" % len(value))
        for name, element in value.items():
            lines.append("k " + name.encode("utf-8").hex())
            emit(element, lines)


def random_double(rng):
    kind = rng.randrange(4)
    if kind == 0:
        return round(rng.uniform(-1000, 1000), rng.randrange(6))
    if kind == 1:
        return rng.uniform(-1, 1) * 10.0 ** rng.randrange(-300, 300)
    if kind == 2:
        return float(rng.randrange(-10**15, 10**15))
    # Any bit pattern; those outside the reader's exponent range are left out by the caller.
    return struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]


def random_string(rng, length):
    return "".join(rng.choice(STRING_POOL) for _ in range(length))


def random_name(rng):
    return "".join(rng.choice(NAME_CHARS) for _ in range(rng.randrange(1, 32)))


def random_value(rng, depth):
    kind = rng.randrange(10 if depth < 5 else 7)
    if kind == 0:
        return rng.choice([None, True, False])
    if kind == 1:
        return rng.choice([0, -1, 1, (1 << 63) - 1, INT64_MIN, 1 << 63, UINT64_MAX, 10**25, -10**25])
    if kind == 2:
        return rng.randrange(-(1 << 64), 1 << 64) >> rng.randrange(64)
    if kind == 3:
        return random_double(rng)
    if kind in (4, 5, 6):
        return random_string(rng, rng.choice([0, 1, 5, 29, 30, 31, 100, 300]))
    if kind in (7, 8):
        return [random_value(rng, depth + 1) for _ in range(rng.randrange(6))]
    value = {}
    for _ in range(rng.randrange(6)):
        value[random_name(rng)] = random_value(rng, depth + 1)
    return value


def is_finite_double(value):
    return not isinstance(value, float) or (abs(value) < 1e300 and (value == 0 or abs(value) > 1e-300))


def all_finite(value):
    if isinstance(value, list):
        return all(all_finite(v) for v in value)
    if isinstance(value, dict):
        return all(all_finite(v) for v in value.values())
    return is_finite_double(value)


def has_lone_surrogate(value):
    if isinstance(value, str):
        return any(0xD800 <= ord(c) <= 0xDFFF for c in value)
    if isinstance(value, list):
        return any(has_lone_surrogate(v) for v in value)
    if isinstance(value, dict):
        return any(has_lone_surrogate(v) for v in value.values())
    return False


def write_case(out, label, text):
    value = json.loads(text)  # what Python reads is what the reader must find
    units = text.encode("utf-16-le", "surrogatepass")
    lines = ["case " + label, "utf8 " + text.encode("utf-8", "surrogatepass").hex(),
             "utf16 " + "".join("%02x%02x" % (units[i + 1], units[i]) for i in range(0, len(units), 2))]
    emit(value, lines)
    lines.append("end")
    out.write("\n".join(lines) + "\n")


FIXED = [
    ("integers", [0, -0, 1, -1, 9223372036854775807, -9223372036854775808, 9223372036854775808,
                  18446744073709551615, 18446744073709551616, -9223372036854775809, 10**30]),
    ("doubles", [0.0, -0.0, 1.0, -1.5, 0.1, 1e16, 1.5e-5, 123456789.125, 2.5e-300, 9.87e299,
                 0.00012345678901234567]),
    ("strings", ["", "a", "quote \" backslash \\ slash /", "\b\f\n\r\t\x00\x01\x1f\x7f",
                 "caf\u00e9 \u20ac \u4e2d\u6587 \U0001F600", "x" * 29, "y" * 30]),
    ("escaped surrogates", ["\ud83d", "\ude00", "\ud83d\u00e9", "a\ud800\ud800\udc00b"]),
    ("nested", {"a": [1, [2, [3, {"b": None}]]], "": {}, "c": [], "d": {"e": {"f": [True, False]}}}),
    ("names of 31 bytes", {"n" * 31: 1, "m" * 30: 2}),
]


def main():
    rng = random.Random(8259)
    with open(sys.argv[1], "w") as out:
        for label, value in FIXED:
            write_case(out, label + " ascii", json.dumps(value))
            if not has_lone_surrogate(value):
                write_case(out, label + " utf-8", json.dumps(value, ensure_ascii=False))
        # Names outside ASCII can only be read unescaped.
        value = {"caf\u00e9": 1, "\u4e2d\u6587\u540d": [2], "\U0001F600": {"x": "\u00e9"}}
        write_case(out, "names outside ASCII", json.dumps(value, ensure_ascii=False))
        for number in range(400):
            value = random_value(rng, 0)
            if not all_finite(value):
                continue
            ascii = rng.random() < 0.5 or has_lone_surrogate(value)
            indent = rng.choice([None, None, 2, "\t"])
            text = json.dumps(value, ensure_ascii=ascii, indent=indent)
            write_case(out, "random %d %s" % (number, "ascii" if ascii else "utf-8"), text)


if __name__ == "__main__":
    main()
