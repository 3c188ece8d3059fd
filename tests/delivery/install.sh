#!/usr/bin/env bash
# cmake --install to a prefix P: P/suite is the suite folder byte for byte,
# P/bin holds a link to each program, and with P/bin on the PATH the suite
# starts by name from any folder and still finds its own folder and files.
# Then the files are removed as the README says, and nothing is left.
#
#   install.sh BUILD_DIR [CMAKE]
set -uo pipefail

build=${1:?usage: install.sh BUILD_DIR [CMAKE]}
cmake=${2:-cmake}
programs=(OBRANDO KVELTAR1 KVELTAR2 FENDRIL SKALMOR TRELVIK1 TRELVIK2)
longest=4194176  # the verifiers check files of up to 32,767 records

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qzinstall.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/my prefix"  # a blank in the path, as in many home folders
work=$tmp/work
mkdir -p "$work"

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

if ! "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  echo "FAIL: cmake --install $build --prefix '$prefix'"
  exit 1
fi

# P/suite is the suite folder, byte for byte, with the same modes.
suite=$build/suite
check "the same files in P/suite as in the suite folder" \
  [ "$(cd "$suite" && ls -A | sort)" = "$(cd "$prefix/suite" && ls -A | sort)" ]
for f in "$suite"/*; do
  name=$(basename "$f")
  check "P/suite/$name is byte for byte as built" cmp -s "$f" "$prefix/suite/$name"
  check "P/suite/$name has the mode it was built with" \
    [ "$(stat -c %a "$f")" = "$(stat -c %a "$prefix/suite/$name")" ]
done

# P/bin: one relative link per program, and nothing else.
check "P/bin holds the seven links and nothing else" \
  [ "$(cd "$prefix/bin" && ls -A | sort)" = "$(printf '%s\n' "${programs[@]}" | sort)" ]
for p in "${programs[@]}"; do
  check "P/bin/$p is a link to ../suite/$p" [ -L "$prefix/bin/$p" ]
  check "P/bin/$p points to ../suite/$p" [ "$(readlink "$prefix/bin/$p")" = "../suite/$p" ]
done

# Started by name from another folder, through the PATH.
run() {  # run INPUT PROGRAM [ARGUMENT...]: the screen in $screen, the status in $status
  local input=$1
  shift
  screen=$(cd "$work" && printf '%s' "$input" |
    env PATH="$prefix/bin:/usr/bin:/bin" QZSUITE_CLOCK='12-22-2026 10:30:00' "$@" 2>&1)
  status=$?
}

run '' KVELTAR2 --version
check "KVELTAR2 --version by name, found '$screen'" \
  [ "$screen" = "KVELTAR2 (QZ Security by Encipherment) 1.53" ]

real=$(cd "$prefix/suite" && pwd -P)
run $'y\n' FENDRIL
check "FENDRIL names the installed suite folder, found:
$screen" grep -q -x -F -- "           $real" <<<"$screen"
check "FENDRIL says how to read a file of it, the blank quoted" \
  grep -q -x -F -- "           less '$real/TALVIN11.DOC'" <<<"$screen"

run '' OBRANDO --help
check "OBRANDO --help names the installed manual" \
  grep -q -x -F -- "Read one with: less '$real/PLOVANTE.DOC'" <<<"$screen"

# The integrity check through the link reads the installed files: A-OK.
verify() {  # verify CHOICE FILE SCREEN_NAME
  local choice=$1 file=$2 name=$3
  if (($(stat -c %s "$prefix/suite/$file") > longest)); then
    echo "note: $file is too long to be checked (this build's programs are larger)"
    return
  fi
  run "$choice"$'\nn\n9\n' TRELVIK1
  check "$name appears A-OK when checked through P/bin, found:
$screen" grep -q -x -F -- " File $name <<< Appears A-OK >>>" <<<"$screen"
  check "after the check the menu of the installed suite ends normally (status $status)" \
    [ "$status" = 0 ]
}
verify 1 KVELTAR1 KVELTAR1.EXE
verify 2 KVELTAR1.153 KVELTAR1.153
verify 3 KVELTAR2 KVELTAR2.EXE
verify 4 KVELTAR2.153 KVELTAR2.153
check "nothing written in the folder the suite ran in" [ -z "$(ls -A "$work")" ]

# Removal, as the README gives it.
rm -r -- "$prefix/suite"
(cd "$prefix/bin" && rm -- OBRANDO KVELTAR1 KVELTAR2 FENDRIL SKALMOR TRELVIK1 TRELVIK2)
check "nothing of the suite is left in P after the removal" [ -z "$(ls -A "$prefix/bin")" ]

finish "the installed suite starts by name through P/bin"
