#!/usr/bin/env bash
# Installs the Debian packages the project needs, when any is missing. Names given as
# arguments are installed as well (scripts/package.sh adds its tools).
set -euo pipefail
# man-db, shared-mime-info and libglib2.0-bin (gio): the tests of the manual pages and of
# the sets' file type.
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
          qt6-base-dev libgl-dev xvfb xauth fonts-dejavu-core fonts-dejavu-extra
          qt6-translations-l10n libsndfile1-dev libsoxr-dev qt6-multimedia-dev
          nlohmann-json3-dev zlib1g-dev man-db shared-mime-info libglib2.0-bin "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
cmd="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:" >&2
  echo "  $cmd" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
