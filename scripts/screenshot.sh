#!/usr/bin/env bash
# Takes the picture of the program's window for the README (docs/window.png): starts the
# program on a virtual X server (Xvfb), waits until it has drawn, saves the screen.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out=${1:-docs/window.png}
scripts/deps.sh
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target brioprog brioprog-screengrab
mkdir -p "$(dirname "$out")"
# xvfb-run gives the program a display of its own; the screen is black around the window.
xvfb-run -a -s "-screen 0 1024x800x24" bash -c '
    "$1/src/app/brioprog" &
    pid=$!
    sleep 3
    "$1/src/app/brioprog-screengrab" "$2"
    status=$?
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    exit $status
' _ "$build" "$out"
echo "Saved $out"
