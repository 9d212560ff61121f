#!/usr/bin/env bash
# Runs the sensor test program (tests/target/bench/sensorread.cpp) in the
# bench against each kind of sensor and at several emulated speeds: every
# reading must be the expected text, no request may come early, and the timer
# must be the BIOS's again at the end (divisor 65,536, vector 8 restored),
# also when Ctrl-C ends the program while it polls the keyboard. A sensor of
# the slow timing (--sensor-timing slow) reads right too, also with a frame
# of 1 bits that outlasts a timer tick, and the report names its timing.
# Usage: tests/target/sensor_runs.sh [BUILD_DOS_DIR]
set -uo pipefail
cd "$(dirname "$0")/../.."
dos=$(cd "${1:-build/dos}" && pwd)
program=$dos/tests/sensorread.com
source tests/target/checks.sh

field() { report_field "$work/report.json" "$1"; }

# The timer given back and no request early, from the run's report.
restored() {
  [ "$(field early_requests)" = 0 ] && [ "$(field pit_divisor_at_exit)" = 65536 ] \
    && [ "$(field int8_restored)" = true ]
}

# run EXPECTED_CODE EXPECTED_LINE KEYS PCSIM_OPTIONS...
run() {
  local code=$1 expected=$2 keys=$3; shift 3
  bench/pcsim --clock 2026-03-01T12:00:00 --until 120 --keys "$keys" --stdout "$work/out.txt" \
    --report "$work/report.json" "$@" "$program" 2> "$work/err.txt"
  local got=$?
  local lines
  lines=$(tr -d '\r' < "$work/out.txt")
  local count
  count=$(printf '%s\n' "$lines" | grep -c .)
  local others
  others=$(printf '%s\n' "$lines" | grep -v -x -F -- "$expected" | grep -c .)
  local what="$* (keys $keys)"
  if [ "$got" -ne "$code" ]; then
    fail "$what: exit code $got, expected $code"; head -3 "$work/err.txt"
  elif [ "$count" -lt 2 ] || [ "$others" -ne 0 ]; then
    fail "$what: expected at least two lines '$expected', got:"; printf '%s\n' "$lines" | head -5
  elif ! restored; then
    fail "$what: early_requests $(field early_requests), divisor $(field pit_divisor_at_exit), vector 8 restored $(field int8_restored)"
  else
    pass "$what: $count x '$expected', exit code $code, timer restored, no early request"
  fi
}

for mips in 2 8 100; do
  run 0 "45.6, 23.4" "wait:5000 Esc" --mips "$mips"
  run 0 "45.6, -10.1" "wait:5000 Esc" --mips "$mips" --temperature -10.1
  run 0 "100.0, 23.4" "wait:5000 Esc" --mips "$mips" --humidity 100.0
  run 0 "65.2, 35.1, ** Nesedi kontrolni soucet!" "wait:5000 Esc" --mips "$mips" --frame 028C015FEF
  run 0 ", , ** Chyba zapojeni - na datove lince neni napeti!" "wait:3000 Esc" --mips "$mips" --sensor COM1=none
  run 0 ", , ** Chyba komunikace - neprisel ocekavany signal!" "wait:5000 Esc" --mips "$mips" --sensor COM1=open
done
run 255 "45.6, 23.4" "wait:5000 Ctrl-C" --mips 8

# timed TIMING EXPECTED_LINE PCSIM_OPTIONS...: a run at 8 MIPS with that
# sensor timing, and the timing the report names.
timed() {
  local timing=$1 expected=$2; shift 2
  run 0 "$expected" "wait:5000 Esc" --mips 8 --sensor-timing "$timing" "$@"
  if [ "$(field sensor_timing)" = "$timing" ]; then
    pass "--sensor-timing $timing${*:+ $*}: the report says $(field sensor_timing)"
  else
    fail "--sensor-timing $timing${*:+ $*}: the report says $(field sensor_timing)"
  fi
}
timed nominal "45.6, 23.4"
timed slow "45.6, 23.4"
timed slow "45.6, -10.1" --temperature -10.1 --jitter 3
timed slow "6553.5, -3276.7" --frame FFFFFFFFFC

# A typist at the Space bar (--key-every) while the program reads: it takes
# and drops the keys, and every reading stays right. With --key-irq on each
# press and each release is an IRQ 1 (Esc's two as well; a press of the
# last 100 ms may not be let go yet); without it, none.
for irq in on off; do
  run 0 "45.6, 23.4" "wait:9000 Esc" --mips 2 --key-every 300:100 --key-irq "$irq"
  typed=$(field typed_keys) irqs=$(field key_irqs)
  if [ "$irq" = on ]; then low=$((2 * typed + 1)) high=$((2 * typed + 2)); else low=0 high=0; fi
  if [ "$typed" -ge 28 ] && [ "$typed" -le 38 ] && [ "$irqs" -ge "$low" ] && [ "$irqs" -le "$high" ]; then
    pass "--key-every 300:100 --key-irq $irq: $typed presses, $irqs IRQ 1s"
  else
    fail "--key-every 300:100 --key-irq $irq: $typed presses (expected 28-38), $irqs IRQ 1s (expected $low-$high)"
  fi
done

# Frames of many 1 bits (--frame many-ones): random, each with its right
# checksum and at least 24 ones, 30 or more on average; read right, also
# by a slow sensor whose frames outlast the tick.
bench/pcsim --clock 2026-03-01T12:00:00 --keys "wait:30000 Esc" --mips 8 --sensor-timing slow --frame many-ones \
  --sent "$work/sent.txt" --stdout "$work/out.txt" --report "$work/report.json" "$program" 2> "$work/err.txt"
verdict=$(python3 - "$work/sent.txt" "$work/out.txt" <<'PYTHON'
import sys
frames = [int(line, 16) for line in open(sys.argv[1])]
lines = [line.rstrip("\r\n") for line in open(sys.argv[2], newline="")]
def text(frame):
    h, t = frame >> 24, (frame >> 8) & 0xFFFF
    sign = "-" if t & 0x8000 and t != 0x8000 else ""
    t &= 0x7FFF
    return "%d.%d, %s%d.%d" % (h // 10, h % 10, sign, t // 10, t % 10)
ones = [bin(f).count("1") for f in frames]
sums = all(((f >> 32) + (f >> 24) + (f >> 16) + (f >> 8)) & 0xFF == f & 0xFF for f in frames)
right = sum(1 for f, line in zip(frames, lines) if line == text(f))
distinct = len(set(frames))
print("ok" if len(frames) >= 14 and sums and min(ones) >= 24 and sum(ones) >= 30 * len(frames)
      and right == len(lines) >= 14 and 2 * distinct > len(frames) else "bad",
      len(frames), min(ones), sum(ones) / len(frames), right, len(lines), distinct)
PYTHON
)
if [ "${verdict%% *}" = ok ]; then
  pass "--frame many-ones, slow sensor: frames, fewest ones, mean, read right, lines, distinct: ${verdict#ok }"
else
  fail "--frame many-ones, slow sensor: frames, fewest ones, mean, read right, lines, distinct: ${verdict#bad }"
fi

summary sensor
