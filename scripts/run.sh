#!/usr/bin/env bash
# Builds the program and the virtual module and starts both: the virtual module runs in the
# background while the program runs, and is stopped when the program ends.
# With a real module: scripts/run.sh --no-sim, or BRIO_NO_SIM=1 scripts/run.sh.
# Every other argument goes to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

with_sim=1
[[ "${BRIO_NO_SIM:-0}" != 0 ]] && with_sim=0
args=()
for arg in "$@"; do
  if [[ "$arg" == --no-sim ]]; then with_sim=0; else args+=("$arg"); fi
done

scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

if [[ "$with_sim" == 0 ]]; then
  exec build/src/app/brioprog "${args[@]}"
fi

if [[ -n "${XDG_RUNTIME_DIR:-}" ]]; then
  folder="$XDG_RUNTIME_DIR/brioprog"
else
  folder="/tmp/brioprog-$(id -u)"
fi
# --quiet: only its port (and any error) reaches the terminal.
build/sim/brioprog-sim --quiet &
sim_pid=$!
stop_sim() {
  kill -TERM "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
}
trap stop_sim EXIT
trap 'exit 130' INT TERM HUP

# The program scans the ports at start-up: wait until the module's port is published.
for _ in $(seq 50); do
  kill -0 "$sim_pid" 2>/dev/null || { echo "run.sh: the virtual module did not start" >&2; break; }
  if find "$folder" -maxdepth 1 -type l -name 'module*' 2>/dev/null | grep -q .; then break; fi
  sleep 0.1
done

status=0
build/src/app/brioprog "${args[@]}" || status=$?
exit "$status"
