#!/usr/bin/env bash
# Installs the build into a fresh prefix outside the source tree and uses the
# installed program as a user would: its version, a table of the installed
# sample, a window start that must find the skin in the package it carries,
# and the desktop files that must point at each other.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
work=$(mktemp -d /tmp/celdramap-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
exe=$prefix/bin/celdramap
share=$prefix/share
[ -x "$exe" ] || fail "no program at $exe"

# A clean environment: no data folder to fall back on, no display, no settings.
mkdir -p "$work/home"
run() { (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work/home" LANG=C CELDRAMAP_HEADLESS=1 "$@"); }

version=$(run "$exe" --version) || fail "--version exited $?"
[ "$version" = "celdramap $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" ] ||
  fail "--version says '$version'"

sample=$share/celdramap/samples/demo.map
run "$exe" --print "$sample" >"$work/installed.txt" || fail "--print of the installed sample exited $?"
"$build/celdramap" --print "$src/samples/demo.map" >"$work/built.txt"
cmp -s "$work/installed.txt" "$work/built.txt" || { diff "$work/built.txt" "$work/installed.txt" | head; fail "--print differs"; }
[ "$(wc -l <"$work/installed.txt")" -gt 1 ] || fail "--print of the sample printed no rows"

# Exports of an installed program go to the user's data folder, not into bin/.
written=$(run "$exe" --export html "$sample") || fail "--export exited $?"
[ "$written" = "$work/home/.local/share/celdramap/ie.htm" ] || fail "the export went to '$written'"
[ -s "$written" ] || fail "the export $written is empty"
[ "$(ls "$prefix/bin")" = celdramap ] || fail "bin/ holds more than the program: $(ls "$prefix/bin")"

# The window needs system.xml and the skin before it looks for a display, so
# reaching the display message proves the package travelled with the program.
rc=0
run "$exe" "$sample" >/dev/null 2>"$work/window.err" || rc=$?
[ "$rc" -eq 1 ] || { cat "$work/window.err"; fail "window start without a display exited $rc, not 1"; }
grep -q "needs a graphical display" "$work/window.err" || { cat "$work/window.err"; fail "the window start did not reach the display check"; }

# The desktop entry names the installed program, an installed icon and the
# installed file type.
entry=$share/applications/celdramap.desktop
key() { sed -n "s/^$1=//p" "$entry"; }
program=$(key Exec | cut -d' ' -f1)
[ -x "$prefix/bin/$program" ] || fail "Exec names '$program', which is not installed"
icon=$(key Icon)
for dir in "$share"/icons/hicolor/*x*/apps; do
  size=${dir%/apps}
  size=${size##*/}
  png=$dir/$icon.png
  [ -f "$png" ] || fail "no $icon.png in $dir"
  # Width and height from the PNG header: big-endian words at bytes 16 and 20.
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }')
  [ "$dims" = "$size" ] || fail "$png is $dims"
done
[ -f "$share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable $icon.svg"
mime=$(key MimeType)
grep -q "<mime-type type=\"${mime%;}\">" "$share/mime/packages/celdramap.xml" ||
  fail "MimeType $mime is not defined by the installed MIME package"

# An install into a prefix registers the file type and the entry itself.
if command -v update-mime-database >/dev/null && command -v gio >/dev/null; then
  cp "$sample" "$work/linker-output"
  type=$(XDG_DATA_DIRS="$share:/usr/share" XDG_DATA_HOME="$work/home/.local/share" \
    gio info -a standard::content-type "$work/linker-output" | sed -n 's/.*content-type: //p')
  [ "$type" = "${mime%;}" ] || fail "a map without extension is '$type' after the install"
else
  echo "skipped: the MIME database check (update-mime-database or gio is not installed)"
fi
if command -v update-desktop-database >/dev/null; then
  grep -qx "${mime%;}=celdramap.desktop;" "$share/applications/mimeinfo.cache" ||
    fail "the desktop database does not send ${mime%;} to celdramap.desktop"
else
  echo "skipped: the desktop database check (update-desktop-database is not installed)"
fi

# The manual page is found through the prefix and renders without warnings.
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 MANPATH="$share/man" man --warnings celdramap 2>&1 >/dev/null) || fail "man celdramap failed: $warnings"
  [ -z "$warnings" ] || fail "man celdramap warns: $warnings"
else
  echo "skipped: the manual page check (man is not installed)"
fi
# make uninstall takes back what the install put there, and only that.
touch "$prefix/bin/someone-elses-program"
bash "$src/scripts/uninstall" "$build" "$prefix" >"$work/uninstall.log" 2>&1 || { cat "$work/uninstall.log"; fail "uninstall"; }
left=$(cd "$prefix" && find . -type f ! -path './share/mime/*' ! -name mimeinfo.cache | sort)
[ "$left" = "./bin/someone-elses-program" ] || fail "after the uninstall the prefix holds: $left"
! grep -q celdramap "$share/applications/mimeinfo.cache" 2>/dev/null || fail "the desktop database still names celdramap"
[ ! -e "$share/mime/text/x-ms-linker-map.xml" ] || fail "the MIME database still knows the linker map type"
echo "install test: passed"
