#!/usr/bin/env bash
# Builds the Debian packages into dist/ through the source package in debian/
# (dpkg-buildpackage -us -uc -b on an export of the checkout):
#   brioprog-cli  the command line and the virtual module, their manual pages, completion and
#                 port advice (no Qt);
#   brioprog      the window, its desktop entry, icons, file type and metadata;
# and their debug symbols (-dbgsym). Then it checks them: lintian (no error, no warning),
# the desktop entry and the metadata.
# Install them with: apt install ./dist/brioprog-cli_*.deb ./dist/brioprog_*.deb
#
#   scripts/package.sh                      the packages, without running the tests in them
#   BRIO_PACKAGE_TESTS=1 scripts/package.sh the same, with the tests (as dpkg-buildpackage alone)
#   scripts/package.sh --check-reproducible two builds in two folders, which must give
#                                           byte-identical packages
#
# BRIO_PACKAGE_BUILD: the work folder (default build-package); BRIO_CMAKE_OPTIONS: further
# CMake settings for the build (e.g. -DBRIO_HOMEPAGE=https://...).
set -euo pipefail
cd "$(dirname "$0")/.."

twice=""
case "${1:-}" in
"") ;;
--check-reproducible) twice=1 ;;
*)
  echo "usage: scripts/package.sh [--check-reproducible]" >&2
  exit 2
  ;;
esac

# Besides the build's packages: the Debian build tools and the checkers.
scripts/deps.sh dpkg-dev debhelper librsvg2-bin desktop-file-utils appstream lintian

version=$(sed -n 's/^project(BrioProg VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
top=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [ "$version" != "$top" ]; then
  echo "package.sh: debian/changelog is at $top, the project at $version: add an entry (dch -v $version)" >&2
  exit 1
fi

work=${BRIO_PACKAGE_BUILD:-build-package}
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-} parallel=$(nproc)"
[ -n "${BRIO_PACKAGE_TESTS:-}" ] || DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS nocheck"
export BRIO_CMAKE_OPTIONS="${BRIO_CMAKE_OPTIONS:-}"

# build DIR: the checkout's files (tracked and new, not ignored: what a commit of it would
# hold) exported to DIR/brioprog-VERSION and built there.
build() {
  local dir=$1 src="$1/brioprog-$version"
  rm -rf "$dir"
  mkdir -p "$src"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$src"
  (cd "$src" && dpkg-buildpackage -us -uc -b >../build.log 2>&1) || {
    tail -n 40 "$dir/build.log" >&2
    echo "package.sh: dpkg-buildpackage failed in $src (log: $dir/build.log)" >&2
    exit 1
  }
}

if [ -n "$twice" ]; then
  # Two folders of different names and depths: the build path must not reach the packages.
  build "$work/first"
  build "$work/second/again"
  status=0
  for deb in "$work"/first/*.deb; do
    other="$work/second/again/${deb##*/}"
    if cmp -s "$deb" "$other"; then
      echo "identical: ${deb##*/}"
    else
      echo "DIFFERENT: ${deb##*/} (compare: diffoscope $deb $other)"
      status=1
    fi
  done
  [ $status = 0 ] && echo "package.sh: two builds gave byte-identical packages"
  exit $status
fi

build "$work"
rm -rf dist
mkdir -p dist
cp "$work"/*.deb "$work"/*.buildinfo "$work"/*.changes dist/

# The desktop entry and the metadata as the package installs them.
unpacked="$work/unpacked"
rm -rf "$unpacked"
dpkg-deb -x dist/brioprog_"$version"_*.deb "$unpacked"
desktop-file-validate "$unpacked"/usr/share/applications/brioprog.desktop
# --no-net: addresses are checked for their form, not fetched.
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml

# Errors and warnings fail the build; information tags are shown.
lintian --info --display-info --fail-on error,warning dist/*.changes
ls -l dist/*.deb
