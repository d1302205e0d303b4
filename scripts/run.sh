#!/usr/bin/env bash
# Builds the optimised program (volmera_app and its app module, nothing else) and starts it.
# The program reads no command-line options of its own; arguments are passed on to it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "volmera: no display found (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  echo "Start it inside a desktop session, or on a virtual display with:" >&2
  echo "  xvfb-run -a -s '-screen 0 1600x1000x24' bash scripts/run.sh" >&2
  exit 1
fi
bash scripts/setup.sh
# A display that is named but does not answer would only make the program abort once built.
if [[ -z "${QT_QPA_PLATFORM:-}" ]]; then
  if [[ -n "${WAYLAND_DISPLAY:-}" ]]; then
    socket=$WAYLAND_DISPLAY
    [[ $socket == /* ]] || socket="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket"
    if [[ ! -S $socket ]]; then
      echo "volmera: the Wayland display \"$WAYLAND_DISPLAY\" does not answer (no socket at $socket)." >&2
      exit 1
    fi
  elif ! timeout 10 xdpyinfo >/dev/null 2>&1; then
    echo "volmera: the X11 display \"$DISPLAY\" does not answer; start it inside a desktop session or on a virtual display (xvfb-run)." >&2
    exit 1
  fi
fi
cmake --preset release >/dev/null
cmake --build --preset release --target volmera_app app
exec build/release/volmera_app "$@"
