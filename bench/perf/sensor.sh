#!/usr/bin/env bash
# How well the program reads the sensor at each CPU speed: the sensor reading
# test program reads FRAMES random frames in a row on COM1 at each --mips,
# without and with 3 us of jitter, and the table shows the frames decoded
# right (the printed reading equals the frame the sensor sent, with no note),
# checksum notes, time-outs, other lines (a wrong reading that passed the
# checksum, or a wiring error), the decoding margins of the bench's count of
# the reads in each high level (over every answer of the run), the timer
# handler's instruction counts, and the host seconds the row took. Prints a
# Markdown table; checks nothing. Run on demand, not by ./test.
# With --capture, the sensor plays the answers recorded in FILE (any
# recording libsigrok loads) instead, one after another and again from the
# first, each with its recorded lengths: one row per speed, as a recording
# has no jitter of the bench's.
# With --pcs, one table over the real PCs of pcsim --pc instead: for each
# PC, FRAMES readings of the nominal sensor (random values), of a slow
# sensor sending frames of many 1 bits (which outlast the timer tick), and
# of the recording ../shared/captures/am2302_1mhz.sr replayed (skipped with
# a line when the shared folder is absent), while a typist presses the Space
# bar every 300 ms (give or take 50), so that keys fall into frames too.
# Each row gives the readings right, noted (a checksum note or a
# communication error) and wrong (values that differ from the frame sent,
# with no note). The rows run side by side, one per processor.
# Usage: bench/perf/sensor.sh [--capture FILE | --pcs] [FRAMES [PROGRAM]]
#   FILE     a recording of real sensor answers, e.g. ../shared/captures/am2302_1mhz.sr
#   FRAMES   readings per row (default 1000; each takes 2 emulated seconds)
#   PROGRAM  the .COM to run (default build/dos/tests/sensorread.com), which
#            reads the sensor until Esc comes and prints each reading as a
#            line on standard output
set -euo pipefail
usage() { echo "usage: $0 [--capture FILE | --pcs] [FRAMES [PROGRAM]]" >&2; exit 2; }
capture=""
pcs=""
if [ "${1:-}" = --capture ]; then
  [ -n "${2:-}" ] || usage
  [ -f "$2" ] || { echo "sensor.sh: no recording '$2' (give the path of a file libsigrok loads)" >&2; exit 2; }
  capture=$(realpath "$2")
  shift 2
elif [ "${1:-}" = --pcs ]; then
  pcs=yes
  shift
fi
# A program given is taken from the caller's folder, as every path is.
if [ -n "${2:-}" ]; then program=$(realpath -m -- "$2"); fi
cd "$(dirname "$0")/../.."
frames=${1:-1000}
program=${program:-$(realpath build/dos/tests/sensorread.com)}
pcsim=$(pwd)/bench/pcsim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[[ "$frames" =~ ^[1-9][0-9]*$ ]] || usage
[ -f "$program" ] || { echo "sensor.sh: no $program (make -f dos.mk builds it)" >&2; exit 2; }

# The key comes after the first reading's poll plus this wait: at a reading
# every 2 s (or the stopwatch's 1997 ms) at least FRAMES readings are printed
# by then; the table takes the first FRAMES.
wait_ms=$(( (frames - 1) * 2000 + 1000 ))

# field KEY FILE: a field of a run's report; margin KEY FILE: a decoding
# margin to four decimals, or null.
field() { tools/report-field "$2" "$1"; }
margin() {
  python3 -c 'import json, sys; m = json.load(open(sys.argv[1]))[sys.argv[2]]; print("null" if m is None else "%.4f" % m)' "$2" "$1"
}

# Classifies the first N printed readings against the frames sent:
# right, checksum notes, time-outs, other lines with a note (a wiring
# error), other lines without one (wrong values), lines compared.
classify() {
  awk -v n="$frames" '
    function hex(s,   i, v) { v = 0; for (i = 1; i <= length(s); ++i) v = v * 16 + index("0123456789ABCDEF", substr(s, i, 1)) - 1; return v }
    function tenths(v) { return int(v / 10) "." (v % 10) }
    FNR == NR { sent[FNR] = toupper($0); next }
    { sub(/\r$/, "") }
    FNR > n { next }
    {
      ++lines
      h = hex(substr(sent[FNR], 1, 4)); t = hex(substr(sent[FNR], 5, 4))
      expected = tenths(h) ", " ((t >= 32768 && t != 32768) ? "-" : "") tenths(t % 32768)
      if ($0 == expected) ++right
      else if ($0 ~ /, \*\* Nesedi kontrolni soucet!$/) ++checksum
      else if ($0 == ", , ** Chyba komunikace - neprisel ocekavany signal!") ++timeout
      else if ($0 ~ /\*\* /) ++noted
      else ++wrong
    }
    END { printf "%d %d %d %d %d %d\n", right, checksum, timeout, noted, wrong, lines }
  ' "$1" "$2"
}

"$pcsim" --help > /dev/null  # builds pcsim first if it is missing

