#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test with ctest, then builds the
# non-GUI part under AddressSanitizer + UndefinedBehaviorSanitizer and runs its tests again.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs=$(nproc)
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

if [ "${KODRUN_SKIP_SANITIZE:-}" != "1" ]; then
  cmake --preset sanitize
  cmake --build --preset sanitize -j "$jobs"
  ctest --preset sanitize -j "$jobs" -LE nosan
fi

# The fuzz harnesses, 10 s each on their seeds, after replaying every regression input.
if [ "${KODRUN_SKIP_FUZZ:-}" != "1" ]; then
  ./scripts/fuzz.sh --smoke
fi
