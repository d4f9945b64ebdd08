#!/usr/bin/env bash
# CPU use of the window while it waits: (1) the program idling for 5 s, read from
# /proc/<pid>/stat; (2) a 3 s model wait (HandleMessage until a 3000 ms timer fires).
# Both run under Xvfb. Expect figures near 0 %.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target brioprog qt_wait_cpu
xvfb-run -a -s "-screen 0 1024x800x24" bash -c '
    ticks() { awk "{ print \$14 + \$15 }" "/proc/$1/stat"; }
    "$1/src/app/brioprog" 2>/dev/null &
    pid=$!
    sleep 2
    before=$(ticks "$pid")
    sleep 5
    after=$(ticks "$pid")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    hz=$(getconf CLK_TCK)
    echo "idle window: $((after - before)) ticks of 1/$hz s in 5 s" \
         "($(awk "BEGIN { printf \"%.2f\", 100 * ($after - $before) / $hz / 5 }") %)"
    "$1/tests/qt/qt_wait_cpu" 2>/dev/null
' _ "$build"
