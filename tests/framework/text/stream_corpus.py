#!/usr/bin/env python3
"""Text files made by Python's codecs and csv module for the text stream and delimited record
tests, and the check of delimited files that the tests write.

Usage:
  stream_corpus.py generate OUTPUT_DIR
  stream_corpus.py check-csv DATA_FILE CODEC DELIMITER QUOTE EXPECTED_FILE

generate writes:
  encodings.txt   one sample a line: "file encoding bom ending source"; encoding is the
                  framework's number (1-8), bom 0 or 1, ending CR, LF or CRLF, source the file
                  that holds the text (UTF-8, lines ended by LF).
  <codec>.source  the text of the samples of one codec.
  <codec>-<bom|nobom>-<ending>.txt  the text encoded, with its line ends.
  delimited.txt   one case a line: "file lineEndMode" and the nine options, decimal.
  <case>.csv      written by the csv module; <case>.expected the records that reading it
                  under the case's options gives.

Expected records (here and from the tests): one record a line, fields separated by one blank,
each field the hexadecimal of its UTF-8 bytes, "-" for an empty field.

check-csv reads DATA_FILE with the csv module (DELIMITER and QUOTE as decimal code points)
and exits 0 when its records equal EXPECTED_FILE's, else prints both and exits 1.
"""
import csv
import io
import os
import sys

ENCODINGS = [  # codec, the framework's number, byte-order mark
    ("ascii", 1, None),
    ("cp1252", 2, None),
    ("mac_roman", 3, None),
    ("utf-8", 4, b"\xef\xbb\xbf"),
    ("utf-16-le", 5, b"\xff\xfe"),
    ("utf-16-be", 6, b"\xfe\xff"),
    ("utf-32-le", 7, b"\xff\xfe\x00\x00"),
    ("utf-32-be", 8, b"\x00\x00\xfe\xff"),
]

ENDINGS = {"CR": "\r", "LF": "\n", "CRLF": "\r\n"}

# Each codec's text: what it can hold. The 8-bit texts keep bytes from 0xC0 up away from
# bytes that would continue them as UTF-8, since 8-bit text takes well-formed UTF-8 as such.
# Mac OS Roman leaves out 0xDB, which codecs read as U+00A4 and the framework as U+20AC.
LINES = {
    "ascii": ["Line one: plain ASCII, tab\there.", "", "{[(<>)]} ~!@#$%^&*_+=|\\/?'\"`", "end"],
    "cp1252": ["Line one: caf\u00e9 \u20ac5, \u201cquoted\u201d \u2013 na\u00efve", "",
               "\u00c0 la carte; \u00df \u00fc \u00f1 \u00e6 \u0153 \u2122 \u2026", "end \u00ff"],
    "mac_roman": ["Line one: caf\u00e9 \u2202x, \u201cquoted\u201d \u2013 \u03c0r", "",
                  "\u00c5ngstr\u00f6m \u2211 \u221e \u2260 \u2264 \u2122 \u2022", "end \u00ff"],
    "unicode": ["Line one: caf\u00e9 \u20ac5 \u4e2d\u6587 \u0416 \U0001F600 \u03a9", "",
                "\u0627\u0644\u0639\u0631\u0628\u064a\u0629 \u05e2\u05d1\u05e8\u05d9\u05ea \U00010348 \u00a0",
                "end \uffeb \U0010FFFD"],
}

# How many times each text is repeated: enough to fill several 512-byte blocks, so readers
# meet block ends inside characters and line ends.
REPEAT = 24


def text_of(codec):
    lines = LINES.get(codec, LINES["unicode"])
    return [("%03d " % i) + line for i in range(REPEAT) for line in lines]


def assert_no_utf8_inside(data, codec):
    never_lead = {0xC7, 0xD2, 0xD4, 0xD5, 0xDC} if codec == "mac_roman" else set()
    for i, b in enumerate(data):
        if b < 0xC0 or b in never_lead:
            continue
        for n in range(2, 5):
            try:
                data[i:i + n].decode("utf-8")
            except UnicodeDecodeError:
                continue
            raise SystemExit("%s text holds UTF-8 at %d: %r" % (codec, i, data[i:i + n]))


def write_encodings(out_dir):
    with open(os.path.join(out_dir, "encodings.txt"), "w") as manifest:
        for codec, number, bom in ENCODINGS:
            lines = text_of(codec)
            source = codec + ".source"
            with open(os.path.join(out_dir, source), "w", encoding="utf-8", newline="\n") as out:
                out.write("\n".join(lines) + "\n")
            for with_bom in ([False, True] if bom else [False]):
                for ending, chars in ENDINGS.items():
                    data = (chars.join(lines) + chars).encode(codec)
                    if codec in ("cp1252", "mac_roman"):
                        assert_no_utf8_inside(data, codec)
                    name = "%s-%s-%s.txt" % (codec, "bom" if with_bom else "nobom", ending)
                    with open(os.path.join(out_dir, name), "wb") as out:
                        out.write((bom if with_bom else b"") + data)
                    manifest.write("%s %d %d %s %s\n" % (name, number, int(with_bom), ending, source))


