#!/usr/bin/env bash
# Makes the Debian packages tarvel-cli and tarvel from a Release build for
# the prefix /usr, with CPack (cmake/TarvelPackaging.cmake), with the
# programs' man pages made by help2man.
#
#   scripts/package.sh [--build-dir DIR] [--no-deps] [--lintian] [--windows]
#
# --build-dir  where to build (default build/package); the .deb files are
#              left there and their paths printed, one a line
# --no-deps    do not install packages (the suite's own run)
# --lintian    check the packages with lintian, failing on an error or a
#              warning (it needs a Maintainer with an address, below)
# --windows    also the ZIP of tarvel-cli for Windows, cross-built with
#              MinGW-w64 in DIR/windows (cmake/TarvelWindowsZip.cmake); its
#              path printed after the packages'
#
# Installs what is missing first (scripts/deps.sh --package, and --windows).
# The build's jobs: TARVEL_PACKAGE_JOBS, else Ninja's default. The packages'
# Maintainer field: TARVEL_PACKAGE_MAINTAINER ("Name <address>"), else the
# build folder's, at first "the Tarvel developers".
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/package
deps=1
windows=0
lintian=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build-dir) build=$2; shift 2 ;;
    --no-deps) deps=0; shift ;;
    --windows) windows=1; shift ;;
    --lintian) lintian=1; shift ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

if [[ $deps -eq 1 ]]; then
  scripts/deps.sh --package
  if [[ $windows -eq 1 ]]; then scripts/deps.sh --windows; fi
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
  -DTARVEL_BUILD_TESTS=OFF -DTARVEL_MAN_PAGES=ON "${maintainer[@]}" >/dev/null
cmake --build "$build" "${jobs[@]}" >/dev/null
# Old packages of another version would look like this run's.
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$(cd "$build" && pwd)"/*.deb
if [[ $lintian -eq 1 ]]; then
  lintian --fail-on error,warning "$build"/*.deb >&2
fi

if [[ $windows -eq 1 ]]; then
  # The README's cross build; the ZIP is one of its targets.
  cmake -S . -B "$build/windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DTARVEL_BUILD_GUI=OFF -DTARVEL_BUILD_TESTS=OFF >/dev/null
  rm -f "$build/windows"/*.zip
  cmake --build "$build/windows" "${jobs[@]}" >/dev/null
  ls "$(cd "$build/windows" && pwd)"/*.zip
fi
