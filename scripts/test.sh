#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset test
cmake --build --preset test
ctest --preset test "$@"
