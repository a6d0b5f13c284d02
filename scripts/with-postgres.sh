#!/usr/bin/env bash
# Runs a command beside a throw-away PostgreSQL 15 cluster: usage with-postgres.sh COMMAND...
#
# The cluster lives in a new folder under /tmp, listens on a Unix socket in that folder only (no
# TCP port, so parallel runs and the machine's own cluster never meet), trusts the user vc, asks
# every other role for its password (so that tests can log in with one) and holds an empty
# database "catalog". The command runs with
#   VC_PG_SOCKET  the socket folder (psql -h "$VC_PG_SOCKET" -U vc -d catalog)
#   ODBCINI       an odbc.ini of the folder: the one ODBCINI named before, if any, plus the DSN
#                 CatalogPG (driver "PostgreSQL Unicode", the socket folder, database catalog,
#                 user vc)
# The cluster is stopped and its folder removed when the command ends, however it ends; the exit
# status is the command's.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND..." >&2
  exit 2
fi

bin=${VC_PG_BIN:-/usr/lib/postgresql/15/bin}
if [ ! -x "$bin/initdb" ]; then
  echo "with-postgres: $bin/initdb is missing (scripts/setup.sh installs postgresql)" >&2
  exit 1
fi

dir=$(mktemp -d /tmp/vc-pg.XXXXXX)
chmod 755 "$dir"
# initdb refuses root: the package's postgres user runs the cluster, in a folder it can reach.
as=()
if [ "$(id -u)" -eq 0 ]; then
  chown postgres:postgres "$dir"
  as=(runuser -u postgres --)
fi
stop() {
  if [ -f "$dir/data/postmaster.pid" ]; then
    "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop > /dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}
trap stop EXIT

if ! "${as[@]}" "$bin/initdb" -D "$dir/data" -U vc --auth=trust -E UTF8 --locale=C.UTF-8 \
    > "$dir/initdb.log" 2>&1; then
  cat "$dir/initdb.log" >&2
  exit 1
fi
# Overwritten in place, so the file keeps its owner.
printf 'local all vc trust\nlocal all all scram-sha-256\n' > "$dir/data/pg_hba.conf"
if ! "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w \
    -o "-k $dir -c listen_addresses= -c fsync=off" start > /dev/null; then
  cat "$dir/server.log" >&2
  exit 1
fi
psql -X -q -h "$dir" -U vc -d postgres -c 'CREATE DATABASE catalog'

ini=$dir/odbc.ini
{
  if [ -n "${ODBCINI:-}" ] && [ -f "$ODBCINI" ]; then cat "$ODBCINI"; echo; fi
  cat <<EOF
[CatalogPG]
Driver=PostgreSQL Unicode
Servername=$dir
Database=catalog
Username=vc
EOF
} > "$ini"
chmod 644 "$ini"

export VC_PG_SOCKET=$dir
export ODBCINI=$ini
# Not exec: the trap stops the cluster when the command ends.
set +e
"$@"
status=$?
set -e
exit "$status"
