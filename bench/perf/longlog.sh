#!/usr/bin/env bash
# A long logging run: HOURS (default 24) of emulated logging at the default
# interval of 60 s, with a sensor that fails to answer one request in twenty,
# from noon on 28 February 2026 across midnight and the month's end. Prints
# the figures of the log file it wrote and the bench's speed; checks nothing.
#
# Figures: the reading lines (goal for 24 h: 1,440 +- 1), the malformed ones
# (anything but a stamp and either the values or the time-out note, with
# CR LF), the failed readings, and the gaps between consecutive stamps (goal:
# every gap 60 s, or 61 s where a reading took the pause into the next
# second; a longer gap is a lost line).
# Usage: bench/perf/longlog.sh [HOURS]   (about half a host minute for 24 h, 4 for a week)
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/install-packages perf  # /usr/bin/time measures the resident memory
hours=${1:-24}
program=${PROGRAM:-build/dos/VLHKOMER.COM}  # PROGRAM=FILE measures another build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/drive"

ms=$((hours * 3600 * 1000))
bench/pcsim --help > /dev/null  # builds pcsim first if it is missing
start=$(date +%s.%N)
/usr/bin/time -f "%M" -o "$work/rss" bench/pcsim --clock 2026-02-28T12:00:00 --until $((hours * 3600 + 120)) --drive "$work/drive" \
  --fault silent --fault-every 20 --report "$work/report.json" \
  --keys "Down Down Down Down Enter Down Down Enter wait:$ms Esc" "$program" > /dev/null || true
end=$(date +%s.%N)
log=$work/drive/NAMERENO.CSV
field() { tools/report-field "$work/report.json" "$1"; }

echo "run: $hours emulated hours, ending $(field ending), exit code $(field exit_code)," \
  "files open at the end: $(field files_open_at_exit), early sensor requests: $(field early_requests)"
awk -v hours="$hours" '
  function days(d, m, y,   n, i) {  # days since 1 January 1980
    n = (y - 1980) * 365 + int((y - 1980 + 3) / 4)
    split("31 28 31 30 31 30 31 31 30 31 30 31", len, " ")
    for (i = 1; i < m; i++) n += len[i] + (i == 2 && y % 4 == 0)
    return n + d - 1
  }
  BEGIN { ok = "^[0-9]+\\.[0-9]+\\.20[0-9][0-9], [0-2][0-9]:[0-5][0-9]:[0-5][0-9], " }
  NR == 1 { if ($0 != "----------------------------------------\r") bad_head++; next }
  NR == 2 { if ($0 != "Datum, Cas, Vlhkost [%], Teplota [st. C], Poznamky\r") bad_head++; next }
  {
    lines++
    line = $0
    if (sub(/\r$/, "", line) != 1 || line !~ ok) { malformed++; next }
    rest = line
    sub(ok, "", rest)
    if (rest == "45.6, 23.4") good++
    else if (rest == ", , ** Chyba komunikace - neprisel ocekavany signal!") failed++
    else { malformed++; next }
    split(line, p, /[.,: ]+/)
    t = days(p[1], p[2], p[3]) * 86400 + p[4] * 3600 + p[5] * 60 + p[6]
    if (seen) gap[t - last]++
    last = t; seen = 1
    if (!first) first = line
    final = line
  }
  END {
    printf "reading lines: %d (goal %d +- 1), whole readings %d, failed readings %d\n", lines, hours * 60, good, failed
    printf "malformed lines: %d, separator and header wrong: %d\n", malformed, bad_head
    printf "first: %s\nlast:  %s\n", first, final
    printf "gaps between stamps:"
    for (g in gap) printf " %d s x %d", g, gap[g]
    printf "\n"
  }' "$log"
awk -v h="$hours" -v s="$start" -v e="$end" -v ins="$(field instructions)" -v m="$(tail -1 "$work/rss")" 'BEGIN {
  printf "host time: %.0f s, %.1f emulated hours per host minute, %.1f M instructions per host s, %.1f MB resident at most\n",
    e - s, h / ((e - s) / 60), ins / (e - s) / 1e6, m / 1024 }'
