# Shared by the target test scripts (sourced, not run): a work folder that
# goes away with the script, the fields of a run's report, and the tally of
# checks with its closing line.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
pass() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

# report_field FILE KEY: a field of a run's JSON report (tools/report-field).
report_field_tool=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/report-field
report_field() { "$report_field_tool" "$1" "$2"; }

# The closing line of a script, "NAME: N passed, N failed"; fails when any
# check failed.
summary() {
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
