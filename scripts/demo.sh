#!/usr/bin/env bash
# Installs what is missing, builds, and runs the host program on the product plug-ins: it
# loads them, lists what each registered, ends start-up and quits. Then runs catalog_lookup on
# a copy of the bundled catalogue in a temporary folder and shows the line of the snapshot that
# its one update changed; over the catalogue's workbook (examples/catalog/Products.xlsx), showing
# the cell its update changed as openpyxl reads it; and again over the same catalogue loaded into
# a SQLite database (examples/catalog/products.sql), reached through the SQLite3 ODBC driver,
# showing the row its update changed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVC_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target vhost Vellacord catalog_lookup

"$build/host/app/vhost" "$build/plugins"

lookup="$(cd "$build" && pwd)/examples/catalog_lookup"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R examples/catalog "$work/catalog"
cp "$work/catalog/Products.txt" "$work/Products.before"
requests=(get FN-2001 Name get KT-1003 Price get KT-1003 Description set LT-3001 Price 95 get LT-3001 Price)
echo
echo "catalog_lookup catalog Catalog.txt catalog/Products.txt ${requests[*]}"
(cd "$work" && "$lookup" catalog Catalog.txt catalog/Products.txt "${requests[@]}")
echo
echo "The line of catalog/Products.txt that changed:"
diff "$work/Products.before" "$work/catalog/Products.txt" | tr -d '\r' || true

workbook_requests=(get KT-1003 Price set KT-1003 Price 44.9)
echo
echo "catalog_lookup --map Shop catalog Catalog.txt catalog/Products.xlsx ${workbook_requests[*]}"
(cd "$work" && "$lookup" --map Shop catalog Catalog.txt catalog/Products.xlsx "${workbook_requests[@]}")
echo
echo "The price of KT-1003 in catalog/Products.xlsx, as openpyxl reads it:"
/usr/bin/python3 - "$work/catalog/Products.xlsx" <<'PYTHON'
import sys
import openpyxl
sheet = openpyxl.load_workbook(sys.argv[1])["products"]
for row in sheet.iter_rows(min_row=2, values_only=True):
    if row[0] == "KT-1003":
        print("%s: %r" % (row[0], row[2]))
PYTHON

db=$work/catalog.db
sqlite3 -batch -bail "$db" ".read examples/catalog/products.sql"
connection="DRIVER=SQLite3;Database=$db"
odbc_requests=(get KT-1003 Name get KT-1003 Price set KT-1003 Price 44.9 get KT-1003 Price)
echo
echo "catalog_lookup --map Shop catalog Catalog.txt --odbc \"$connection\" ${odbc_requests[*]}"
(cd "$work" && "$lookup" --map Shop catalog Catalog.txt --odbc "$connection" "${odbc_requests[@]}")
echo
echo "The row of products that changed, as sqlite3 reads it:"
sqlite3 -batch "$db" "SELECT * FROM products WHERE sku = 'KT-1003'"
