#!/usr/bin/env python3
"""Writes the workbooks that the workbook source's tests open, with openpyxl.

Usage: make_workbook_sources.py OUTPUT_FOLDER [SOFFICE]

  keys.xlsx        sheet Data, headers Key Price Name Tags (row 1), one record a row: keys
                   that differ in case, in runs of white space, in their dash, that repeat,
                   that are padded, that are numbers; a price as text, a missing price, a
                   price shown through 0.00, tags whose separator is stored as _x001D_
  types.xlsx       sheet Types, headers Key Value: a value of each kind the workbook shows
                   (booleans, an empty cell, numbers with and without a format, a date serial
                   and a date time, padded text, texts with escapes)
  types1904.xlsx   the same on the 1904 calendar
  sheets.xlsx      sheets One, Two and Three (Two active), each a record "k" with the
                   sheet's name in lower case, no headers
  multi.xlsx       sheet items (Key Name Code) and sheet prices (Code Price): a record's price
                   is found through its code
  big.xlsx         sheet Data, headers Key Name Price, 4,000 records (a save of several
                   writes of the file layer)
  full.xlsx        sheet Data, headers Key Name, a record A-1 and one in the sheet's last row
  merged.xlsx      sheet Data, headers Key Name Note Twice: records A-1 and B-2 whose notes
                   are one merged area C2:C3, and a formula in D2 with its cached result;
                   its workbook part has no calcPr
  calc.xlsx        the same with a calcPr that does not name fullCalcOnLoad
With SOFFICE (LibreOffice, run once with a private profile):
  libreoffice/keys.xlsx   keys.xlsx saved by LibreOffice
"""
import datetime
import os
import re
import sys
import zipfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "workbook"))
from make_workbooks import run_libreoffice  # noqa: E402

KEY_ROWS = [
    ("A-1", 12.5, "Alpha", "red_x001D_green"),
    ("a-1", 99, "lower alpha", None),
    ("B  -  2", 20, "Bravo", None),
    ("C\u20133", 30, "Charlie", None),
    ("E-5", 51, "first E", None),
    ("E-5", 52, "second E", None),
    ("  F-6  ", 60, "Foxtrot", None),
    (1001, 70, "numeric key", None),
    ("G-7", "n/a", "Golf", None),
    ("H-8", None, "Hotel", None),
    ("I-9", 3.5, "India", None),
]

TYPE_ROWS = [
    ("bool-true", True, None),
    ("bool-false", False, None),
    ("empty", None, None),
    ("number-format", 3.5, "0.00"),
    ("number-general", 3.5, None),
    ("date", 45000, "yyyy-mm-dd"),
    ("datetime", datetime.datetime(2023, 3, 15, 12, 30), None),
    ("padded", "  padded text  ", None),
    ("cr", "a_x000D_b", None),
    ("ab", "_x0041_x0042_", None),
    ("bad-digit", "_x004G_", None),
    ("short", "_x41_", None),
    ("surrogate", "x_xD800_y", None),
]


def write_keys(path):
    workbook = openpyxl.Workbook()
    sheet = workbook.active
    sheet.title = "Data"
    sheet.append(["Key", "Price", "Name", "Tags"])
    for key, price, name, tags in KEY_ROWS:
        sheet.append([key, price, name, tags])
    sheet["B12"].number_format = "0.00"
    workbook.save(path)


def write_types(path, epoch=None):
    workbook = openpyxl.Workbook()
    if epoch is not None:
        workbook.epoch = epoch
    sheet = workbook.active
    sheet.title = "Types"
    sheet.append(["Key", "Value"])
    for key, value, number_format in TYPE_ROWS:
        sheet.append([key, value])
        if number_format:
            sheet.cell(row=sheet.max_row, column=2).number_format = number_format
    workbook.save(path)


