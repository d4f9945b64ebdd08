#!/usr/bin/env bash
# The whole test suite: a normal build, an AddressSanitizer + UndefinedBehaviorSanitizer
# build, and the thread tests under ThreadSanitizer (without Qt).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIO_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs"
# The normal build's programs on the kernel's own serial drivers, in a virtual machine.
scripts/vm-test.sh build

# The sanitizer builds keep line tables only (-g1): their reports name files and lines, and
# they compile quicker than with full debug information.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
      -DBRIO_SANITIZE=address -DBRIO_WITH_BENCH=OFF -DBRIO_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  QT_QPA_PLATFORM=offscreen ctest --test-dir build-asan --output-on-failure -j "$jobs"

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
      -DBRIO_SANITIZE=thread -DBRIO_WITH_QT=OFF -DBRIO_WITH_BENCH=OFF -DBRIO_WERROR=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target thread_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L thread
