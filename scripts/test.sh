#!/usr/bin/env bash
# Builds everything with the sanitizers and runs every test.
# Arguments are passed on to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug -j"$(nproc)" "$@"
