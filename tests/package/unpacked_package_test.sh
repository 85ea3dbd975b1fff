#!/usr/bin/env bash
# The Debian package as a user gets it: unpacked into a temporary root (no root install), run
# from a folder outside the checkout, it captures the presentation and renders a module with
# the same bytes as the build tree's program; no installed file names the checkout, and the
# package's Depends were worked out from the program's libraries.
#   tests/package/unpacked_package_test.sh PACKAGE.deb BUILD_TREE_VESKA
set -euo pipefail
checkout="$(cd "$(dirname "$0")/../.." && pwd)"
deb="$(realpath "$1")"
reference="$(realpath "$2")"
module="$checkout/tests/corpus/modules/bugsquish_adventures.mod"

work="$(mktemp -d /tmp/veska-package-XXXXXX)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "package test: $*" >&2
  failures=$((failures + 1))
}

# Depends is dpkg-shlibdeps' work: versioned entries for the libraries the program links.
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in 'libc6 (>= ' 'libsoxr0 (>= ' 'libsndfile1 (>= ' 'libsdl2-2.0-0 (>= ' 'libavcodec'; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks ${lib%% (*}: '$depends'"
done

root="$work/root"
dpkg -x "$deb" "$root"
for file in usr/bin/veska usr/lib/veska/veska-window.so usr/lib/veska/veska-video.so \
    usr/share/man/man1/veska.1 usr/share/applications/veska.desktop \
    usr/share/icons/hicolor/128x128/apps/veska.png usr/share/doc/veska/copyright; do
  [[ -f "$root/$file" ]] || fail "the package lacks /$file"
done
desktop-file-validate "$root/usr/share/applications/veska.desktop" >"$work/desktop" 2>&1 ||
  fail "the desktop entry is not valid: $(cat "$work/desktop")"
if grep -rlF "$checkout" "$root" >"$work/named" 2>/dev/null; then
  fail "installed files name the checkout ($checkout): $(tr '\n' ' ' <"$work/named")"
fi

# Outside the checkout, with nothing of it in the environment.
mkdir "$work/elsewhere" "$work/reference"
cp "$module" "$work/elsewhere/song.mod"
cp "$module" "$work/reference/song.mod"
run() {
  local dir="$1" program="$2"
  shift 2
  (cd "$dir" && env -i PATH=/usr/bin:/bin HOME="$work" "$program" "$@") >"$dir/log" 2>&1 ||
    fail "$program $* in $dir failed: $(tail -n 3 "$dir/log")"
}
run "$work/elsewhere" "$root/usr/bin/veska" --wav x.wav
run "$work/elsewhere" "$root/usr/bin/veska" render song.mod -o x.flac
run "$work/reference" "$reference" --wav x.wav
run "$work/reference" "$reference" render song.mod -o x.flac
for out in x.wav x.flac; do
  cmp -s "$work/elsewhere/$out" "$work/reference/$out" ||
    fail "$out from the package differs from the build tree's"
done
# The modules load from lib/veska beside bin/: the window (on SDL's dummy drivers) and a video
# file; without its module, a command that needs one names the file.
(cd "$work/elsewhere" && env -i PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  "$root/usr/bin/veska" --quit-after 1 >"$work/log" 2>&1) ||
  fail "the window did not run: $(tail -n 3 "$work/log")"
run "$work/elsewhere" "$root/usr/bin/veska" --record x.mp4
mv "$root/usr/lib/veska/veska-video.so" "$work/"
(cd "$work/elsewhere" && "$root/usr/bin/veska" --record y.mkv >"$work/log" 2>&1) &&
  fail "--record ran without veska-video.so"
grep -q 'veska-video.so' "$work/log" || fail "a missing module is not named: $(cat "$work/log")"

if [[ $failures -gt 0 ]]; then
  echo "package test: $failures failure(s)" >&2
  exit 1
fi
echo "package test: $(basename "$deb") unpacked and ran from outside the checkout"
