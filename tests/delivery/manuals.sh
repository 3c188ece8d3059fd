#!/usr/bin/env bash
# The manual pages in the build folder: one per program, rendered by man
# without a warning, with the sections of a page in section 1, saying all
# that the program's --help says (the one source of both), the suite folder
# named SUITE and not by the build folder's path, and compressed for the
# install without a change.
#
#   manuals.sh BUILD_DIR
set -uo pipefail

build=${1:?usage: manuals.sh BUILD_DIR}
programs=(OBRANDO KVELTAR1 KVELTAR2 FENDRIL SKALMOR TRELVIK1 TRELVIK2)
sections=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES "SEE ALSO")

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
export LC_ALL=C MANROFFSEQ=''

suite=$(cd "$build/suite" && pwd -P)
for p in "${programs[@]}"; do
  page=$build/man/$p.1
  if [ ! -f "$page" ]; then
    echo "FAIL: no manual page $page"
    failures=$((failures + 1))
    continue
  fi

  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  check "man renders $p.1 without a warning, found:
$warnings" [ -z "$warnings" ]

  # One paragraph a line, so that no word is broken at a line end.
  text=$(MANWIDTH=2000 man -l "$page" 2>/dev/null)
  headings=$(grep -E '^[A-Z][A-Z ]+$' <<<"$text" | grep -v -x -F "$p(1)" | tr '\n' ',')
  check "$p.1 has the sections of a page, in order, found $headings" \
    [ "$headings" = "$(printf '%s,' "${sections[@]}")" ]
  check "$p.1 names the program and what it does" \
    grep -q -E "^ +$p - [a-z]" <<<"$text"
  check "$p.1 tells the questions of the dialogue" \
    grep -q -E '^ +The questions?' <<<"$text"

  # Every line of the help is in the page, blanks aside: the usage in the
  # synopsis, the headings as the page's own.
  flat=$(tr -s ' \n' '  ' <<<"$text")
  while IFS= read -r line; do
    case "$line" in
      "" | "Options:" | "Exit status:" | "Environment:" | "Files:") continue ;;
    esac
    line=${line#Usage: }
    line=${line//$suite/SUITE}
    words=$(tr -s ' ' <<<"$line" | sed 's/^ //')
    check "$p.1 says what the help says: '$words'" grep -q -F -- "$words" <<<"$flat"
  done < <("$suite/$p" --help)

  check "$p.1 does not name the suite folder of the build, $suite" \
    bash -c '! grep -q -F -- "$1" "$2"' _ "$suite" "$page"
  check "$p.1.gz is $p.1, compressed" cmp -s "$page" <(gzip -dc "$page.gz")
done

finish "the manual pages say what the help says and render without a warning"
