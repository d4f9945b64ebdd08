#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ ! -x build/src/app/brioprog ]; then
  echo "The program is built as libraries only; the window comes with the Qt view."
  exit 0
fi
exec build/src/app/brioprog "$@"
