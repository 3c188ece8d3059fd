#!/usr/bin/env bash
# cmake --install to a prefix P: P/lib/qzsuite is the suite folder byte for
# byte, P/bin holds a link to each program, P/share/man/man1 the manual
# pages, P/share/doc/qzsuite the README and the copyright file; with P/bin on
# the PATH the suite starts by name from any folder, still finds its own
# folder and files, and man finds its pages. Then the uninstall target, as
# the README gives it, removes all of it and the folders the install made,
# and keeps what was there before.
#
# This is the one test that writes the build folder's install manifest (the
# others install a component, which has a manifest of its own); the manifest
# of an install made before the test is put back at its end. A build
# configured without the manual pages (MANUALS OFF) installs none.
#
#   install.sh BUILD_DIR [CMAKE [MANUALS]]
set -uo pipefail

build=${1:?usage: install.sh BUILD_DIR [CMAKE [MANUALS]]}
cmake=${2:-cmake}
manuals=${3:-ON}
programs=(OBRANDO KVELTAR1 KVELTAR2 FENDRIL SKALMOR TRELVIK1 TRELVIK2)
longest=4194176  # the verifiers check files of up to 32,767 records

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qzinstall.XXXXXX") || exit 1
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp -p "$manifest" "$tmp/manifest.before"
restore() {
  if [ -f "$tmp/manifest.before" ]; then
    cp -p "$tmp/manifest.before" "$manifest"
  else
    rm -f "$manifest"
  fi
  rm -rf "$tmp"
}
trap restore EXIT
prefix="$tmp/my prefix"  # a blank in the path, as in many home folders
work=$tmp/work
mkdir -p "$work"

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

if ! "$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  echo "FAIL: cmake --install $build --prefix '$prefix'"
  exit 1
fi

# P/lib/qzsuite is the suite folder, byte for byte, with the same modes.
suite=$build/suite
installed=$prefix/lib/qzsuite
check "the same files in P/lib/qzsuite as in the suite folder" \
  [ "$(cd "$suite" && ls -A | sort)" = "$(cd "$installed" && ls -A | sort)" ]
for f in "$suite"/*; do
  name=$(basename "$f")
  check "P/lib/qzsuite/$name is byte for byte as built" cmp -s "$f" "$installed/$name"
  check "P/lib/qzsuite/$name has the mode it was built with" \
    [ "$(stat -c %a "$f")" = "$(stat -c %a "$installed/$name")" ]
done

# P/bin: one relative link per program, and nothing else.
check "P/bin holds the seven links and nothing else" \
  [ "$(cd "$prefix/bin" && ls -A | sort)" = "$(printf '%s\n' "${programs[@]}" | sort)" ]
for p in "${programs[@]}"; do
  check "P/bin/$p is a link" [ -L "$prefix/bin/$p" ]
  check "P/bin/$p points to ../lib/qzsuite/$p" \
    [ "$(readlink "$prefix/bin/$p")" = "../lib/qzsuite/$p" ]
done

# The manual pages and the documents, and nothing else.
if [ "$manuals" = OFF ]; then
  check "no manual pages in a build without them" [ ! -e "$prefix/share/man" ]
else
  check "P/share/man/man1 holds the seven pages and nothing else" \
    [ "$(cd "$prefix/share/man/man1" && ls -A | sort)" = "$(printf '%s.1.gz\n' "${programs[@]}" | sort)" ]
  for p in "${programs[@]}"; do
    check "P/share/man/man1/$p.1.gz is the built page" \
      cmp -s "$build/man/$p.1" <(gzip -dc "$prefix/share/man/man1/$p.1.gz")
  done
fi
check "P/share/doc/qzsuite holds the README and the copyright file" \
  [ "$(cd "$prefix/share/doc/qzsuite" && ls -A | tr '\n' ' ')" = "README.md copyright " ]
check "the README is the one of the sources" \
  cmp -s "$(dirname "${BASH_SOURCE[0]}")/../../README.md" "$prefix/share/doc/qzsuite/README.md"
check "nothing else in P" [ "$(cd "$prefix" && ls -A | tr '\n' ' ')" = "bin lib share " ]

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

# man finds a page beside the PATH: P/bin on it, P/share/man searched.
if [ "$manuals" != OFF ]; then
  for p in "${programs[@]}"; do
    found=$(cd "$work" && env PATH="$prefix/bin:/usr/bin:/bin" MANPATH= man -w "$p" 2>&1)
    check "man -w $p finds the installed page, found '$found'" \
      [ "$found" = "$prefix/share/man/man1/$p.1.gz" ]
  done
fi

real=$(cd "$installed" && pwd -P)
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
  if (($(stat -c %s "$installed/$file") > longest)); then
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

# Removal, as the README gives it: nothing is left, not even the prefix
# folder, which the install made.
uninstall() {  # uninstall: the uninstall target of the build folder, its output in $tmp/uninstall.log
  if ! "$cmake" --build "$build" --target uninstall >"$tmp/uninstall.log" 2>&1; then
    cat "$tmp/uninstall.log"
    echo "FAIL: cmake --build $build --target uninstall"
    exit 1
  fi
}
uninstall
check "nothing is left of the install, not even the prefix folder it made, found:
$(find "$prefix" 2>/dev/null)" [ ! -e "$prefix" ]

# A prefix that holds files and folders of its own: the uninstall removes
# the suite's files and the folders that the install made, and keeps the
# folders that were there before, even empty ones.
other="$tmp/other prefix"
mkdir -p "$other/bin" "$other/share/man"
echo 'a tool of the user' >"$other/bin/tool"
before=$(cd "$other" && find . | sort)
if ! "$cmake" --install "$build" --prefix "$other" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log"
  echo "FAIL: cmake --install $build --prefix '$other'"
  exit 1
fi
check "the second install wrote the suite" [ -x "$other/lib/qzsuite/KVELTAR1" ]
uninstall
after=$(cd "$other" && find . | sort)
check "the uninstall leaves the prefix as it was before the install, found:
$after" [ "$after" = "$before" ]
check "the user's own file is untouched" [ "$(cat "$other/bin/tool")" = 'a tool of the user' ]

finish "the installed suite starts by name through P/bin, and the uninstall removes it"
