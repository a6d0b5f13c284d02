#!/usr/bin/env python3
"""The openpyxl side of workbook_bench: makes its workbooks, and times openpyxl on them.

Usage:
  openpyxl_bench.py generate WORKBOOK KEYS ROWS
      writes a workbook of ROWS products (sheet products; headers sku title price body image;
      keys SKU- and eight digits, in a shuffled order that is the same in every run) and KEYS,
      the keys of 10,000 distinct products (all of them when there are fewer) in another
      shuffled order, one a line
  openpyxl_bench.py measure WORKBOOK KEYS COPY
      times openpyxl on the workbook and prints one line per figure, NAME SECONDS:
        load          openpyxl.load_workbook (the whole workbook, as for a save)
        lookup1000    a dict from the key column to its rows, then the titles of the first
                      1,000 keys of KEYS
        lookup10000   the same with 10,000 keys
        writes        the prices of the first 1,000 keys set through the dict
        save          the workbook with those prices saved to COPY
"""
import random
import sys
import time

import openpyxl

HEADERS = ["sku", "title", "price", "body", "image"]
LOOKUP_KEYS = 10000
WRITES = 1000


def key_text(i):
    return "SKU-%08d" % i


def generate(path, keys_path, rows):
    order = list(range(rows))
    random.Random(42).shuffle(order)
    workbook = openpyxl.Workbook()
    sheet = workbook.active
    sheet.title = "products"
    sheet.append(HEADERS)
    for i in order:
        sheet.append([key_text(i), "Product %d" % i, round(1 + (i % 1000) * 0.25, 2),
                      "A description of product %d, long enough to look like one: %x" % (i, i * 7919),
                      "Pictures\\%s.jpg" % key_text(i)])
    workbook.save(path)
    lookups = list(range(rows))
    random.Random(7).shuffle(lookups)
    with open(keys_path, "w") as out:
        for i in lookups[:LOOKUP_KEYS]:
            out.write(key_text(i) + "\n")


def lookup(sheet, keys):
    rows = {}
    for row, (key,) in enumerate(sheet.iter_rows(min_col=1, max_col=1, values_only=True), start=1):
        rows.setdefault(key, row)
    titles = [sheet.cell(row=rows[key], column=2).value for key in keys]
    assert all(title is not None for title in titles)
    return rows


def measure(path, keys_path, copy):
    with open(keys_path) as source:
        keys = [line.strip() for line in source if line.strip()]
    start = time.perf_counter()
    workbook = openpyxl.load_workbook(path)
    print("load %.6f" % (time.perf_counter() - start))
    sheet = workbook["products"]
    for count in (1000, 10000):
        start = time.perf_counter()
        rows = lookup(sheet, keys[:count])
        print("lookup%d %.6f" % (count, time.perf_counter() - start))
    start = time.perf_counter()
    for n, key in enumerate(keys[:WRITES]):
        sheet.cell(row=rows[key], column=3).value = 1000 + n * 0.5
    print("writes %.6f" % (time.perf_counter() - start))
    start = time.perf_counter()
    workbook.save(copy)
    print("save %.6f" % (time.perf_counter() - start))


def main():
    if sys.argv[1] == "generate":
        generate(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif sys.argv[1] == "measure":
        measure(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit("unknown command " + sys.argv[1])


if __name__ == "__main__":
    main()
