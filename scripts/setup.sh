#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the demo need. Idempotent: when
# everything is installed already it changes nothing and does not touch the network.
set -euo pipefail

packages=(
  g++ cmake ninja-build make pkg-config python3 ccache
  zlib1g-dev
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  libsqlite3-dev
  clang libclang-rt-dev
  libicu-dev
  libcurl4-openssl-dev curl openssl
  unixodbc unixodbc-dev libsqliteodbc odbc-postgresql postgresql sqlite3
  libzip-dev libpugixml-dev
  nlohmann-json3-dev
  python3-openpyxl libreoffice-calc-nogui
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -y
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
