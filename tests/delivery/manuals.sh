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
# The programs with a command-line form, whose pages show it first and have
# examples; the pages of the two encipherment programs also name the
# dialogue's pauses, which a script of replies must answer.
commands=" KVELTAR1 KVELTAR2 SKALMOR TRELVIK1 TRELVIK2 "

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
  expected=$(printf '%s,' "${sections[@]}")
  [[ "$commands" == *" $p "* ]] && expected=${expected/SEE ALSO,/EXAMPLES,SEE ALSO,}
  check "$p.1 has the sections of a page, in order, found $headings" \
    [ "$headings" = "$expected" ]
  if [[ "$commands" == *" $p "* ]]; then
    synopsis=$(sed -n '/^SYNOPSIS$/,/^DESCRIPTION$/p' <<<"$text" | sed -n 2p)
    check "$p.1 shows the command-line form first, found '$synopsis'" \
      grep -q -E "^ +$p [^[ ]" <<<"$synopsis"
  fi
  case "$p" in
    KVELTAR1 | KVELTAR2)
      check "$p.1 names the pauses of the dialogue" grep -q -F '<PAUSE> Press Enter to Continue' <<<"$text" ;;
  esac
  if grep -q -E 'truncate ?\(1\)' <<<"$(sed '/^SEE ALSO$/,$d' <<<"$text")"; then
    check "$p.1 names truncate(1) in its SEE ALSO, as its text points to it" \
      grep -q -E 'truncate\(1\)' <<<"$(sed -n '/^SEE ALSO$/,$p' <<<"$text")"
  fi
  check "$p.1 names the program and what it does" \
    grep -q -E "^ +$p - [a-z]" <<<"$text"
  check "$p.1 tells the questions of the dialogue" \
    grep -q -E '^ +The questions?' <<<"$text"

  # Every line of the help is in the page, blanks aside: the usage in the
  # synopsis, the headings as the page's own.
  flat=$(tr -s ' \n' '  ' <<<"$text")
  while IFS= read -r line; do
    case "$line" in
      "" | "Options:" | "Exit status:" | "Environment:" | "Files:" | "Examples:") continue ;;
    esac
    line=${line#Usage: }
    line=${line#  or:  }
    line=${line//$suite/SUITE}
    words=$(tr -s ' ' <<<"$line" | sed 's/^ //')
    check "$p.1 says what the help says: '$words'" grep -q -F -- "$words" <<<"$flat"
  done < <("$suite/$p" --help)

  check "$p.1 does not name the suite folder of the build, $suite" \
    bash -c '! grep -q -F -- "$1" "$2"' _ "$suite" "$page"
  check "$p.1.gz is $p.1, compressed" cmp -s "$page" <(gzip -dc "$page.gz")
done

finish "the manual pages say what the help says and render without a warning"
