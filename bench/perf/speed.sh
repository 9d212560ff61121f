#!/usr/bin/env bash
# How fast the bench runs: emulated seconds per host second, and executed
# instructions per host second, for busy programs (every instruction
# emulated: a one-instruction "loop $" spin, and a loop as programs have
# them), a wait for a key (idle skipping between timer interrupts), the
# tick test program (a hooked 200 Hz timer with a busy-wait the loop check
# skips) and the text helpers test (DOS output), with the host microseconds
# per delivered timer tick and the bench's resident memory at the end (its
# maximum). Prints figures; checks nothing.
# Usage: bench/perf/speed.sh [BUILD_DOS_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
tools/install-packages perf  # /usr/bin/time measures the resident memory
dos=$(cd "${1:-build/dos}" && pwd)
pcsim=$(pwd)/bench/pcsim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 67 M passes of "loop $" on ECX, then exit: about 8.4 s at 8 MIPS.
printf '\x66\xB9\x00\x00\x00\x04\x67\xE2\xFD\xB8\x00\x4C\xCD\x21' > "$work/spin.com"
# Busy code as a program has it: 16 M passes of an 11-instruction loop with
# a load and a store (a checksum over 8 KB into a 8 KB buffer), then exit:
# 184.6 M instructions, 23 s at 8 MIPS.
printf '\x66\xB9\x00\x00\x00\x01\xBE\x00\x10\xBF\x00\x20\x03\x04\x31\xC3\xD1\xC3\x88\x1D\x46\x81\xE6\xFF\x1F\x47\x81\xCF\x00\x20\x81\xE7\xFF\x3F\x66\x49\x75\xE6\xB8\x00\x4C\xCD\x21' > "$work/busy.com"
# Waits for a key with function 07h; the script gives none for 60 s.
printf '\xB4\x07\xCD\x21\xB8\x00\x4C\xCD\x21' > "$work/waitkey.com"

# field KEY FILE: a number of a run's report.
field() { tools/report-field "$2" "$1"; }

measure() {
  local name=$1; shift
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f "%M" -o "$work/rss" "$pcsim" --clock 2026-01-01T12:00:00 --report "$work/report.json" "$@" \
    > /dev/null 2>&1 || true
  end=$(date +%s.%N)
  local emulated instructions ticks
  emulated=$(field emulated_seconds "$work/report.json")
  instructions=$(field instructions "$work/report.json")
  ticks=$(field ticks "$work/report.json")
  awk -v n="$name" -v e="$emulated" -v i="$instructions" -v k="$ticks" -v m="$(tail -1 "$work/rss")" \
      -v s="$start" -v t="$end" 'BEGIN {
    h = t - s; if (h <= 0) h = 1e-6;
    printf "%-12s %9.2f emulated s in %6.3f host s: %9.1f emulated s per host s, %6.1f M instructions per host s, %s us per tick, %.1f MB resident\n",
      n, e, h, e / h, i / h / 1e6, (k > 0 ? sprintf("%.2f", h * 1e6 / k) : "-"), m / 1024 }'
}

"$pcsim" --help > /dev/null  # builds pcsim first if it is missing
measure spin --keys "" "$work/spin.com"
measure busy --keys "" "$work/busy.com"
measure wait-key --keys "wait:60000" "$work/waitkey.com"
measure tickcount --keys "" "$dos/tests/tickcount.com"
measure texthelpers --keys "" --stdout /dev/null "$dos/tests/texthelpers.com"
