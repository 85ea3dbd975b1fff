#!/usr/bin/env bash
# Builds the libFuzzer harnesses (fuzz preset: clang, AddressSanitizer, UBSan) and runs each for
# a given number of seconds on its seeds, the damaged-file fixtures and the corpus of real files
# in tests/corpus/; also builds fuzz_make_seeds, which writes the seeds again. Fails on the
# first crash, hang or sanitizer report; the input that caused it is left in
# build/fuzz/artifacts/<harness>/.
#   scripts/fuzz-smoke.sh [SECONDS_PER_HARNESS] [HARNESS...]    (default 60, all four)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
veska_require_packages cmake ninja-build clang-14 libclang-rt-14-dev

seconds="${1:-60}"
shift || true
harnesses=("$@")
[[ ${#harnesses[@]} -gt 0 ]] || harnesses=(s3m_loader mod_loader pcx_loader load_then_play)

cmake --preset fuzz </dev/null >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${harnesses[@]/#/fuzz_}" fuzz_make_seeds \
  </dev/null >/dev/null

corpus=tests/corpus
for h in "${harnesses[@]}"; do
  case "$h" in
    pcx_loader) extra=("$corpus/pictures"); max_len=65536 ;;
    # Whole real modules and mutations of them: samples past 64 KB carry the upload's address
    # into its high byte, and past 256 KB (the harnesses' card) run off the card's memory.
    mod_loader) extra=("$corpus/modules" tests/fixtures/loader); max_len=360000 ;;
    *) extra=("$corpus/modules" tests/fixtures/loader); max_len=32768 ;;
  esac
  dirs=(fuzz/seeds/"$h")
  [[ -d tests/fixtures/robustness/"$h" ]] && dirs+=(tests/fixtures/robustness/"$h")
  # The repository holds these: a missing one is a broken checkout, not something to skip.
  for d in "${dirs[0]}" "${extra[@]}"; do
    [[ -d "$d" ]] || { echo "fuzz smoke: $d is missing from the checkout" >&2; exit 1; }
  done
  dirs+=("${extra[@]}")

  # New inputs go to a scratch corpus, never into the tree.
  work="build/fuzz/corpus/$h"
  artifacts="build/fuzz/artifacts/$h"
  mkdir -p "$work" "$artifacts"
  log="build/fuzz/smoke-$h.log"
  echo "=== fuzz ${h}: ${seconds} s"
  if ! build/fuzz/fuzz/fuzz_"$h" -max_total_time="$seconds" -timeout=20 -max_len="$max_len" \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "${dirs[@]}" \
      </dev/null >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "=== fuzz ${h}: FAILED (input in ${artifacts}/)"
    exit 1
  fi
  # The last status line carries the coverage reached (cov: edges, ft: features).
  grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 || true
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$log" || true
done
echo "=== fuzz smoke passed"
