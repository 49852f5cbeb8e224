#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs the whole
# suite: the tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the threaded ones under ThreadSanitizer (scripts/tsan.sh). Arguments
# go to both ctest runs (e.g. -j2, -R Engine).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset test
cmake --build --preset test
ctest --preset test "$@"
TARVEL_SKIP_DEPS=1 scripts/tsan.sh "$@"
