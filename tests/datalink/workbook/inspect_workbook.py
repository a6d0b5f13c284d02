#!/usr/bin/env python3
"""Reads workbooks that the workbook layer's tests saved, with tools other than the layer.

Usage:
  inspect_workbook.py cells WORKBOOK
      What openpyxl reads, one line per item, fields separated by tabs:
        active INDEX          the active sheet, counting every sheet
        sheet TITLE_HEX       each sheet in order, chart sheets too (the title's UTF-8 in hex)
        cell REF TYPE VALUE   each cell with a value: openpyxl's data type (n, s, b, e, d, f)
                              and the value: repr() of a number, the UTF-8 hex of a text
  inspect_workbook.py parts WORKBOOK
      part NAME SHA256      each zip entry in order, with the digest of its bytes (zipfile)
  inspect_workbook.py part WORKBOOK NAME
      the bytes of one part
  inspect_workbook.py libreoffice SOFFICE FOLDER WORKBOOK...
      converts the workbooks to CSV with LibreOffice ("save cell contents as shown", every
      sheet) and writes FOLDER/NAME-SHEET.txt for each sheet, one line per cell:
      ROW COLUMN HEX
"""
import hashlib
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def cells(path):
    import openpyxl
    workbook = openpyxl.load_workbook(path)
    print("active\t%d" % workbook.sheetnames.index(workbook.active.title))
    for name in workbook.sheetnames:
        sheet = workbook[name]
        print("sheet\t%s" % sheet.title.encode("utf-8").hex())
        if not hasattr(sheet, "iter_rows"):
            continue  # a chart sheet
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                value = cell.value
                if isinstance(value, str):
                    shown = value.encode("utf-8").hex()
                elif isinstance(value, bool):
                    shown = "TRUE" if value else "FALSE"
                elif isinstance(value, (int, float)):
                    shown = repr(float(value))
                else:
                    shown = str(value).encode("utf-8").hex()
                print("cell\t%s\t%s\t%s" % (cell.coordinate, cell.data_type, shown))


def parts(path):
    with zipfile.ZipFile(path) as package:
        for info in package.infolist():
            print("part\t%s\t%s" % (info.filename, hashlib.sha256(package.read(info.filename)).hexdigest()))


def part(path, name):
    with zipfile.ZipFile(path) as package:
        sys.stdout.buffer.write(package.read(name))


def libreoffice(soffice, folder, workbooks):
    import glob
    from make_workbooks import CSV_FILTER, run_libreoffice, write_expected
    os.makedirs(folder, exist_ok=True)
    run_libreoffice(soffice, ["--convert-to", CSV_FILTER, "--outdir", folder] + workbooks)
    for csv_path in glob.glob(os.path.join(folder, "*.csv")):
        write_expected(csv_path, csv_path[:-4] + ".txt")


def main():
    command = sys.argv[1]
    if command == "cells":
        cells(sys.argv[2])
    elif command == "parts":
        parts(sys.argv[2])
    elif command == "part":
        part(sys.argv[2], sys.argv[3])
    elif command == "libreoffice":
        libreoffice(sys.argv[2], sys.argv[3], sys.argv[4:])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
