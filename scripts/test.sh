#!/usr/bin/env bash
# The whole test suite: a normal build, an AddressSanitizer + UndefinedBehaviorSanitizer
# build, and the thread tests under ThreadSanitizer (without Qt).
#
# The builds go through ccache (its folder outside the checkout, ~/.cache/ccache unless
# CCACHE_DIR says otherwise), so a second run, another clone or a CI run on the same machine
# compiles only what changed; they link with mold when it is installed, and the test
# binaries share one precompiled header, the program's libraries another; a test binary's
# files are compiled up to twelve at a time as one, and so are a library's in the sanitizer
# builds (BRIO_UNITY in CMakeLists.txt). Each build builds what it runs: the sanitizer
# builds only the test binaries and the programs the tests start.
#
# The normal build is compiled by GCC, as the Debian package is; the sanitizer builds by
# Clang, which compiles them in about half the time GCC takes (and its warnings are a second
# opinion on the code). The normal build compiles the tests themselves at -O0: the program's
# code they test keeps -O2.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh ccache mold clang libclang-rt-dev
jobs=$(nproc)
# Most tests wait on a line, a timer or another process rather than compute: the normal
# build's tests run four to a core, the sanitizer builds' two to a core.
tests_light=$((jobs * 4))
tests_heavy=$((jobs * 2))

# Paths below the checkout are hashed relative to it, and the working folder is left out,
# so that clones in other folders share the cache. The precompiled header needs the
# sloppiness ccache documents for it.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
common=(-G Ninja -DBRIO_WERROR=ON -DBRIO_PCH=ON -DBRIO_UNITY=ON)
command -v ccache >/dev/null && common+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
command -v mold >/dev/null && common+=(-DBRIO_LINKER=mold)

# Timings of each stage, on standard error at the end.
timings=()
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  timings+=("$name $((SECONDS - start)) s")
}
vm_pid=""
vm_log=""
finish() {
  local rc=$?
  # A stage that failed leaves the virtual machine's run behind: it is stopped, not waited for.
  # (Under set -e a failed kill of a run that has already ended would end this handler
  # before its report.)
  if [ -n "$vm_pid" ]; then kill -- -"$vm_pid" 2>/dev/null || true; fi
  if [ -n "$vm_log" ]; then rm -f "$vm_log"; fi
  printf "test.sh: %s\n" "${timings[@]}" >&2
  exit "$rc"
}
trap finish EXIT

# The front ends decide from what operations return, never from the window's texts: no file
# of the program entries reads a caption, a hint, the status bar or a dialog's text.
if grep -nE '\.(SimpleText|Caption|Hint)\(\)|\.Text *[!=]=' src/app/*.cpp src/app/*.h; then
  echo "test.sh: the program entries read the window's texts (above)" >&2
  exit 1
fi

# Every Czech text is in its layer's catalog (src/core/MessageTexts.h, src/files/FileTexts.h,
# ...): no other file of src/ or sim/ holds a string literal outside ASCII.
scripts/texts-check.sh

# All three builds first, then the tests.
# The normal build keeps line tables only (-g1), like the sanitizer builds: test reports
# name files and lines, and it compiles a third quicker than with full debug information.
cmake -S . -B build "${common[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DBRIO_TEST_OPTIONS=-O0 >/dev/null
stage "normal build" cmake --build build -j "$jobs"
# A build folder made by another compiler (an older test command's) starts afresh: CMake
# does not switch the compiler of a folder it has configured.
sanitizer_compiler=$(command -v clang++ || command -v c++)
for dir in build-asan build-tsan; do
  if [ -f "$dir/CMakeCache.txt" ] &&
     ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$sanitizer_compiler" "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
done
sanitized=("${common[@]}" -DCMAKE_CXX_COMPILER="$sanitizer_compiler" -DCMAKE_BUILD_TYPE=Debug
           -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DBRIO_WITH_BENCH=OFF)
cmake -S . -B build-asan "${sanitized[@]}" -DBRIO_SANITIZE=address >/dev/null
stage "ASan build" cmake --build build-asan -j "$jobs" --target test_binaries
cmake -S . -B build-tsan "${sanitized[@]}" -DBRIO_SANITIZE=thread -DBRIO_WITH_QT=OFF >/dev/null
stage "TSan build" cmake --build build-tsan -j "$jobs" --target thread_tests
# A system header that an update rewrites makes a kept build compile again, never stop it
# (scripts/header-update-check.sh): the sanitizer builds' compiler and settings.
stage "header update" scripts/header-update-check.sh build-header-check "${sanitized[@]}" \
      -DBRIO_SANITIZE=address

# The normal build's programs on the kernel's own serial drivers, in a virtual machine. Its
# transfers run at the module's line rate, so it mostly waits: it runs beside the other tests
# (which yield to it, so that its time limits hold), its report follows theirs.
vm_log=$(mktemp)
set -m
scripts/vm-test.sh build >"$vm_log" 2>&1 &
vm_pid=$!
set +m
vm_start=$SECONDS

stage "normal tests" env QT_QPA_PLATFORM=offscreen \
  nice -n 5 ctest --test-dir build --output-on-failure -j "$tests_light"
stage "TSan tests" env TSAN_OPTIONS=halt_on_error=1 \
  nice -n 5 ctest --test-dir build-tsan --output-on-failure -j "$tests_heavy" -L thread
stage "ASan tests" env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  QT_QPA_PLATFORM=offscreen nice -n 5 ctest --test-dir build-asan --output-on-failure -j "$tests_heavy"

vm_rc=0
wait "$vm_pid" || vm_rc=$?
vm_pid=""
cat "$vm_log"
timings+=("VM tests $((SECONDS - vm_start)) s (beside the other tests)")
exit "$vm_rc"
