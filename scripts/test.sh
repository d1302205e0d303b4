#!/usr/bin/env bash
# Builds everything with the sanitizers and runs every test; where clang is installed, also
# builds the fuzz targets and runs each over its corpus (every input once: seconds, not a
# campaign). Arguments are passed on to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug -j"$(nproc)" "$@"
if command -v clang++-14 >/dev/null; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  ctest --preset fuzz -j"$(nproc)"
fi
