#!/usr/bin/env bash
# Makes the Debian packages tarvel-cli and tarvel from a Release build for
# the prefix /usr, with CPack (cmake/TarvelPackaging.cmake).
#
#   scripts/package.sh [--build-dir DIR] [--no-deps]
#
# --build-dir  where to build (default build/package); the .deb files are
#              left there and their paths printed, one a line
# --no-deps    do not install packages (the suite's own run)
#
# Installs what is missing first (scripts/deps.sh --package). The build's
# jobs: TARVEL_PACKAGE_JOBS, else Ninja's default. The packages' Maintainer
# field: TARVEL_PACKAGE_MAINTAINER ("Name <address>"), else the build
# folder's, at first "the Tarvel developers".
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/package
deps=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --no-deps) deps=0; shift ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

if [[ $deps -eq 1 ]]; then
  scripts/deps.sh --package
fi

jobs=()
if [[ -n "${TARVEL_PACKAGE_JOBS:-}" ]]; then jobs=(--parallel "$TARVEL_PACKAGE_JOBS"); fi
# The prefix at configure time, not only CPack's: it makes libdir Debian's
# multiarch folder, which the programs' path to their drivers is made from.
maintainer=()
if [[ -n "${TARVEL_PACKAGE_MAINTAINER:-}" ]]; then
  maintainer=("-DTARVEL_PACKAGE_MAINTAINER=$TARVEL_PACKAGE_MAINTAINER")
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DTARVEL_BUILD_TESTS=OFF "${maintainer[@]}" >/dev/null
cmake --build "$build" "${jobs[@]}" >/dev/null
# Old packages of another version would look like this run's.
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$(cd "$build" && pwd)"/*.deb
