#!/usr/bin/env bash
# "make deb" builds a package that lintian passes, and the program in it,
# stripped and packed again, still carries its resources and runs.
# Exits 77 (skipped) when the Debian tools are not installed.
#   deb_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
for tool in dpkg-deb dpkg-shlibdeps dpkg-parsechangelog lintian; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/setup installs it)"; exit 77; }
done
work=$(mktemp -d /tmp/celdramap-deb.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bash "$src/scripts/make-deb" "$build" "$work/out" || fail "make-deb (or lintian) failed"
deb=$(ls "$work"/out/celdramap_*.deb)
dpkg-deb -x "$deb" "$work/root"
exe=$work/root/usr/bin/celdramap
"$build/celdrapack" --list "$exe" | grep -q ' system\.xml$' || fail "the packaged program carries no resources"
! readelf -S "$exe" 2>/dev/null | grep -q '\.debug_' || fail "the packaged program keeps its debug sections"
out=$(cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" CELDRAMAP_HEADLESS=1 "$exe" "$work/root/usr/share/celdramap/samples/demo.map" 2>&1) &&
  fail "the window started without a display"
grep -q "needs a graphical display" <<<"$out" || fail "the packaged program did not find its skin: $out"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libsdl2' <<<"$depends" || fail "Depends lacks SDL2: $depends"
echo "deb test: passed"
