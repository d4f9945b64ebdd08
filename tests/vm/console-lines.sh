# The guest's console, read a line at a time (sourced by scripts/vm-test.sh).
#
# console_line FD: the next whole line from FD in $line, waiting up to 1 s. Returns 1 when no
# whole line came in that time, or at the end. A part of a line that came is kept for the
# next call: the guest may write a line in pieces, more than a second apart on a loaded host,
# and a read that gives up would otherwise throw the first piece away.
console_partial=""
console_line() {
  local text=""
  if IFS= read -r -t 1 text <&"$1"; then
    line=$console_partial$text
    console_partial=""
    return 0
  fi
  console_partial+=$text
  return 1
}
