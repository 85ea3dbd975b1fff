#!/usr/bin/env bash
# Builds the release program and runs it: the presentation on the bundled data, in a window
# when a display is there, else as a headless capture. Arguments go to the program.
# Installs missing Debian packages first (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
veska_require_packages "${VESKA_BUILD_PACKAGES[@]}"

cmake --preset release </dev/null
cmake --build --preset release -j "$(nproc)" --target veska </dev/null
exec ./build/release/veska "$@"
