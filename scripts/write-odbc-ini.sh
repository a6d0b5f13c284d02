#!/usr/bin/env bash
# Writes the private ODBC configuration of the tests into a folder: usage write-odbc-ini.sh DIR
#
#   DIR/odbcinst.ini  the drivers "SQLite3", "PostgreSQL ANSI" and "PostgreSQL Unicode", each by
#                     the path of the library the machine's own configuration names
#                     (odbcinst -q -d -n NAME), plus "Microsoft Access Driver (SQLite3)", an
#                     alias on the SQLite library
#   DIR/odbc.ini      the DSNs CatalogLite (SQLite3) and CatalogAccess (the alias), both over
#                     DIR/dsn.db
#
# Export ODBCSYSINI=DIR and ODBCINI=DIR/odbc.ini before the tests start, so that they never read
# the machine's files (scripts/test.sh does).
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
dir=$(mkdir -p "$1" && cd "$1" && pwd)

# The library of a driver of the machine's configuration, as an absolute path.
library() {
  local lib
  lib=$(env -u ODBCSYSINI -u ODBCINI odbcinst -q -d -n "$1" | sed -n 's/^Driver[[:space:]]*=[[:space:]]*//p' | head -n 1)
  if [ -z "$lib" ]; then
    echo "write-odbc-ini: the machine has no ODBC driver \"$1\" (scripts/setup.sh installs it)" >&2
    exit 1
  fi
  if [ "${lib#/}" = "$lib" ]; then
    local found
    found=$(find /usr/lib /usr/local/lib -path "*odbc*" -name "$lib" 2>/dev/null | head -n 1)
    if [ -z "$found" ]; then
      echo "write-odbc-ini: the library $lib of driver \"$1\" was not found" >&2
      exit 1
    fi
    lib=$found
  fi
  echo "$lib"
}

sqlite=$(library SQLite3)
ansi=$(library "PostgreSQL ANSI")
unicode=$(library "PostgreSQL Unicode")

# DontDLClose keeps a driver's library loaded after its last connection closes: reloading it
# for every connection costs time, and the leak checker names the code of a library still
# loaded.
cat > "$dir/odbcinst.ini" <<EOF
[ODBC]
Trace=No

[SQLite3]
Driver=$sqlite
DontDLClose=1

[PostgreSQL ANSI]
Driver=$ansi
DontDLClose=1

[PostgreSQL Unicode]
Driver=$unicode
DontDLClose=1

[Microsoft Access Driver (SQLite3)]
Driver=$sqlite
DontDLClose=1
EOF

rm -f "$dir/dsn.db"
cat > "$dir/odbc.ini" <<EOF
[CatalogLite]
Driver=SQLite3
Database=$dir/dsn.db
Timeout=30000

[CatalogAccess]
Driver=Microsoft Access Driver (SQLite3)
Database=$dir/dsn.db
Timeout=30000
EOF
