#!/usr/bin/env bash
# Installs what is missing, builds every test and fuzz target, and runs them:
# the fuzz targets for a bounded time first, then every test under AddressSanitizer
# and UndefinedBehaviorSanitizer, whose summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --preset fuzz -j "$jobs"

cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
ctest --preset test -j "$((jobs * 2))"
