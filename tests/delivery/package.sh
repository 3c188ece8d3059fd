#!/usr/bin/env bash
# cpack -G DEB in the build folder makes qzsuite_1.53-1_ARCH.deb: the suite
# folder byte for byte under /usr/lib/qzsuite (its programs stripped as they
# were linked, before the build took their check sums), a relative link to
# each program in /usr/bin, the manual pages, the README, the copyright file
# and the Debian changelog under /usr/share/doc/qzsuite, the lintian
# overrides, and nothing else; its control fields name the package, its
# version, the machine's architecture, the libraries the programs need and
# the size installed as dpkg counts it. Where lintian is installed, it finds
# no error and no warning. The package is read with dpkg-deb, never
# installed. STRIPPED is 0 for a build that keeps its programs' symbols (a
# Debug, RelWithDebInfo or sanitizer build, or QZ_STRIP_PROGRAMS=OFF): its
# package is not one that ships, so neither the stripping nor lintian is
# checked there.
#
#   package.sh BUILD_DIR [CPACK [STRIPPED]]
set -uo pipefail

build=${1:?usage: package.sh BUILD_DIR [CPACK [STRIPPED]]}
cpack=${2:-cpack}
stripped=${3:-1}
programs=(OBRANDO KVELTAR1 KVELTAR2 FENDRIL SKALMOR TRELVIK1 TRELVIK2)
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
for tool in dpkg-deb dpkg-shlibdeps file; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAIL: $tool is not installed; scripts/setup installs it"
    exit 1
  fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qzpackage.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=$tmp/out/qzsuite_1.53-1_$arch.deb
if [ ! -f "$deb" ]; then
  echo "FAIL: no $(basename "$deb"); cpack made: $(ls "$tmp/out")"
  exit 1
fi

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
check "Package: qzsuite" [ "$(field Package)" = qzsuite ]
check "Version: 1.53-1, found '$(field Version)'" [ "$(field Version)" = 1.53-1 ]
check "Architecture: $arch, found '$(field Architecture)'" [ "$(field Architecture)" = "$arch" ]
# Computed from the programs' libraries: the C library at least, with the
# version its symbols need (builds without the C++ runtime linked in name
# that runtime's packages too).
depends=$(field Depends | tr -d ' ' | tr ',' '\n')
check "Depends: the C library with a version, found '$(field Depends)'" \
  grep -q -x -E 'libc6\(>=[0-9.~+-]+\)' <<<"$depends"
check "Depends: packages with versions only, found '$(field Depends)'" \
  bash -c '! grep -v -x -E "[a-z0-9.+-]+\\(>=[0-9a-z.~+:-]+\\)" <<<"$1"' _ "$depends"
check "Section: utils" [ "$(field Section)" = utils ]
check "Priority: optional" [ "$(field Priority)" = optional ]
check "a Maintainer, found '$(field Maintainer)'" grep -q -E '^.+ <.+@.+>$' <<<"$(field Maintainer)"
check "a Description whose first line is short" \
  [ "$(field Description | head -n 1 | wc -c)" -le 80 ]
