# Counters and checks shared by the shell tests (tests/*_test.sh), sourced
# after `set -euo pipefail`. Each test ends with `finish NAME`, which prints
# the counts and fails when any check did.
failures=0
checks=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { checks=$((checks + 1)); }
finish() {  # the test's name
  echo "$1: $checks checks passed, $failures failed"
  ((failures == 0))
}
