#!/usr/bin/env bash
# DAYS (default 30) of logging in VLHKOMER.COM at the default interval of
# 60 s through random faults, about four a day (a bare --random-faults, with
# spare disks for its swaps), drawn from SEED (default 1), with a living
# room's sensor from noon on 1 March 2026; every line the program showed
# captured with --stdout. Then bench/perf/faultcheck.py holds the log files
# of every disk of the run (the drive and the spare disks, those holding
# another run's file taken as they were before the run) against what was
# shown: each line shown without the note in exactly one file, whole, in
# order, in a block of separator and header; none shown with the note in a
# file; none in a file that was not shown; nothing malformed; the program
# still logging at the end, no file open, the supply as the main menu says.
#
# Prints the schedule's first line, the check's table (the faults by kind,
# the lines shown, filed, noted, lost, duplicated, malformed, and the host
# time) and its verdicts; ends with exit code 1 when a check failed.
# KEEP=DIR keeps the run's files in DIR (the schedule in faults.txt, the
# lines shown in shown.txt, the disks, the report, the final screen).
# Usage: bench/perf/faultmonth.sh [DAYS]   (PROGRAM=FILE runs another build; about 30 host s a day)
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/install-packages perf  # /usr/bin/time measures the resident memory
days=${1:-30}
program=${PROGRAM:-build/dos/VLHKOMER.COM}
seed=${SEED:-1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/drive" "$work/spare" "$work/before" "$work/before.drive" "$work/snaps"

seconds=$((days * 86400))
start=2026-03-01T12:00:00
# The faults are drawn over the whole run, so both runs below give the
# same --until: the schedule depends on it.
faults=(--clock "$start" --until $((seconds + 120)) --seed "$seed" --random-faults)
bench/pcsim --help > /dev/null  # builds pcsim first if it is missing

# The spare disks as the bench makes them, before a run writes to them: a
# run on other folders that ends at once, at the program's first key.
bench/pcsim "${faults[@]}" --spare-disks "$work/before" --drive "$work/before.drive" --keys "" "$program" \
  > /dev/null 2>&1 || true

begin=$(date +%s.%N)
/usr/bin/time -f "%M" -o "$work/rss" bench/pcsim "${faults[@]}" --spare-disks "$work/spare" --drive "$work/drive" \
  --humidity day:43-55 --temperature day:20-24 --stdout "$work/shown.txt" --report "$work/report.json" \
  --snapshots "$work/snaps" --keys "Down Down Down Down Enter Down Down Enter wait:$((seconds * 1000)) Esc Esc" \
  "$program" 2> "$work/faults.txt" || true
end=$(date +%s.%N)
field() { tools/report-field "$work/report.json" "$1"; }

echo "run: $days emulated days, ending $(field ending), exit code $(field exit_code)," \
  "$(tail -1 "$work/rss" | awk '{ printf "%.1f", $1 / 1024 }') MB resident at most"
head -1 "$work/faults.txt"
grep -v '^pcsim: \(--random-faults\|fault \)' "$work/faults.txt" || true  # anything else the bench said
shopt -s nullglob
disks=("$work/spare"/DISK*)
status=0
python3 bench/perf/faultcheck.py "$work/shown.txt" "$work/drive" "${disks[@]}" --before "$work/before" \
  --report "$work/report.json" --screen "$work/snaps/final.txt" --start "$start" --logged "$seconds" \
  --host-seconds "$(awk -v b="$begin" -v e="$end" 'BEGIN { print e - b }')" || status=$?
if [ -n "${KEEP:-}" ]; then
  mkdir -p "$KEEP"
  cp -r "$work"/. "$KEEP"/
  echo "the run's files are in $KEEP"
fi
exit $status
