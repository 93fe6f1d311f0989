#!/usr/bin/env bash
# The desktop entry and the MIME package, checked with the desktop's own
# tools: desktop-file-validate for the entry; update-mime-database and GIO's
# type guess for the MIME package, on maps whose names do not say what they
# are. Exits 77 (skipped) when the tool it needs is not installed.
#   desktop_test.sh entry|mime SOURCE_DIR
set -euo pipefail
what=$1
src=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
need() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "skipped: $tool is not installed (scripts/setup installs it)"
      exit 77
    fi
  done
}

if [ "$what" = entry ]; then
  need desktop-file-validate
  out=$(desktop-file-validate "$src/packaging/celdramap.desktop" 2>&1) || fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate warns: $out"
  echo "desktop entry: valid"
  exit 0
fi

need update-mime-database gio
work=$(mktemp -d /tmp/celdramap-mime.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/share/mime/packages" "$work/files"
cp "$src/packaging/celdramap.xml" "$work/share/mime/packages/"
# With the folder on the search path, any word it says is about the package.
export XDG_DATA_HOME=$work/share XDG_DATA_DIRS=$work/share:/usr/share
out=$(update-mime-database "$work/share/mime" 2>&1) || fail "update-mime-database: $out"
[ -z "$out" ] || fail "update-mime-database warns: $out"

f=$work/files
sample=$src/samples/demo.map
cp "$sample" "$f/crashdump"                                     # CRLF lines, no extension
tr -d '\r' <"$sample" >"$f/lf-lines"                            # LF lines, as some tools rewrite them
sed '1s/.*/ SizeBenchV2.AnalysisEngine.Tests.CppTestCasesBefore.LongerModuleName/' "$sample" >"$f/long-name"
cp "$sample" "$f/named.map"
printf 'hello\n' >"$f/notes"                                    # plain text, no extension
printf ' demo\r\n\r\n Preferred load address is 00400000\r\n' >"$f/no-timestamp"
# A file, then the type it must be given.
cases=(
  crashdump text/x-ms-linker-map
  lf-lines text/x-ms-linker-map
  long-name text/x-ms-linker-map
  named.map text/x-ms-linker-map
  notes text/plain
  no-timestamp text/plain
)
bad=0
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  file=${cases[i]}
  want=${cases[i + 1]}
  got=$(gio info -a standard::content-type "$f/$file" | sed -n 's/.*standard::content-type: //p')
  if [ "$got" != "$want" ]; then
    echo "FAIL: $file is $got, not $want" >&2
    bad=1
  fi
done
[ "$bad" -eq 0 ] || exit 1
echo "MIME package: maps recognised by their first lines"
