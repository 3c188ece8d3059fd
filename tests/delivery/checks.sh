# Assertions for the shell tests of this folder: a failed check is reported
# and the test goes on; finish sums up and sets the status.

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if ! "$@"; then
    echo "FAIL: $what"
    failures=$((failures + 1))
  fi
}

finish() {  # finish PASS_MESSAGE
  if ((failures > 0)); then
    echo "$failures assertion(s) failed"
    exit 1
  fi
  echo "PASS: $1"
}
