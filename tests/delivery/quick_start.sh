#!/usr/bin/env bash
# The README's Quick start and "What a round trip gives back", run as
# written, in a folder that holds the two files they speak of. A session
# block ("$ PROGRAM", then the questions with the replies after them) runs
# the program with those replies and finds each of its lines on the screen,
# in order (its first line may give the program arguments: "$ KVELTAR2
# --make-keys notes.key"); a shell block runs, the suite's programs on the
# PATH, and must succeed.
#
#   quick_start.sh README SUITE_DIR
set -uo pipefail

readme=${1:?usage: quick_start.sh README SUITE_DIR}
suite=$(cd "${2:?usage: quick_start.sh README SUITE_DIR}" && pwd) || exit 1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/qzquick.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

work=$tmp/work
mkdir -p "$work" "$tmp/blocks"
printf 'Meet me at the old mill at nine.\nBring the map.\n' >"$work/notes.txt"  # 46 characters
head -c 600 /dev/urandom >"$work/photo.jpg"

# The fenced blocks of the two sections, each in a file of its own (their
# indentation in a list item removed): NNN.text or NNN.sh.
awk -v dir="$tmp/blocks" '
  /^## / { inside = ($0 == "## Quick start" || $0 == "## What a round trip gives back"); next }
  !inside { next }
  fence == "" && /^ *```(text|sh) *$/ {
    match($0, /^ */); indent = RLENGTH; kind = $0; sub(/^ *```/, "", kind); sub(/ *$/, "", kind)
    fence = sprintf("%s/%03d.%s", dir, ++n, kind); printf "" >fence; next
  }
  fence != "" && /^ *``` *$/ { close(fence); fence = ""; next }
  fence != "" { print substr($0, indent + 1) >fence }
' "$readme"
blocks=("$tmp"/blocks/*)
check "the two sections hold sessions and shell commands" [ "${#blocks[@]}" -ge 11 ]
check "the quick start shows the command-line form" grep -q -E '^KVELTAR2 -e -k ' "$tmp"/blocks/*.sh

strip() { sed -e 's/\x1b\[[0-9;]*m//g' -e 's/\r$//' -e 's/ *$//'; }

for block in "${blocks[@]}"; do
  name=$(basename "$block")
  case "$block" in
    *.sh)
      if ! (cd "$work" && env PATH="$suite:$PATH" QZSUITE_CLOCK='12-22-2026 10:30:00' \
        bash -e -o pipefail "$block") >"$tmp/out" 2>&1; then
        echo "FAIL: block $name fails:"
        sed 's/^/  | /' "$block"
        sed 's/^/  > /' "$tmp/out"
        failures=$((failures + 1))
      fi
      continue ;;
  esac
  first=$(head -n 1 "$block")
  [[ "$first" == '$ '* ]] || continue
  read -r -a command <<<"${first#\$ }"
  program=${command[0]}

  # The replies: after the last "? " of a question, Enter alone at a pause,
  # //END as typed, and a password of as many characters as the stars.
  : >"$tmp/replies"
  tail -n +2 "$block" | strip >"$tmp/lines"
  while IFS= read -r line; do
    if [[ "$line" =~ Enter\ Password:\ (\*+)$ ]]; then
      stars=${BASH_REMATCH[1]}
      printf 'p%0*d\n' $((${#stars} - 1)) "$RANDOM" >>"$tmp/replies"
    elif [[ "$line" == *'<PAUSE>'* || "$line" == '//END' ]]; then
      [ "$line" = '//END' ] && echo '//END' >>"$tmp/replies" || echo >>"$tmp/replies"
    elif [[ "$line" == *'?' ]]; then
      echo >>"$tmp/replies"
    elif [[ "$line" == *'? '* ]]; then
      echo "${line##*\? }" >>"$tmp/replies"
    fi
  done <"$tmp/lines"

  (cd "$work" && env PATH="$suite:/usr/bin:/bin" QZSUITE_CLOCK='12-22-2026 10:30:00' \
    "${command[@]}" <"$tmp/replies" 2>&1) | strip >"$tmp/screen"
  status=${PIPESTATUS[0]}
  check "$name: $program ends with status 0, found $status" [ "$status" = 0 ]

  # Every line of the block on the screen, in order.
  at=0
  while IFS= read -r line; do
    found=$(tail -n +$((at + 1)) "$tmp/screen" | grep -n -x -F -m 1 -- "$line" | cut -d: -f1)
    if [ -z "$found" ]; then
      echo "FAIL: $name: the screen of $program has no line, after line $at:"
      echo "  '$line'"
      sed -n "$((at + 1)),$((at + 12))p" "$tmp/screen" | sed 's/^/  > /'
      failures=$((failures + 1))
      break
    fi
    at=$((at + found))
  done <"$tmp/lines"
done

finish "the README's quick start runs as written"
