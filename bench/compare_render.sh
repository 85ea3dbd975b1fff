#!/bin/sh
# Wall time of `veska render` against openmpt123 and xmp (both with linear interpolation),
# each rendering one pass of the same module to a 44100 Hz 16-bit stereo WAV file. Each round
# runs the three in turn; the figures are the medians over the rounds (seconds, timed with
# python3's perf_counter around each run), and the ratios are veska's time over the other's
# (below 1: veska is faster). The last line holds each ratio's geometric mean over the modules.
#
#   bench/compare_render.sh [-n ROUNDS] [-b VESKA_BINARY] [MODULE...]
#
# Without modules it takes every file in tests/corpus/modules. Needs openmpt123 and xmp
# (Debian packages openmpt123 and xmp) and python3.
set -eu

rounds=5
here=$(cd "$(dirname "$0")/.." && pwd)
veska="$here/build/release/veska"
while getopts n:b: opt; do
  case $opt in
    n) rounds=$OPTARG ;;
    b) veska=$OPTARG ;;
    *) echo "usage: $0 [-n ROUNDS] [-b VESKA_BINARY] [MODULE...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -eq 0 ]; then
  set -- "$here"/tests/corpus/modules/*
fi
for tool in "$veska" openmpt123 xmp python3; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$0: $tool not found" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Seconds of wall time of one command, its output thrown away. A monotonic clock read just
# before the start and just after the exit: the short modules take only a few milliseconds.
wall() {
  python3 -c '
import subprocess, sys, time
start = time.perf_counter()
code = subprocess.call(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print("%.6f" % (time.perf_counter() - start))
sys.exit(code)' "$@" || { echo "failed: $*" >&2; exit 1; }
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '%-48s %8s %8s %8s %10s %9s\n' module veska openmpt xmp vs_openmpt vs_xmp
: >"$work/ratios"
for module in "$@"; do
  name=$(basename "$module")
  # openmpt123 writes MODULE.wav beside its input: give it a copy in a writable place.
  cp "$module" "$work/$name"
  : >"$work/veska.times"
  : >"$work/openmpt.times"
  : >"$work/xmp.times"
  i=0
  while [ "$i" -lt "$rounds" ]; do
    wall "$veska" render "$work/$name" -o "$work/veska.wav" --rate 44100 >>"$work/veska.times"
    wall openmpt123 --render --quiet --samplerate 44100 --channels 2 --no-float --filter 2 \
      --stereo 100 --dither 0 --repeat 0 --subsong 0 --ctl play.at_end=stop --force \
      "$work/$name" >>"$work/openmpt.times"
    wall xmp --norc --nocmd --quiet -f 44100 -i linear -P 100 -o "$work/xmp.wav" \
      "$work/$name" >>"$work/xmp.times"
    i=$((i + 1))
  done
  v=$(median <"$work/veska.times")
  o=$(median <"$work/openmpt.times")
  x=$(median <"$work/xmp.times")
  awk -v n="$name" -v v="$v" -v o="$o" -v x="$x" 'BEGIN {
    printf "%-48s %8.4f %8.4f %8.4f %10.3f %9.3f\n", n, v, o, x, v / o, v / x
  }'
  echo "$v $o $x" >>"$work/ratios"
  rm -f "$work/$name" "$work/$name.wav" "$work/veska.wav" "$work/xmp.wav"
done
awk '{ o += log($1 / $2); x += log($1 / $3); n++ } END {
  if (n > 0) printf "%-48s %8s %8s %8s %10.3f %9.3f\n", "geometric mean (" n " modules)", "", "", "", exp(o / n), exp(x / n)
}' "$work/ratios"
