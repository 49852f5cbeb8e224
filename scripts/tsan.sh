#!/usr/bin/env bash
# Builds the threaded tests under ThreadSanitizer and runs them: the
# transport shared by two threads, the line engine with its searches,
# polling and lost ports, the simulated line, the window driving the engine
# and the end-to-end tests. scripts/test.sh runs it after the main suite.
#
#   scripts/tsan.sh [CTEST ARGS...]     (e.g. -R LineEngine)
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${TARVEL_SKIP_DEPS:-}" != 1 ]]; then
  scripts/deps.sh
fi
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan "$@"
