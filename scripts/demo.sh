#!/usr/bin/env bash
# Installs what is missing, builds, and runs the host program on the product plug-ins: it
# loads them, lists what each registered, ends start-up and quits. Then runs catalog_lookup on
# a copy of the bundled catalogue in a temporary folder and shows the line of the snapshot that
# its one update changed; over the catalogue's workbook (examples/catalog/Products.xlsx), showing
# the cell its update changed as openpyxl reads it; and again over the same catalogue loaded into
# a SQLite database (examples/catalog/products.sql), reached through the SQLite3 ODBC driver,
# showing the row its update changed.
#
# Then the sample catalogue document (examples/catalog/README.md): make_catalog_document makes it
# in a temporary folder beside the catalogue, `vhost --script` links it with
# examples/catalog/link_catalog.json and fills it from the snapshot (the picture the data gives
# by web address is served from 127.0.0.1), printing the update's log; a script changes a
# price in the document's text and writes it back into the snapshot, and the line that changed
# is shown; the same with the workbook and with the SQLite database through ODBC.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVC_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target vhost Vellacord catalog_lookup make_catalog_document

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

# The sample catalogue document, filled from each source and written back from an edit.
vhost=$(cd "$build" && pwd)/host/app/vhost
plugin=$(cd "$build" && pwd)/plugins/Vellacord.so
make_document=$(cd "$build" && pwd)/examples/make_catalog_document
# A path as the host's scripts give it (drive C: is the root), escaped for JSON.
winpath() { printf 'C:%s' "$1" | sed 's#/#\\\\#g'; }
# Runs a request file on the document and prints the results, each log's lines on lines of
# their own.
run_script() {
  printf '%s\n' "$2" > "$1/requests.json"
  "$vhost" --script "$1/requests.json" "$1/Catalog.vcd" "$plugin" | sed 's/\\r/\n    /g'
}

docs=$work/document
mkdir -p "$docs"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory examples/catalog/Pictures/served > "$docs/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do grep -q "port" "$docs/server.log" && break; sleep 0.1; done
port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$docs/server.log" | head -1)
served="http://127.0.0.1:$port/LT-3006.png"
web="https://cdn.example.com/img/LT-3006.jpg"

# source_folder KIND: a copy of the catalogue with the sample document beside it.
source_folder() {
  local folder=$docs/$1
  cp -R examples/catalog "$folder"
  "$make_document" "$folder/Catalog.vcd"
  "$vhost" --script examples/catalog/link_catalog.json "$folder/Catalog.vcd" "$plugin" > /dev/null
  echo "$folder"
}
# The story of a named frame, read from the document's outline.
story_of() {
  "$vhost" --dump "$1/Catalog.vcd" | grep -A1 "name=\"$2\"" | sed -n 's/.* story=\([0-9]*\).*/\1/p' | head -1
}
# edit_price FOLDER METHOD PARAMS: sets the price of FN-2001 in its frame to $139.00 and writes
# that frame's link back into the source.
edit_price() {
  local story
  story=$(story_of "$1" "Price FN-2001")
  run_script "$1" "[{\"target\": {\"text\": {\"story\": $story, \"start\": 0, \"end\": 7}}, \"get\": \"pcnt\"},
 {\"target\": {\"text\": {\"story\": $story, \"start\": 0, \"end\": 7}}, \"set\": \"pcnt\", \"value\": \"\$139.00\"},
 {\"target\": {\"item\": {\"name\": \"Price FN-2001\"}}, \"call\": \"$2\", \"params\": {$3}}, {\"save\": true}]"
}

echo
echo "The sample catalogue document, filled from catalog/Products.txt (vhost --script):"
folder=$(source_folder snapshot)
sed -i "s#$web#$served#" "$folder/Products.txt"
set_params="\"PLds\": {\"file\": \"$(winpath "$folder")\"}, \"PLdd\": \"Catalog.txt\""
snapshot_params="\"----\": {\"file\": \"$(winpath "$folder/Products.txt")\"}, $set_params"
run_script "$folder" "[{\"target\": \"document\", \"call\": \"UofF\", \"params\": {$snapshot_params}}, {\"save\": true}]"
echo
echo "The price of FN-2001 changed in the document to \$139.00 and written back to the snapshot:"
cp "$folder/Products.txt" "$docs/Products.before"
edit_price "$folder" UFfo "$snapshot_params"
diff "$docs/Products.before" "$folder/Products.txt" | tr -d '\r' || true

echo
echo "The same from the workbook (map Shop):"
folder=$(source_folder workbook)
/usr/bin/python3 - "$folder/Products.xlsx" "$web" "$served" <<'PYTHON'
import sys
import openpyxl
book = openpyxl.load_workbook(sys.argv[1])
for row in book["products"].iter_rows():
    for cell in row:
        if cell.value == sys.argv[2]:
            cell.value = sys.argv[3]
book.save(sys.argv[1])
PYTHON
set_params="\"PLds\": {\"file\": \"$(winpath "$folder")\"}, \"PLdd\": \"Catalog.txt\", \"PLdm\": \"Shop\""
workbook_params="\"----\": {\"file\": \"$(winpath "$folder/Products.xlsx")\"}, $set_params"
run_script "$folder" "[{\"target\": \"document\", \"call\": \"UoXL\", \"params\": {$workbook_params}}, {\"save\": true}]"
edit_price "$folder" UdXL "$workbook_params"
echo "The price of FN-2001 in catalog/Products.xlsx, as openpyxl reads it:"
/usr/bin/python3 - "$folder/Products.xlsx" <<'PYTHON'
import sys
import openpyxl
sheet = openpyxl.load_workbook(sys.argv[1])["products"]
for row in sheet.iter_rows(min_row=2, values_only=True):
    if row[0] == "FN-2001":
        print("%s: %r" % (row[0], row[2]))
PYTHON

echo
echo "The same from the SQLite database through ODBC (map Shop):"
folder=$(source_folder database)
sqlite3 -batch -bail "$folder/catalog.db" ".read examples/catalog/products.sql" \
  "UPDATE products SET image = '$served' WHERE image = '$web';"
database_params="$set_params, \"PLdn\": \"DRIVER=SQLite3;Database=$folder/catalog.db\""
run_script "$folder" "[{\"target\": \"document\", \"call\": \"Uood\", \"params\": {$database_params}}, {\"save\": true}]"
edit_price "$folder" Udod "$database_params"
echo "The row of FN-2001, as sqlite3 reads it:"
sqlite3 -batch "$folder/catalog.db" "SELECT * FROM products WHERE sku = 'FN-2001'"
