#!/bin/sh
# Wall time of `veska render` against openmpt123 and xmp (both with linear interpolation),
# each rendering one pass of the same module to a 44100 Hz 16-bit stereo WAV file. Each round
# runs the three in turn; the figures are the medians over the rounds, and the ratios are
# veska's time over the other's (below 1: veska is faster).
#
#   bench/compare_render.sh [-n ROUNDS] [-b VESKA_BINARY] [MODULE...]
#
# Without modules it takes every file in tests/corpus/modules. Needs openmpt123 and xmp
# (Debian packages openmpt123 and xmp).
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
for tool in "$veska" openmpt123 xmp; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$0: $tool not found" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Seconds of wall time of one command, its output thrown away.
wall() {
  /usr/bin/time -f %e -o "$work/time" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  cat "$work/time"
}

median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '%-48s %8s %8s %8s %9s %9s\n' module veska openmpt xmp vs_openmpt vs_xmp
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
    printf "%-48s %8.3f %8.3f %8.3f %9.2f %9.2f\n", n, v, o, x, (o > 0 ? v / o : 0), (x > 0 ? v / x : 0)
  }'
  rm -f "$work/$name" "$work/$name.wav" "$work/veska.wav" "$work/xmp.wav"
done