def write_sheets(path):
    workbook = openpyxl.Workbook()
    first = workbook.active
    first.title = "One"
    for title in ("One", "Two", "Three"):
        sheet = workbook[title] if title == "One" else workbook.create_sheet(title)
        sheet.append(["k", title.lower()])
    workbook.active = 1
    workbook.save(path)


def write_multi(path):
    workbook = openpyxl.Workbook()
    items = workbook.active
    items.title = "items"
    items.append(["Key", "Name", "Code"])
    items.append(["A-1", "Alpha", "C1"])
    items.append(["B-2", "Bravo", "C2"])
    prices = workbook.create_sheet("prices")
    prices.append(["Code", "Price"])
    prices.append(["C2", 20])
    prices.append(["C1", 10])
    workbook.save(path)


def write_big(path):
    workbook = openpyxl.Workbook()
    sheet = workbook.active
    sheet.title = "Data"
    sheet.append(["Key", "Name", "Price"])
    for i in range(4000):
        sheet.append(["K-%05d" % i, "name %d of the big sheet, %x" % (i, i * 7919), i * 1.25])
    workbook.save(path)


def write_full(path):
    workbook = openpyxl.Workbook()
    sheet = workbook.active
    sheet.title = "Data"
    sheet.append(["Key", "Name"])
    sheet.append(["A-1", "Alpha"])
    sheet.cell(row=1048576, column=1, value="last")
    sheet.cell(row=1048576, column=2, value="the last row")
    workbook.save(path)


def write_merged(path, calc):
    workbook = openpyxl.Workbook()
    sheet = workbook.active
    sheet.title = "Data"
    sheet.append(["Key", "Name", "Note", "Twice"])
    sheet.append(["A-1", "Alpha", "shared note", "=LEN(B2)*2"])
    sheet.append(["B-2", "Bravo", None, None])
    sheet.merge_cells("C2:C3")
    workbook.save(path)
    # The formula's cached result, as Excel leaves it, and the workbook's calcPr as asked.
    with zipfile.ZipFile(path) as source:
        parts = {name: source.read(name) for name in source.namelist()}
    sheet_xml = parts["xl/worksheets/sheet1.xml"].decode()
    sheet_xml = sheet_xml.replace("<f>LEN(B2)*2</f><v></v>", "<f>LEN(B2)*2</f><v>10</v>")
    sheet_xml = sheet_xml.replace("<f>LEN(B2)*2</f></c>", "<f>LEN(B2)*2</f><v>10</v></c>")
    parts["xl/worksheets/sheet1.xml"] = sheet_xml.encode()
    book = re.sub(r"<calcPr[^>]*/>", calc, parts["xl/workbook.xml"].decode())
    parts["xl/workbook.xml"] = book.encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as target:
        for name, data in parts.items():
            target.writestr(name, data)


def main():
    folder = sys.argv[1]
    soffice = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
    os.makedirs(folder, exist_ok=True)
    write_keys(os.path.join(folder, "keys.xlsx"))
    write_types(os.path.join(folder, "types.xlsx"))
    write_types(os.path.join(folder, "types1904.xlsx"), CALENDAR_MAC_1904)
    write_sheets(os.path.join(folder, "sheets.xlsx"))
    write_multi(os.path.join(folder, "multi.xlsx"))
    write_big(os.path.join(folder, "big.xlsx"))
    write_full(os.path.join(folder, "full.xlsx"))
    write_merged(os.path.join(folder, "merged.xlsx"), "")
    write_merged(os.path.join(folder, "calc.xlsx"), '<calcPr calcId="191029"/>')
    if soffice:
        converted = os.path.join(folder, "libreoffice")
        os.makedirs(converted, exist_ok=True)
        run_libreoffice(soffice, ["--convert-to", "xlsx", "--outdir", converted, os.path.join(folder, "keys.xlsx")])
    with open(os.path.join(folder, "stamp"), "w") as stamp:
        stamp.write("done\n")


if __name__ == "__main__":
    main()
