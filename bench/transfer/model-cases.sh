#!/usr/bin/env bash
# The model-based round trips at full speed: CASES round-trip cases (default 1000000) of the
# test's generator, split over as many processes as the machine has cores (each runs whole
# parts of the slice), and the rate they ran at. The cases are the same as the test command's
# slice and BRIO_MODEL_CASES=n give; BRIO_MODEL_FIRST=i starts at case i and BRIO_MODEL_SEED
# picks another seed, as for the test. Any finding fails the run.
#
#   bench/transfer/model-cases.sh [CASES] [BUILD_DIR]
#
# The sets the cases save go to a memory file system (/dev/shm) where the machine has one:
# the program syncs every file it saves, and on a disk those syncs would be most of what is
# measured.
set -euo pipefail
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
cases=${1:-1000000}
build=${2:-build}
bin=$build/tests/transfer/model_tests
[ -x "$bin" ] || { echo "model-cases: $bin is not built" >&2; exit 2; }
parts=4  # the slice's parts (SliceParts in tests/transfer/ModelTest.cpp)
processes=$(nproc)
((processes > parts)) && processes=$parts
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
start=$(date +%s.%N)
pids=()
for ((p = 0; p < processes; ++p)); do
  filter=""
  for ((part = p; part < parts; part += processes)); do
    filter+="${filter:+:}*RoundTripsAgreeWithTheModel/$part"
  done
  BRIO_MODEL_CASES=$cases "$bin" --gtest_filter="$filter" >"$logs/$p.log" 2>&1 &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
end=$(date +%s.%N)
grep -h "^model:" "$logs"/*.log
if ((failed)); then
  grep -h -A3 "case(s)" "$logs"/*.log >&2 || true
  echo "model-cases: findings (above)" >&2
fi
awk -v n="$cases" -v s="$start" -v e="$end" -v p="$processes" 'BEGIN {
  t = e - s
  printf "model-cases: %d cases in %.0f s on %d processes: %.0f cases/s (a million in %.0f min)\n",
         n, t, p, n / t, 1e6 / (n / t) / 60
}'
exit "$failed"
