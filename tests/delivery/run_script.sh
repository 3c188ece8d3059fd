#!/usr/bin/env bash
# scripts/run, on a clone of a small stand-in project with the same build
# interface (the options QZ_BUILD_TESTS and QZ_BUILD_BENCHMARKS, the target
# "programs", the launcher in build/suite/, a glob of delivered files checked
# at every build): it starts the launcher in the folder it was run from,
# passes its arguments on, shows the first build and its errors, and builds
# nothing but the programs. Standard output is the launcher's alone: the
# build's lines go to standard error, and a run with nothing to build shows
# none. Then the real project, set up as scripts/run sets it up, plans to
# build its seven programs, delivered files and manual pages under
# "programs", and no test or benchmark.
#
#   run_script.sh SOURCE_DIR [CMAKE]
set -uo pipefail

source=${1:?usage: run_script.sh SOURCE_DIR [CMAKE]}
cmake=${2:-cmake}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/qzrun.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
has() { grep -q -F -- "$1" <<<"$err"; }  # on standard error

clone=$tmp/clone
mkdir -p "$clone/scripts"
cp "$source/scripts/run" "$source/scripts/setup" "$clone/scripts/"
cat >"$clone/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(standin LANGUAGES CXX)
option(QZ_BUILD_TESTS "" ON)
option(QZ_BUILD_BENCHMARKS "" ON)
if(QZ_BUILD_TESTS OR QZ_BUILD_BENCHMARKS)
  message(FATAL_ERROR "scripts/run set up the tests or the benchmarks")
endif()
add_executable(OBRANDO obrando.cc)
set_target_properties(OBRANDO PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/suite)
add_custom_target(programs DEPENDS OBRANDO)
# As the real project's delivered files: every build checks the glob again.
file(GLOB docs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/*.DOC)
# Built by "all" only: scripts/run must not build it.
add_executable(not_a_program not_a_program.cc)
CMAKE
cat >"$clone/obrando.cc" <<'CC'
#include <unistd.h>
#include <cstdio>
int main(int argc, char** argv) {
  char folder[4096];
  std::printf("started in %s\n", getcwd(folder, sizeof folder));
  for (int i = 1; i < argc; ++i) std::printf("argument %s\n", argv[i]);
}
CC
echo 'this does not compile' >"$clone/not_a_program.cc"
echo 'a delivered file' >"$clone/A.DOC"

user="$tmp/my files"
mkdir -p "$user"
run() {  # scripts/run from the user's folder: standard output in $out, error in $err, $status
  out=$(cd "$user" && "$@" 2>"$tmp/err")
  status=$?
  err=$(cat "$tmp/err")
}

# 1. The first run: the build shows, the launcher starts in the user's folder.
run "$clone/scripts/run" --version
check "the first run ends with the launcher's status 0, found $status:
$err" [ "$status" = 0 ]
check "the first run says it builds" has "Building the suite in $clone/build"
check "the first run shows the build's progress" has "Linking CXX executable suite/OBRANDO"
check "standard output is the launcher's alone, found:
$out" [ "$out" = "started in $user
argument --version" ]
check "nothing written in the user's folder" [ -z "$(ls -A "$user")" ]

# 2. Started again, through a relative path: no new build, nothing of it
# shown, the same folder.
run ../clone/scripts/run --help
check "the second run starts the launcher at once, found:
$out" [ "$out" = "started in $user
argument --help" ]
check "the second run shows nothing of the build, found:
$err" [ -z "$err" ]

# 3. A change to build: its lines on standard error, the launcher's alone on
# standard output.
echo '// changed' >>"$clone/obrando.cc"
run "$clone/scripts/run" --version
check "a run that builds shows the build on standard error" \
  has "Linking CXX executable suite/OBRANDO"
check "a run that builds says nothing of setting up" \
  bash -c '! grep -q -F "Building the suite" <<<"$1"' _ "$err"
check "standard output is still the launcher's alone, found:
$out" [ "$out" = "started in $user
argument --version" ]

# 4. A build that fails shows its errors and starts nothing.
echo '#error broken on purpose' >>"$clone/obrando.cc"
run "$clone/scripts/run"
check "a failed build ends with a non-zero status" [ "$status" != 0 ]
check "a failed build shows the compiler's error, found:
$err" has "broken on purpose"
check "a failed build says so" has "scripts/run: the build failed; its errors are above."
check "a failed build starts nothing" [ -z "$out" ]

# 5. The real project, set up as scripts/run sets it up (without the packages
# of the tests and benchmarks): "programs" is the seven programs, the
# delivered files and the manual pages.
real=$tmp/real
if ! "$cmake" -S "$source" -B "$real" -G Ninja -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_BENCHMARKS=OFF \
    >"$tmp/configure.log" 2>&1; then
  cat "$tmp/configure.log"
  echo "FAIL: the project cannot be set up without its tests and benchmarks"
  exit 1
fi
# Every command that building "programs" takes, whatever is built already.
plan=$(ninja -C "$real" -t commands programs 2>&1)
for p in OBRANDO KVELTAR1 KVELTAR2 FENDRIL SKALMOR TRELVIK1 TRELVIK2; do
  check "\"programs\" builds $p" grep -q -F -- "-o suite/$p " <<<"$plan"
done
for f in "$source"/suite/*.DOC "$source"/suite/*.153; do
  check "\"programs\" delivers $(basename "$f")" grep -q -F -- "copy $f $real/suite/" <<<"$plan"
done
for p in OBRANDO KVELTAR1 KVELTAR2 FENDRIL SKALMOR TRELVIK1 TRELVIK2; do
  check "\"programs\" makes the manual page of $p" grep -q -F -- "-DPAGE=$real/man/$p.1 " <<<"$plan"
done
# A folder of those names, not any name ending so (a clone in p-bench/).
check "\"programs\" builds no test, benchmark or fuzzer" \
  bash -c '! grep -q -E "(^|[ /])(tests|bench|fuzz)/" <<<"$1"' _ "$plan"

finish "scripts/run"
