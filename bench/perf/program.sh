#!/usr/bin/env bash
# Figures of VLHKOMER.COM itself: its size, the instructions from its start to
# the first key wait of the main menu, and the instructions one redraw of the
# main menu takes (the program run with Esc alone and with KEYS Down/Up keys
# before it: the difference divided by KEYS). Prints figures; checks nothing.
# Usage: bench/perf/program.sh [KEYS]
set -euo pipefail
cd "$(dirname "$0")/../.."
keys=${1:-20}
program=build/dos/VLHKOMER.COM
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions of a scripted run; the run ends when the script is used up and
# the program waits for a key again.
instructions() {
  bench/pcsim --clock 2026-01-01T12:00:00 --keys "$1" --report "$work/report.json" "$program" \
    > /dev/null || true
  tools/report-field "$work/report.json" instructions
}

moves=""
for ((i = 0; i < keys; ++i)); do
  if ((i % 10 < 5)); then moves+="Down "; else moves+="Up "; fi
done
echo "VLHKOMER.COM: $(stat -c %s "$program") bytes"
echo "start to the main menu's first key wait: $(instructions "") instructions"
base=$(instructions "Esc")
more=$(instructions "${moves}Esc")
echo "main menu redraw: $(( (more - base) / keys )) instructions per key ($keys keys)"
