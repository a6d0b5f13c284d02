#!/usr/bin/env bash
# Installs what is missing, builds, and runs the host program on the product plug-ins: it
# loads them, lists what each registered, ends start-up and quits.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVC_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target vhost Vellacord

"$build/host/app/vhost" "$build/plugins"
