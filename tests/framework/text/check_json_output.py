#!/usr/bin/env python3
"""Reads JSON texts written by the JSON value writer with Python's json module and writes
them back as Python writes them, for the JSON value tests.

Usage: check_json_output.py INPUT_FILE OUTPUT_FILE

INPUT_FILE holds one JSON text a line, as UTF-8. Each must be valid JSON to Python, strictly:
valid UTF-8, no NaN or Infinity, nothing after the value. OUTPUT_FILE receives, line for line,
the value as Python writes it back (compact, characters outside ASCII unescaped, members in
their order, a repeated name kept).
Exits with status 1 and a message naming the line at the first text Python refuses.
"""
import json
import sys


def refuse_constant(name):
    raise ValueError("not JSON: " + name)


class Members(list):
    """An object's members in order, repeated names included."""


def write(value, out):
    if isinstance(value, Members):
        out.append("{")
        for i, (name, member) in enumerate(value):
            if i:
                out.append(",")
            out.append(json.dumps(name, ensure_ascii=False))
            out.append(":")
            write(member, out)
        out.append("}")
    elif isinstance(value, list):
        out.append("[")
        for i, element in enumerate(value):
            if i:
                out.append(",")
            write(element, out)
        out.append("]")
    else:
        out.append(json.dumps(value, ensure_ascii=False))


def main():
    decoder = json.JSONDecoder(parse_constant=refuse_constant, object_pairs_hook=Members, strict=True)
    with open(sys.argv[1], "rb") as source, open(sys.argv[2], "w", encoding="utf-8") as target:
        for number, line in enumerate(source.read().split(b"\n")[:-1], start=1):
            try:
                value = decoder.decode(line.decode("utf-8"))
            except ValueError as error:
                sys.exit("line %d: %s: %r" % (number, error, line[:200]))
            out = []
            write(value, out)
            target.write("".join(out) + "\n")


if __name__ == "__main__":
    main()
