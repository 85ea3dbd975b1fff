#!/usr/bin/env bash
# Whole-run timings of the veska program on the bundled presentation (not a test):
#   - headless capture to .mkv (FFV1 + FLAC), .mp4 (H.264 + AAC) and .wav: wall time as a
#     multiple of the presentation's own length, CPU time, peak memory;
#   - the window under Xvfb for a stretch of the presentation: CPU use as a share of one core.
# Usage: bench/capture_bench.sh [path/to/veska] [window seconds]
# Needs /usr/bin/time; the window part needs xvfb-run (skipped without it).
set -euo pipefail
cd "$(dirname "$0")/.."
veska="$(realpath "${1:-build/release/veska}")"
window_seconds="${2:-30}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ ! -x "$veska" ]; then
  echo "no program at $veska (build it: cmake --preset release && cmake --build --preset release)" >&2
  exit 1
fi
echo "veska: $veska on $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"

# Prints one line: what, seconds of presentation, wall, speed, CPU, peak memory.
measure() {
  local what="$1"
  shift
  (cd "$work" && /usr/bin/time -v -o time.txt "$veska" "$@" >stdout.txt 2>stderr.txt) || {
    echo "$what: failed (exit $?)"
    cat "$work/stderr.txt"
    return 1
  }
  local wall user sys peak length
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s}' "$work/time.txt")
  user=$(awk -F': ' '/User time/ {print $2}' "$work/time.txt")
  sys=$(awk -F': ' '/System time/ {print $2}' "$work/time.txt")
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  # The summary line: "veska: wrote FILE: 109.47 s, ..."
  length=$(tr '\r' '\n' <"$work/stderr.txt" | sed -n 's/^veska: wrote [^ ]*: \([0-9.]*\) s.*/\1/p' | head -1)
  awk -v what="$what" -v len="${length:-0}" -v wall="$wall" -v user="$user" -v sys="$sys" -v peak="$peak" 'BEGIN {
    printf "%-34s %7.2f s of presentation in %6.2f s wall: %6.1fx real time, CPU %6.2f s, peak %6.1f MB\n",
      what, len, wall, (wall > 0 ? len / wall : 0), user + sys, peak / 1024 }'
}

measure "capture to .wav" --wav run.wav
measure "capture to .flac" --wav run.flac
measure "capture to .mkv (FFV1 + FLAC)" --record run.mkv
measure "capture to .mp4 (H.264 + AAC)" --record run.mp4

if command -v xvfb-run >/dev/null 2>&1; then
  # The dummy sound driver feeds the callback at about the real pace; the figure is the
  # program's own CPU time (Xvfb's drawing is another process) over the wall time.
  for screen in 1024x768 400x300; do
    (cd "$work" && SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 ${screen}x24" \
      /usr/bin/time -v -o time.txt "$veska" --quit-after "$window_seconds" >stdout.txt 2>stderr.txt) || true
    awk -F': ' -v screen="$screen" -v secs="$window_seconds" '
      /User time/ {u = $2} /System time/ {s = $2} /Maximum resident/ {m = $2}
      /Elapsed \(wall clock\)/ {n = split($2, t, ":"); w = 0; for (i = 1; i <= n; i++) w = w * 60 + t[i]}
      END {printf "window under Xvfb %-16s %5d s: CPU %5.2f s = %4.1f %% of one core, peak %5.1f MB\n",
        screen, secs, u + s, (w > 0 ? 100 * (u + s) / w : 0), m / 1024}' "$work/time.txt"
    grep -a "underrun" "$work/stderr.txt" || true
  done
else
  echo "window: skipped (no xvfb-run)"
fi
