#!/usr/bin/env bash
# Instructions for one full redraw of a menu of six items with help lines
# (tests/target/bench/menuredraw.cpp, the program's main menu): the program is
# run once with Esc alone and once with KEYS Down/Up keys before it; every key
# draws all items and the whole help area again, so the difference in executed
# instructions, divided by KEYS, is one redraw with its key read. Prints the
# figure; checks nothing. Usage: bench/perf/menu_redraw.sh [KEYS]
set -euo pipefail
cd "$(dirname "$0")/../.."
keys=${1:-20}
program=build/dos/tests/menuredraw.com
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

instructions() {
  bench/pcsim --clock 2026-01-01T12:00:00 --keys "$1" --report "$work/report.json" "$program" > /dev/null
  tools/report-field "$work/report.json" instructions
}

moves=""
for ((i = 0; i < keys; ++i)); do
  if ((i % 10 < 5)); then moves+="Down "; else moves+="Up "; fi
done
base=$(instructions "Esc")
more=$(instructions "${moves}Esc")
echo "menu redraw: $(( (more - base) / keys )) instructions per key (six items, help lines; $keys keys: $base -> $more)"
