#!/usr/bin/env bash
# Installs the Debian packages that are missing: those that building and running the program
# needs, and with `--tests` also those of the tests and the benchmarks. Runs apt only when
# something is missing.
#
#   bash scripts/setup.sh           # the program (scripts/run.sh)
#   bash scripts/setup.sh --tests   # the program, the tests and the benchmarks (scripts/test.sh, bench/run)
set -euo pipefail

# Building and running the program. The colour-emoji font gives the texts' emoji (the sparkle of
# "Drive is Already Optimized!") their pictures; Qt's Wayland platform lets it start in a Wayland
# session that offers no X11; x11-utils' xdpyinfo asks an X11 display whether it answers.
program_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev qt6-wayland x11-utils
  nlohmann-json3-dev libssl-dev
  fonts-material-design-icons-iconfont fonts-roboto-unhinted
  fonts-noto-color-emoji
)
# The tests (GoogleTest, a private session bus for the desktop-portal tests, a virtual display
# to drive the real window, a headless Wayland compositor to start it under, clang with
# libFuzzer and its sanitizers for the fuzz targets) and the benchmarks (the tools they are
# measured against).
test_packages=(
  libgtest-dev libgmock-dev dbus-daemon clang-14 libclang-rt-14-dev
  xvfb xauth imagemagick weston
  gdu jdupes fd-find bfs libglib2.0-bin
)

packages=("${program_packages[@]}")
case ${1:-} in
  "") ;;
  --tests) packages+=("${test_packages[@]}") ;;
  *) echo "usage: bash scripts/setup.sh [--tests]" >&2; exit 2 ;;
esac

# dpkg-query fails when it knows none of a package's versions, as on a machine that never had it.
installed=" $({ dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${packages[@]}" 2>/dev/null || true; } |
               awk '$1 == "installed" { printf "%s ", $2 }')"
missing=()
for p in "${packages[@]}"; do
  [[ $installed == *" $p "* ]] || missing+=("$p")
done
((${#missing[@]})) || exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
