#!/usr/bin/env bash
# Checks the layering (scripts/check_layers.sh), installs what is missing, builds everything
# with AddressSanitizer and UBSan, and runs every test; then runs every fuzz target for a
# bounded time (scripts/fuzz.sh). Ends with CTest's summary and the fuzz result; the exit
# status is the layering check's when it fails, else CTest's, or the fuzz run's when CTest
# passed.
#
# The tests get an ODBC configuration of their own (scripts/write-odbc-ini.sh, in the build
# folder; ODBCSYSINI and ODBCINI point at it, so the machine's files are never read) and a
# throw-away PostgreSQL cluster for the length of CTest's run (scripts/with-postgres.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/check_layers.sh
scripts/setup.sh

build=${BUILD_DIR:-build-test}
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVC_SANITIZE=ON -DVC_WERROR=ON \
  -DVC_BUILD_TESTS=ON -DVC_BUILD_BENCH=ON
cmake --build "$build" -j "$jobs"

scripts/write-odbc-ini.sh "$build/odbc"
ODBCSYSINI=$(cd "$build/odbc" && pwd)
export ODBCSYSINI
export ODBCINI=$ODBCSYSINI/odbc.ini

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_init_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/odbc_drivers.supp}
with_postgres=$PWD/scripts/with-postgres.sh
set +e
(cd "$build" && "$with_postgres" ctest --output-on-failure -j "$jobs") 2>&1 | tee "$build/ctest.log"
ctest_status=${PIPESTATUS[0]}
scripts/fuzz.sh
fuzz_status=$?
set -e

echo
sed -n '/tests passed/,$p' "$build/ctest.log"
if [ "$fuzz_status" -ne 0 ]; then echo "The fuzz run FAILED (see above)."; else echo "The fuzz run passed."; fi
if [ "$ctest_status" -ne 0 ]; then exit "$ctest_status"; fi
exit "$fuzz_status"
