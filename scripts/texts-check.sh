#!/usr/bin/env bash
# Every text the program shows is in its layer's catalog, so that a translation changes the
# catalogs and no logic: a string literal with a character outside ASCII (Czech) in any other
# .cpp or .h under src/ or sim/ is named here, with its file and line, and fails the check.
# Comments may quote texts: // comments and /* */ comments are left out, and so are character
# literals; a // inside a string literal is part of the string.
# Usage: texts-check.sh (from anywhere; it checks the checkout it lies in)
set -euo pipefail
cd "$(dirname "$0")/.."

# One catalog per layer; the command line's texts are app::messages.
catalogs=(
  src/platform/PlatformTexts.h
  src/core/MessageTexts.h
  src/files/FileTexts.h
  src/servo/ServoTexts.h
  src/serial/SerialTexts.h
  src/link/LinkTexts.h
  src/transfer/TransferTexts.h
  src/sound/SoundTexts.h
  src/ui/UiTexts.h
  src/qt/QtTexts.h
  src/app/CliMessages.h
)
for catalog in "${catalogs[@]}"; do
  [ -f "$catalog" ] || { echo "texts-check: the catalog $catalog is missing" >&2; exit 1; }
done

files=()
while IFS= read -r -d '' file; do
  keep=1
  for catalog in "${catalogs[@]}"; do [ "$file" = "$catalog" ] && keep=0; done
  [ $keep -eq 1 ] && files+=("$file")
done < <(find src sim -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

# Byte by byte (LC_ALL=C): a block comment may span lines, a string literal may not.
found=$(LC_ALL=C awk '
  FNR == 1 { block = 0 }
  {
    line = $0; n = length(line); i = 1
    while (i <= n) {
      c = substr(line, i, 1); two = substr(line, i, 2)
      if (block) { if (two == "*/") { block = 0; i += 2 } else i++; continue }
      if (two == "//") break
      if (two == "/*") { block = 1; i += 2; continue }
      if (c == "\"" || c == "\047") {
        # A quote after a digit or letter is a digit separator (1'\''000), not a literal.
        if (c == "\047" && i > 1 && substr(line, i - 1, 1) ~ /[0-9A-Za-z_]/) { i++; continue }
        j = i + 1; text = c
        while (j <= n) {
          e = substr(line, j, 1); text = text e
          if (e == "\\") { text = text substr(line, j + 1, 1); j += 2; continue }
          if (e == c) break
          j++
        }
        if (c == "\"" && text ~ /[\200-\377]/) print FILENAME ":" FNR ": " text
        i = j + 1; continue
      }
      i++
    }
  }' "${files[@]}")
if [ -n "$found" ]; then
  printf '%s\n' "$found" >&2
  echo "texts-check: the texts above belong in their layer's catalog (${catalogs[*]})" >&2
  exit 1
fi
