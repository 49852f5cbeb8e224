#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tarvel need, when
# they are missing. Runs apt-get as root, or through sudo.
#
#   scripts/deps.sh            building and testing
#   scripts/deps.sh --gui      and showing the window without a display
#   scripts/deps.sh --package  only building the Debian packages
#   scripts/deps.sh --windows  only cross-building for Windows (the ZIP)
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-charts-dev qt6-serialport-dev libqt6opengl6-dev libgl1-mesa-dev
  qt6-translations-l10n qt6-l10n-tools qt6-tools-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-dejavu-core
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  clang libclang-rt-14-dev
  wine64 locales
  libmosquitto-dev mosquitto openssl
  dpkg-dev file binutils
  help2man man-db desktop-file-utils appstream systemd
)
if [[ "${1:-}" == "--gui" ]]; then
  # Only for showing the window on a machine without a display (and for
  # scripts/window_shot.sh, which drives it there and takes its picture).
  packages+=(xvfb xauth xdotool imagemagick)
elif [[ "${1:-}" == "--package" ]]; then
  # Only what a Release build and its Debian packages need
  # (scripts/package.sh): no test tools, no cross compiler, no Wine.
  packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-charts-dev qt6-serialport-dev libqt6opengl6-dev libgl1-mesa-dev
    libmosquitto-dev
    dpkg-dev file binutils
    help2man qt6-translations-l10n qt6-l10n-tools qt6-tools-dev lintian
  )
elif [[ "${1:-}" == "--windows" ]]; then
  packages=(cmake ninja-build g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
