# Shared by the target test scripts (sourced, not run): a work folder that
# goes away with the script, the fields of a run's report, and the tally of
# checks with its closing line.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
pass() { echo "ok: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

# report_field FILE KEY: a field of a run's JSON report, a string as it is and
# any other value as JSON (65536, 5.01, true, null, [0, 2, 0, 0]); nothing for
# a field the report lacks.
report_field() {
  python3 -c '
import json, sys
try:
    value = json.load(open(sys.argv[1])).get(sys.argv[2], "")
except (OSError, ValueError) as error:
    sys.exit("report_field: %s" % error)
print(value if isinstance(value, str) else json.dumps(value))' "$1" "$2"
}

# The closing line of a script, "NAME: N passed, N failed"; fails when any
# check failed.
summary() {
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
