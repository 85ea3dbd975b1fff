#!/usr/bin/env bash
# Builds the Debian package veska_VERSION_amd64.deb with CPack from a preset's build (default
# release; scripts/test.sh passes ci-release, already built) and prints where it is. Its
# Depends line is worked out by dpkg-shlibdeps from the libraries the program links.
# Installs missing Debian packages first (as root).
#   scripts/package.sh [PRESET]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/packages.sh
# Only the package's path goes to stdout.
veska_require_packages "${VESKA_BUILD_PACKAGES[@]}" "${VESKA_PACKAGING_PACKAGES[@]}" >&2

preset="${1:-release}"
build="build/$preset"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
echo "Packaging veska from $build ..." >&2
if ! { cmake --preset "$preset" && cmake --build --preset "$preset" -j "$(nproc)" &&
       (cd "$build" && cpack -G DEB); } </dev/null >"$log" 2>&1; then
  cat "$log" >&2
  echo "Packaging failed (output above)." >&2
  exit 1
fi
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
deb="$root/$build/packages/veska_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || { cat "$log" >&2; echo "CPack wrote no $deb" >&2; exit 1; }
echo "$deb"