# As dpkg-gencontrol counts: each file in KiB rounded up, 1 for each link and
# each folder (a link is not counted at the size of what it points to).
size=$(dpkg-deb -c "$deb" | awk '{ if ($1 ~ /^-/) k += int(($3 + 1023) / 1024); else k += 1 }
                                 END { print k }')
check "Installed-Size: $size KiB, found '$(field Installed-Size)'" [ "$(field Installed-Size)" = "$size" ]

# The file list: exactly these files and links, in their folders.
{
  for p in "${programs[@]}"; do
    echo "./usr/bin/$p -> ../lib/qzsuite/$p"
    echo "./usr/share/man/man1/$p.1.gz"
  done
  (cd "$build/suite" && ls -A) | sed 's|^|./usr/lib/qzsuite/|'
  echo ./usr/share/doc/qzsuite/README.md
  echo ./usr/share/doc/qzsuite/copyright
  echo ./usr/share/doc/qzsuite/changelog.Debian.gz
  echo ./usr/share/lintian/overrides/qzsuite
  echo ./  # dpkg-deb lists the root folder too
  for d in usr usr/bin usr/lib usr/lib/qzsuite usr/share usr/share/doc usr/share/doc/qzsuite \
           usr/share/lintian usr/share/lintian/overrides usr/share/man usr/share/man/man1; do
    echo "./$d/"
  done
} | sort >"$tmp/expected"
dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | sort \
  >"$tmp/listed"
check "the package holds exactly the suite, its links, pages and documents:
$(diff "$tmp/expected" "$tmp/listed")" cmp -s "$tmp/expected" "$tmp/listed"
check "every file belongs to root" \
  bash -c '! dpkg-deb -c "$1" | awk "{ print \$2 }" | grep -v -x -F root/root' _ "$deb"

# The contents: the suite folder byte for byte, the pages as built, the
# documents of the sources; the modes Debian asks for, whatever the umask
# of the clone and the build (0755 for the programs and every folder, 0644
# for the other files).
dpkg-deb -x "$deb" "$tmp/root"
for f in "$build"/suite/*; do
  name=$(basename "$f")
  check "/usr/lib/qzsuite/$name is byte for byte as built" cmp -s "$f" "$tmp/root/usr/lib/qzsuite/$name"
done
modes=$(dpkg-deb -c "$deb" | awk '{ print $1, $NF }')
check "0755 for the programs and the folders, 0644 for the other files:
$modes" \
  bash -c '! grep -v -x -E "(-rwxr-xr-x \./usr/lib/qzsuite/[A-Z0-9]+|-rw-r--r-- .*[^/]|drwxr-xr-x .*/|lrwxrwxrwx .*)" <<<"$1"' \
  _ "$modes"
for p in "${programs[@]}"; do
  check "/usr/lib/qzsuite/$p is 0755" grep -q -x -F -e "-rwxr-xr-x ./usr/lib/qzsuite/$p" <<<"$modes"
done
for p in "${programs[@]}"; do
  check "the page of $p is the built one" \
    cmp -s "$build/man/$p.1.gz" "$tmp/root/usr/share/man/man1/$p.1.gz"
done
check "the README is the one of the sources" \
  cmp -s "$source_dir/README.md" "$tmp/root/usr/share/doc/qzsuite/README.md"
check "the copyright file is the one of the sources" \
  cmp -s "$source_dir/packaging/copyright" "$tmp/root/usr/share/doc/qzsuite/copyright"
check "the lintian overrides are the ones of the sources" \
  cmp -s "$source_dir/packaging/lintian-overrides" "$tmp/root/usr/share/lintian/overrides/qzsuite"
# Each override has its reason, a comment line, before it (or before the
# override of the same tag that it follows).
check "every lintian override has a reason:
$(cat "$source_dir/packaging/lintian-overrides")" \
  awk '/^#/ { why = 1; next } /^$/ { why = 0; tag = ""; next }
       { if (!why && $2 != tag) bad = 1; why = 0; tag = $2 } END { exit bad }' \
  "$source_dir/packaging/lintian-overrides"

if [ "$stripped" = 1 ]; then
  for p in "${programs[@]}"; do
    check "$p is stripped: $(file -b "$tmp/root/usr/lib/qzsuite/$p")" \
      bash -c 'file -b "$1" | grep -q ", stripped"' _ "$tmp/root/usr/lib/qzsuite/$p"
  done
fi

# The changelog, compressed as lintian asks, opens with this version, signed
# by the package's maintainer.
changelog=$tmp/root/usr/share/doc/qzsuite/changelog.Debian.gz
check "the changelog opens with qzsuite (1.53-1): $(gzip -dc "$changelog" | head -n 1)" \
  grep -q '^qzsuite (1\.53-1) ' <<<"$(gzip -dc "$changelog" | head -n 1)"
signed=$(gzip -dc "$changelog" | sed -n 's/^ -- \(.*>\)  .*/\1/p' | head -n 1)
check "the changelog's entry is signed by the Maintainer, found '$signed'" \
  [ "$signed" = "$(field Maintainer)" ]

if [ "$stripped" != 1 ]; then
  echo "a build that keeps its symbols: the package is not linted"
elif command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning "$deb" >"$tmp/lintian.log" 2>&1
  status=$?
  check "lintian finds no error and no warning (status $status):
$(cat "$tmp/lintian.log")" \
    bash -c '[ "$1" = 0 ] && ! grep -q "^[EW]: " "$2"' _ "$status" "$tmp/lintian.log"
else
  echo "lintian is not installed (scripts/setup installs it): the package is not linted"
fi

finish "the Debian package holds the suite as built"
