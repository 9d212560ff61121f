# Shared by the target test scripts (sourced, not run): a work folder that
# goes away with the script, the fields of a run's report, and the tally of
# checks with its closing line.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
skipped=0
pass() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
# skip WHAT: a check that cannot run here (a file it needs is missing), in
# one line that says what is not checked and why.
skip() { echo "skip: $*"; skipped=$((skipped + 1)); }

# report_field FILE KEY: a field of a run's JSON report (tools/report-field).
report_field_tool=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/report-field
report_field() { "$report_field_tool" "$1" "$2"; }

# The closing line of a script, "NAME: N passed, N failed" and ", N skipped"
# when some could not run; fails when any check failed.
summary() {
  if [ "$skipped" -gt 0 ]; then
    echo "$1: $passed passed, $failed failed, $skipped skipped"
  else
    echo "$1: $passed passed, $failed failed"
  fi
  [ "$failed" -eq 0 ]
}
