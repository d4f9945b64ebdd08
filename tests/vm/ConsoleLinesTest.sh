#!/usr/bin/env bash
# A console line the guest writes in two pieces, 1.5 s apart, is read whole, and so is the
# line after it.
set -euo pipefail
. "$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/console"
exec 3<>"$dir/console"
{ printf '@@check ftdi.write'; sleep 1.5; printf -- '-verify ok\n@@done\n'; } >"$dir/console" &
lines=()
for _ in 1 2 3 4 5; do
  if console_line 3; then lines+=("$line"); fi
  [ "${#lines[@]}" -lt 2 ] || break
done
expected=("@@check ftdi.write-verify ok" "@@done")
if [ "${lines[*]:-}" != "${expected[*]}" ]; then
  printf 'read:     %s\n' "${lines[@]:-nothing}"
  printf 'expected: %s\n' "${expected[@]}"
  exit 1
fi