def default_options():
    return {"flags": 0, "field": 44, "sub": 29, "record": 13, "quote": 34, "cr": 13, "lf": -1, "vt": 10,
            "charset": 1}


def read_as_framework(field, options, fold):
    """What the framework's reader makes of a field's characters: line ends folded into CR in
    line-end mode 1, the sub-value separator held as U+200B (csv leaves such fields
    unquoted), CR, LF and VT replaced, noncharacters and other controls dropped."""
    if fold:
        field = field.replace("\r\n", "\r").replace("\n", "\r")
    out = []
    for ch in field:
        c = ord(ch)
        if c == options["sub"]:
            out.append("\u200b")
        elif 0xFDD0 <= c <= 0xFDEF or (c & 0xFFFF) >= 0xFFFE:
            pass
        elif c in (13, 10, 11):
            repl = options[{13: "cr", 10: "lf", 11: "vt"}[c]]
            if repl > 0:
                out.append(chr(repl))
        elif (c < 32 and c not in (7, 9)) or c == 127:
            pass
        else:
            out.append(ch)
    return "".join(out)


def hex_field(field):
    return field.encode("utf-8").hex().upper() if field else "-"


def unhex_field(word):
    return "" if word == "-" else bytes.fromhex(word).decode("utf-8")


ROWS = [
    ["plain", "with, comma", 'with "quotes"', "", "  spaced  "],
    ["caf\u00e9", "\u201cq\u201d", "tab\there", "bell\x07", "x"],
    ["", "", ""],
    ["single"],
    ['"', '""', "a\"b", "end,"],
]

CSV_CASES = [
    # name, codec, charset, csv dialect, line-end mode, option changes, extra rows
    ("excel-cp1252", "cp1252", 1, dict(lineterminator="\r\n"), 1, {}, []),
    ("excel-all-cp1252", "cp1252", 1, dict(lineterminator="\r\n", quoting=csv.QUOTE_ALL), 1, {}, []),
    ("semicolon-utf8-lf", "utf-8", 2, dict(delimiter=";", lineterminator="\n", quoting=csv.QUOTE_ALL), 0,
     {"field": 59, "record": 10, "lf": 10},
     [["\u4e2d\u6587", "\U0001F600 smile", "multi\nline"], ["semi;colon", "Ω"]]),
    ("tab-macroman-cr", "mac_roman", 0, dict(delimiter="\t", quotechar="'", lineterminator="\r"), 0,
     {"field": 9, "quote": 39},
     [["\u2202", "it's", "\u03c0"]]),
    ("subvalues-cp1252", "cp1252", 1, dict(lineterminator="\r\n"), 1, {},
     [["a\x1db\x1dc", "one", "x\x1d"]]),
    ("newlines-utf8-crlf", "utf-8", 2, dict(lineterminator="\r\n"), 1, {"vt": 10},
     [["line\r\nbreak", "lone\nlf", "v\x0btab", "ctl\x01\x7f"]]),
]


def write_delimited(out_dir):
    with open(os.path.join(out_dir, "delimited.txt"), "w") as manifest:
        for name, codec, charset, dialect, mode, changes, extra in CSV_CASES:
            options = default_options()
            options.update(changes)
            options["charset"] = charset
            rows = ROWS + extra
            buffer = io.StringIO(newline="")
            csv.writer(buffer, **dialect).writerows(rows)
            with open(os.path.join(out_dir, name + ".csv"), "wb") as out:
                out.write(buffer.getvalue().encode(codec))
            with open(os.path.join(out_dir, name + ".expected"), "w") as out:
                for row in rows:
                    out.write(" ".join(hex_field(read_as_framework(f, options, mode == 1)) for f in row) + "\n")
            values = [options[k] for k in ("flags", "field", "sub", "record", "quote", "cr", "lf", "vt", "charset")]
            manifest.write("%s %d %s\n" % (name, mode, " ".join(str(v) for v in values)))


def check_csv(data_file, codec, delimiter, quote, expected_file):
    with open(data_file, newline="", encoding=codec) as f:
        got = [row for row in csv.reader(f, delimiter=chr(int(delimiter)), quotechar=chr(int(quote)),
                                         doublequote=True, strict=True)]
    with open(expected_file) as f:
        expected = [[unhex_field(w) for w in line.split()] for line in f.read().splitlines()]
    if got == expected:
        return 0
    print("csv read:", got)
    print("expected:", expected)
    return 1


def main():
    if sys.argv[1] == "generate":
        out_dir = sys.argv[2]
        os.makedirs(out_dir, exist_ok=True)
        write_encodings(out_dir)
        write_delimited(out_dir)
        return 0
    if sys.argv[1] == "check-csv":
        return check_csv(*sys.argv[2:7])
    raise SystemExit("unknown command " + sys.argv[1])


if __name__ == "__main__":
    sys.exit(main())
