#!/usr/bin/env bash
# A system header that a Debian update rewrites (libc6-dev, Qt) must make a kept build compile
# again, never stop it. A copy of a header the precompiled header reads lies in a folder
# searched before /usr/include (BRIO_INCLUDE_FIRST) of a small build of the program's first
# layers, with the sanitizer builds' compiler and settings; between two builds the copy
# changes as an update changes the real one:
#   1. a newer time: what depends on it is out of date and compiles again;
#   2. an older time, as dpkg leaves a package's files (the time of the package, not of the
#      install), so that the build tool sees nothing to do: a file compiled anew with the
#      precompiled header from before (a source changed since) still compiles.
# Usage: header-update-check.sh BUILD_DIR [CMAKE_OPTIONS...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
header=features-time64.h
if [ ! -f "/usr/include/$header" ]; then
  echo "header-update-check: /usr/include/$header is missing; skipped"
  exit 0
fi
log="$dir/header-update-check.log"
fail() {
  [ -f "$log" ] && cat "$log" >&2
  echo "header-update-check: FAILED: $*" >&2
  exit 1
}
build() {
  cmake --build "$dir" --target core >"$log" 2>&1
}
mkdir -p "$dir"
first="$(cd "$dir" && pwd)/include-first"
mkdir -p "$first"
cp "/usr/include/$header" "$first/$header"
cmake -S . -B "$dir" "$@" -DBRIO_INCLUDE_FIRST="$first" -DBRIO_WITH_QT=OFF \
      -DBRIO_WITH_TESTS=OFF -DBRIO_WITH_BENCH=OFF >/dev/null
grep -q -- "-isystem $first" "$dir/compile_commands.json" ||
  fail "the copy is not on the include path"
build || fail "the first build"
# (Read whole first: grep -q would end the pipe early, which pipefail counts as a failure.)
deps=$(ninja -C "$dir" -t deps CMakeFiles/src_pch.dir/cmake_pch.hxx.pch)
grep -q "include-first/$header$" <<<"$deps" ||
  fail "the precompiled header does not read the copy"

# 1. Newer: the precompiled header and the layer compile again, and the build passes.
sleep 1
touch "$first/$header"
pending=$(ninja -C "$dir" -n core)
grep -q 'cmake_pch.hxx.pch' <<<"$pending" ||
  fail "a newer header leaves the precompiled header as it was"
build || fail "the build after a newer header"

# 2. Older, as after a package update: nothing is out of date for the build tool, but a
#    layer file compiled anew (without the compiler cache, which would only give back what
#    it has) reads the precompiled header from before.
touch -d '2020-01-01' "$first/$header"
rm -f "$dir"/src/core/CMakeFiles/core.dir/*.o
CCACHE_DISABLE=1 build || fail "a file compiled after an older header"
echo "header-update-check: a newer and an older $header: both builds passed"
