#!/usr/bin/env bash
# Checks the formatting, builds veska and runs every test: release (g++, warnings as errors) and its Debian package,
# debug (clang with AddressSanitizer and UndefinedBehaviorSanitizer) and the real-time tests
# under ThreadSanitizer. Installs missing Debian packages first (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
veska_require_packages "${VESKA_BUILD_PACKAGES[@]}" "${VESKA_TEST_PACKAGES[@]}" \
  "${VESKA_PACKAGING_PACKAGES[@]}"

jobs="$(nproc)"
started=$SECONDS

run_preset() {
  local preset="$1"
  shift
  echo "=== ${preset}: configure and build"
  cmake --preset "$preset" </dev/null
  cmake --build --preset "$preset" -j "$jobs" "$@" </dev/null
  echo "=== ${preset}: test"
  ctest --preset "$preset" -j "$jobs" </dev/null
  echo "=== ${preset}: passed ($((SECONDS - started)) s so far)"
}

# Every C++ file as clang-format writes it (the repository's .clang-format).
echo "=== format: clang-format-14 on every C++ file"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror

run_preset ci-release
# The Debian package of that build, unpacked and run from outside the checkout.
echo "=== package: build, unpack and run"
deb="$(scripts/package.sh ci-release)"
tests/package/unpacked_package_test.sh "$deb" build/ci-release/veska
# The web page, in headless Chromium, against the native program just built.
echo "=== web: build and browser tests"
scripts/web.sh test --native build/ci-release/veska
run_preset ci-debug
# The real-time tests and the captures (the program's encoder and sound threads) run under
# ThreadSanitizer, so only they are built there.
run_preset ci-tsan --target tests_realtime tests_program
# Each libFuzzer harness for about a minute on its seeds.
scripts/fuzz-smoke.sh 60

echo "All tests passed in $((SECONDS - started)) s."
