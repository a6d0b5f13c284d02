#!/usr/bin/env python3
"""Writes Products.xlsx, the catalogue as a workbook, from the snapshot Products.txt, with
openpyxl.

Usage: make_products_xlsx.py [--check] [SNAPSHOT [WORKBOOK]]

SNAPSHOT defaults to Products.txt and WORKBOOK to Products.xlsx beside this script. The
workbook has one sheet, products, with the headers sku title price body image in row 1 and
one product a row below, in the snapshot's order. Prices that are numbers are stored as
numbers (the workbook shows them as the snapshot writes them), any other price as text; an
empty field has no cell. The package is the same for the same snapshot: its dates are fixed.

With --check nothing is written: the exit status is 0 when WORKBOOK holds exactly the parts
this script would write (names, order and bytes), 1 otherwise.
"""
import csv
import datetime
import io
import os
import re
import sys
import zipfile

import openpyxl

HEADERS = ["sku", "title", "price", "body", "image"]
FIXED_TIME = datetime.datetime(2024, 1, 1, 0, 0, 0)
NUMBER = re.compile(r"^-?[0-9]+(\.[0-9]+)?$")


def records(snapshot):
    with open(snapshot, encoding="cp1252", newline="") as source:
        return [row for row in csv.reader(source) if row]


def workbook_bytes(snapshot):
    workbook = openpyxl.Workbook()
    sheet = workbook.active
    sheet.title = "products"
    sheet.append(HEADERS)
    for row in records(snapshot):
        cells = []
        for column, text in enumerate(row):
            if text == "":
                cells.append(None)
            elif column == 2 and NUMBER.match(text):
                cells.append(float(text) if "." in text else int(text))
            else:
                cells.append(text)
        sheet.append(cells)
    workbook.properties.creator = "make_products_xlsx.py"
    workbook.properties.created = FIXED_TIME
    workbook.properties.modified = FIXED_TIME
    written = io.BytesIO()
    workbook.save(written)
    # The same parts again with fixed dates, so that the package depends on the snapshot alone.
    fixed = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(written.getvalue())) as source, \
            zipfile.ZipFile(fixed, "w", zipfile.ZIP_DEFLATED) as target:
        for info in source.infolist():
            entry = zipfile.ZipInfo(info.filename, date_time=(1980, 1, 1, 0, 0, 0))
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.external_attr = 0o644 << 16
            target.writestr(entry, source.read(info.filename))
    return fixed.getvalue()


def parts(data):
    with zipfile.ZipFile(io.BytesIO(data)) as package:
        return [(info.filename, package.read(info.filename)) for info in package.infolist()]


def main():
    arguments = sys.argv[1:]
    check = bool(arguments) and arguments[0] == "--check"
    if check:
        arguments = arguments[1:]
    here = os.path.dirname(os.path.abspath(__file__))
    snapshot = arguments[0] if arguments else os.path.join(here, "Products.txt")
    target = arguments[1] if len(arguments) > 1 else os.path.join(here, "Products.xlsx")
    data = workbook_bytes(snapshot)
    if not check:
        with open(target, "wb") as out:
            out.write(data)
        return 0
    with open(target, "rb") as committed:
        have = parts(committed.read())
    want = parts(data)
    if have == want:
        return 0
    for (name, content), (other, expected) in zip(have, want):
        if name != other or content != expected:
            print("%s: the part %s differs from what the script writes (%s)" % (target, name, other))
            break
    else:
        print("%s: %d parts where the script writes %d" % (target, len(have), len(want)))
    print("regenerate it: %s %s %s" % (sys.argv[0], snapshot, target))
    return 1


if __name__ == "__main__":
    sys.exit(main())
