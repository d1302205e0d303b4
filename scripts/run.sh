#!/usr/bin/env bash
# Builds the optimised program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "volmera: no display found (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  echo "Start it inside a desktop session, or on a virtual display with:" >&2
  echo "  xvfb-run -s '-screen 0 1600x1000x24' bash scripts/run.sh" >&2
  exit 1
fi
exec build/release/volmera_app "$@"