# run_pc DIR PC SENSOR: one row of the PC table, written to DIR/row.
run_pc() {
  local dir=$1 pc=$2 kind=$3 sensor
  case "$kind" in
    nominal) sensor=(--humidity random --temperature random --jitter 3) ;;
    slow) sensor=(--sensor-timing slow --frame many-ones --jitter 3) ;;
    recording) sensor=(--sensor "COM1=capture:$recording") ;;
  esac
  mkdir -p "$dir"
  local start end
  start=$(date +%s.%N)
  (cd "$dir" && "$pcsim" --pc "$pc" --key-every 300:100 --seed 1 --clock 2026-01-01T12:00:00 \
    "${sensor[@]}" --keys "wait:$wait_ms Esc" \
    --sent sent.txt --stdout out.txt --report report.json "$program" > /dev/null 2> err.txt) || true
  end=$(date +%s.%N)
  if [ ! -s "$dir/report.json" ]; then
    echo "| $pc | $kind | run failed: $(head -c 200 "$dir/err.txt" | tr '\n|' '  ') |" > "$dir/row"
    return
  fi
  touch "$dir/sent.txt" "$dir/out.txt"
  read -r right checksum timeout noted wrong lines < <(classify "$dir/sent.txt" "$dir/out.txt")
  # "Noted" counts every line with a note; "wrong" only values without one.
  awk -v pc="$pc" -v k="$kind" -v n="$lines" -v r="$right" -v c="$checksum" -v t="$timeout" -v all="$((checksum + timeout + noted))" -v o="$wrong" \
      -v keys="$(field key_irqs "$dir/report.json")" -v stalls="$(field stalls "$dir/report.json")" \
      -v s="$start" -v e="$end" 'BEGIN {
    printf "| %s | %s | %d | %d (%.1f %%) | %d (%.1f %%) | %d | %d | %d | %s | %s | %.0f |\n", pc, k, n,
      r, n ? 100 * r / n : 0, all, n ? 100 * all / n : 0, c, t, o, keys, stalls, e - s }' > "$dir/row"
}

if [ -n "$pcs" ]; then
  recording=$(realpath -m ../shared/captures/am2302_1mhz.sr)
  kinds="nominal slow recording"
  if [ ! -f "$recording" ]; then
    echo "skip: no $recording: the rows of the real sensor's recording are left out"
    kinds="nominal slow"
  fi
  names=$("$pcsim" --help | sed -n 's/.*--pc TEXT:NAME *a real PC: \([^(]*\) (.*/\1/p' | tr -d ',')
  echo "Sensor readings on real PCs: $frames frames a row, $(basename "$program"), the Space bar every 300 ms, seed 1"
  echo
  echo "| PC | sensor | frames | right | noted | checksum notes | time-outs | wrong | IRQ 1s | stalls | host s |"
  echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  export -f run_pc classify field
  export frames wait_ms pcsim program recording
  jobs=()
  for pc in $names; do
    for kind in $kinds; do jobs+=("$pc $kind"); done
  done
  printf '%s\n' "${jobs[@]}" | xargs -P "$(nproc)" -L 1 bash -c 'run_pc "$0/$1-$2" "$1" "$2"' "$work"
  for job in "${jobs[@]}"; do
    set -- $job
    cat "$work/$1-$2/row"
  done
  exit 0
fi

if [ -n "$capture" ]; then
  sensor=(--sensor "COM1=capture:$capture")
  jitters="rec."
  echo "Sensor readings: $frames frames a row, the answers recorded in $(basename "$capture") replayed, $(basename "$program")"
else
  sensor=(--humidity random --temperature random)
  jitters="0 3"
  echo "Sensor readings: $frames random frames a row, $(basename "$program"), seed 1"
fi
echo
echo "| MIPS | jitter us | frames | right | checksum notes | time-outs | other | margin 1 min | margin 0 max | tick instr. median | tick instr. max | host s |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for mips in 1 2 4 8 16 33 66 100 200; do
  for jitter in $jitters; do
    rm -f "$work/sent.txt" "$work/out.txt" "$work/report.json"
    start=$(date +%s.%N)
    (cd "$work" && "$pcsim" --mips "$mips" --jitter "${jitter/rec./0}" --seed 1 --clock 2026-01-01T12:00:00 \
      "${sensor[@]}" --keys "wait:$wait_ms Esc" \
      --sent sent.txt --stdout out.txt --report report.json "$program" > /dev/null 2> err.txt) || true
    end=$(date +%s.%N)
    if [ ! -s "$work/report.json" ]; then
      echo "| $mips | $jitter | run failed: $(head -c 200 "$work/err.txt" | tr '\n|' '  ') |"
      continue
    fi
    touch "$work/sent.txt" "$work/out.txt"
    read -r right checksum timeout noted wrong lines < <(classify "$work/sent.txt" "$work/out.txt")
    other=$((noted + wrong))
    awk -v m="$mips" -v j="$jitter" -v n="$lines" -v r="$right" -v c="$checksum" -v t="$timeout" -v o="$other" \
        -v one="$(margin margin_one_min "$work/report.json")" -v zero="$(margin margin_zero_max "$work/report.json")" \
        -v med="$(field tick_instructions_median "$work/report.json")" -v max="$(field tick_instructions_max "$work/report.json")" \
        -v s="$start" -v e="$end" 'BEGIN {
      printf "| %s | %s | %d | %d | %d | %d | %d | %s | %s | %s | %s | %.1f |\n", m, j, n, r, c, t, o, one, zero, med, max, e - s }'
  done
done
