#!/usr/bin/env bash
# An emulated hour of each of the program's waits, in host seconds: the main
# menu waiting for a key, the automatic screen (a reading every two
# seconds), and logging at 60 s with its pause between readings. Each runs
# three times from the same clock: on this bench as it is, on this bench
# with every block in the emulator (PCSIM_EMULATOR_ONLY), and, when BASE
# names another bench's pcsim binary (an older build, side by side), on that
# one. Prints the times and whether the first two gave the same report,
# screen output and log file (they must: the small CPU changes no figure).
# Checks nothing.
# Usage: BASE=/path/to/pcsim bench/perf/hours.sh [HOURS]
set -euo pipefail
cd "$(dirname "$0")/../.."
hours=${1:-1}
program=${PROGRAM:-build/dos/VLHKOMER.COM}
base=${BASE:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ms=$((hours * 3600 * 1000))
bench/pcsim --help > /dev/null  # builds pcsim first if it is missing
pcsim=build/host/bench/pcsim

declare -A keys=(
  [menu]="wait:$ms Esc"
  [automatic]="Down Down Down Enter wait:$ms Esc"
  [logging]="Down Down Down Down Enter Down Down Enter wait:$ms Esc"
)

# run NAME TAG BINARY [ENV...]: one run, its host seconds on stdout.
run() {
  local name=$1 tag=$2 binary=$3
  shift 3
  local dir=$work/$name.$tag
  mkdir -p "$dir/drive"
  local start end
  start=$(date +%s.%N)
  env "$@" "$binary" --clock 2026-03-01T08:00:00 --until $((hours * 3600 + 120)) --drive "$dir/drive" \
    --report "$dir/report.json" --keys "${keys[$name]}" "$program" > "$dir/screen" 2> /dev/null || true
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.2f", $2 - $1 }'
}

same() {
  local a=$work/$1.$2 b=$work/$1.$3
  if cmp -s "$a/report.json" "$b/report.json" && cmp -s "$a/screen" "$b/screen" &&
    diff -r -q "$a/drive" "$b/drive" > /dev/null; then
    echo "same"
  else
    echo "DIFFERENT"
  fi
}

printf "%-10s %10s %16s %12s %18s\n" "wait" "bench s" "emulator-only s" "base s" "report, screen, log"
for name in menu automatic logging; do
  now=$(run "$name" now "$pcsim")
  slow=$(run "$name" slow "$pcsim" PCSIM_EMULATOR_ONLY=1)
  was="-"
  if [ -n "$base" ]; then was=$(run "$name" base "$base"); fi
  printf "%-10s %10s %16s %12s %18s\n" "$name" "$now" "$slow" "$was" "$(same "$name" now slow)"
done
echo "($hours emulated hour(s) each; the times are this machine's, with whatever else runs on it)"
