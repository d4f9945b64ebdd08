#!/usr/bin/env bash
# Builds the Debian package into dist/: brioprog, brioprog-cli, brioprog-sim, desktop entry,
# icons, file type, metadata, manual pages and completion. Its version is the project's
# version (the one --version prints); its Depends come from the binaries' shared libraries.
# Install it with: apt install ./dist/brioprog_*.deb
#
# BRIO_PACKAGE_BUILD: the build folder (default build-package); BRIO_JOBS: parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

# Besides the build's packages: dpkg-shlibdeps and file for Depends, rsvg-convert for the
# PNG icons, the two validators for the desktop entry and the metadata.
scripts/deps.sh dpkg-dev file librsvg2-bin desktop-file-utils appstream

build=${BRIO_PACKAGE_BUILD:-build-package}
# The build the tests run (RelWithDebInfo; CPack strips the binaries). Warnings stay warnings
# here: a package is not refused for a newer compiler's false alarm; the test builds use -Werror.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIO_WERROR=OFF -DBRIO_PNG_ICONS=ON \
  -DBRIO_WITH_BENCH=OFF >/dev/null
cmake --build "$build" ${BRIO_JOBS:+-j "$BRIO_JOBS"} \
  --target brioprog brioprog-cli brioprog-sim icons manpages

# The package carries the window: a build without Qt would be a package without it.
[ -x "$build/src/app/brioprog" ] || { echo "package.sh: the window program was not built (Qt 6 missing?)" >&2; exit 1; }

desktop-file-validate data/brioprog.desktop
# --no-net: the screenshot's address is checked for its form, not fetched.
appstreamcli validate --no-net "$build"/data/*.metainfo.xml

rm -rf dist/_CPack_Packages
cpack -G DEB -B "$PWD/dist" --config "$build/CPackConfig.cmake"
rm -rf dist/_CPack_Packages
ls -l dist/*.deb
