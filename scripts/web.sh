#!/usr/bin/env bash
# The web page: veska's presentation and module player as one static folder.
#   scripts/web.sh build          builds build/web/ (index.html, veska.js, veska.wasm, the page's
#                                 scripts and the presentation's files)
#   scripts/web.sh serve [PORT]   builds it, then serves it on http://localhost:PORT (8000)
#   scripts/web.sh test [--native PROGRAM]
#                                 builds it and runs the browser tests in headless Chromium (with
#                                 the native veska, its renders and messages are compared too)
# Installs missing Debian packages first (as root), as the other scripts do.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh

usage() {
  sed -n '2,10s/^# \{0,1\}//p' "$0"
}

# emscripten's tools need Debian's node modules and the system's python3 (another one first on
# PATH, e.g. pyenv's, lacks what they import).
export NODE_PATH=/usr/share/nodejs
export PATH="/usr/bin:$PATH"

build() {
  veska_require_packages "${VESKA_WEB_PACKAGES[@]}"
  cmake --preset web </dev/null >/dev/null
  cmake --build --preset web -j "$(nproc)" </dev/null
  local out=build/web
  rm -rf "$out"
  mkdir -p "$out"
  cp web/index.html web/veska.css web/veska-page.js web/veska-worklet.js "$out/"
  cp build/web-cmake/src/web/veska.js build/web-cmake/src/web/veska.wasm "$out/"
  cp assets/veska.ini assets/veska.wav assets/veska.dll "$out/"
  echo "Built $out/ ($(du -sb "$out" | cut -f1) bytes): serve that folder from any static web server."
}

require_npm() {
  if ! command -v npm >/dev/null; then veska_require_packages npm; fi
}

case "${1:-}" in
  build)
    build
    ;;
  serve)
    port="${2:-8000}"
    if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
      echo "web.sh: serve: the port must be a number from 1 to 65535, not '$port'" >&2
      exit 2
    fi
    build
    echo "Serving build/web/ on http://localhost:$port/ (Ctrl+C stops)"
    exec /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
    ;;
  test)
    build
    require_npm
    (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
    node tests/web/browser_test.mjs build/web "${@:2}"
    ;;
  -h | --help | help)
    usage
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac
