#!/usr/bin/env bash
# Builds the release program and runs the presentation on the bundled data: in a window when
# a display is there, else captured headless to build/veska-demo.mkv. Arguments go to the
# program (and replace that default). Installs missing Debian packages first (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
veska_require_packages "${VESKA_BUILD_PACKAGES[@]}"

cmake --preset release </dev/null
cmake --build --preset release -j "$(nproc)" --target veska </dev/null

if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: capturing the presentation to build/veska-demo.mkv"
  set -- --record build/veska-demo.mkv
fi
exec ./build/release/veska "$@"
