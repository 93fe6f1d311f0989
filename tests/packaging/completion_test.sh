#!/usr/bin/env bash
# The bash completion offers what the program takes, and the completion and
# the manual page keep up with the options that --help lists.
#   completion_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1
src=$2
source "$src/packaging/celdramap.bash-completion"
work=$(mktemp -d /tmp/celdramap-completion.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/maps/sub dir"
touch "$work/maps/a.map" "$work/maps/B.MAP" "$work/maps/notes.txt" "$work/maps/map"
bad=0

# complete WORDS...: what the completion offers for the last word, sorted.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _celdramap
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}
expect() {
  local want=$1
  shift
  local got
  got=$(cd "$work/maps" && complete_words "$@")
  if [ "$got" != "$want" ]; then
    echo "FAIL: completing '$*' gave '$got', not '$want'" >&2
    bad=1
  fi
}

expect "--version --view" celdramap --v
expect "classname dllname none objname sections segment" celdramap --print a.map --view ""
expect "dllname" celdramap --export html --view d
expect "excel html" celdramap --export ""
expect "en zh" celdramap --export html --lang ""
expect "csv json text tsv" celdramap --diff old.map new.map --format ""
expect "" celdramap --threads ""
expect "" celdramap --query ""
expect "" celdramap --find-crash ""
expect "B.MAP a.map sub dir" celdramap ""
expect "B.MAP a.map sub dir" celdramap --print ""
expect "a.map" celdramap a
expect "B.MAP a.map map notes.txt sub dir" celdramap --export excel x.map -o ""

# Every option that --help names is completed and documented.
help=$("$build/celdramap" --help) || { echo "FAIL: --help exited $?" >&2; exit 1; }
options=$(grep -oE '(^|[][[:space:]|])--?[a-z][a-z0-9-]*' <<<"$help" | sed 's/^[^-]*//' | sort -u)
offered=" $(complete_words celdramap -) "
for o in $options; do
  case $offered in *" $o "*) ;; *) echo "FAIL: the completion does not offer $o" >&2; bad=1 ;; esac
  grep -qF -- "$(sed 's/-/\\-/g' <<<"$o")" "$src/packaging/celdramap.1" ||
    { echo "FAIL: packaging/celdramap.1 does not document $o" >&2; bad=1; }
done
[ -n "$options" ] || { echo "FAIL: no options found in --help" >&2; bad=1; }

# The values that --help lists for --view and --format are the ones completed
# ("[none]" is completed as "none", which the program takes as well).
values() { sed 's/\[none\]/none/; s/,\| or \||/ /g' | tr -s ' ' '\n' | grep -v '^$' | sort | paste -sd' '; }
views=$(sed -n 's/^ *--view MODE  *//p' <<<"$help" | values)
formats=$(sed -n 's/^ *--format \([a-z|]*\) .*/\1/p' <<<"$help" | values)
[ -n "$views" ] || { echo "FAIL: no views found in --help" >&2; bad=1; }
expect "$views" celdramap --print a.map --view ""
[ -z "$formats" ] || expect "$formats" celdramap --print a.map --format ""
[ "$bad" -eq 0 ] && echo "completion test: passed"
exit "$bad"
