#!/usr/bin/env bash
# Builds the release program and runs the presentation on the bundled data: in a window when
# a display is there, else captured headless to build/veska-demo.mkv. Arguments go to the
# program (and replace that default); file names in them are taken from the folder this is
# run from. Installs missing Debian packages first (as root).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
veska_require_packages "${VESKA_BUILD_PACKAGES[@]}"

# One line while it builds; the build's own output only when it fails.
log="$root/build/demo-build.log"
mkdir -p "$root/build"
echo "Building veska (release) in $root/build/release ..."
if ! (cd "$root" && cmake --preset release && cmake --build --preset release -j "$(nproc)" \
    --target veska) </dev/null >"$log" 2>&1; then
  cat "$log" >&2
  echo "The build failed (output above, also in $log)." >&2
  exit 1
fi

if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: capturing the presentation to $root/build/veska-demo.mkv"
  set -- --record "$root/build/veska-demo.mkv"
fi
exec "$root/build/release/veska" "$@"
