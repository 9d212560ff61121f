#!/usr/bin/env bash
# Random faults (--random-faults) in the real program (build/dos/VLHKOMER.COM):
# a seed draws one schedule, the same every time, and another seed another;
# the spare disks are made the same; four hours of logging at 60 s through a
# fault of every kind, each seen where the schedule put it (the lines of a
# disk fault noted and those after it filed again, the lines of a swap on
# the other disk and the later ones on the first again, time-outs while the
# sensor is silent, a hung sensor cycled, checksum notes); every line the
# program showed accounted for by bench/perf/faultcheck.py; and the uses
# of --random-faults the bench refuses, in one line each with exit code 2.
# Usage: tests/target/fault_runs.sh [BUILD_DOS_DIR]
set -uo pipefail
cd "$(dirname "$0")/../.."
dos=$(cd "${1:-build/dos}" && pwd)
source tests/target/checks.sh
source tests/target/runs.sh

# Seed 11 puts a fault of every kind into the first four hours of this mix,
# each early enough for what follows it to be seen (a jitter of 22 us).
mix=disk-out:40,swap:40,write-protected:40,disk-full:40,silent:40,stuck-low:40,checksum:40,jitter:40
span=14400
faults=(--clock 2026-03-01T12:00:00 --until "$span" --random-faults "$mix")

# schedule NAME SEED: the schedule of a run that ends at the program's first
# key, its spare disks in $work/NAME.spare, its folders named SPARE and DRIVE.
schedule() {
  mkdir -p "$work/$1.spare" "$work/$1.drive"
  bench/pcsim "${faults[@]}" --seed "$2" --spare-disks "$work/$1.spare" --drive "$work/$1.drive" --keys "" "$program" \
    2>&1 > /dev/null | sed "s|$work/$1.spare|SPARE|g; s|$work/$1.drive|DRIVE|g"
}

what="the schedule"
first=$(schedule first 11)
again=$(schedule again 11)
other=$(schedule other 12)
check "faults drawn" "$(echo "$first" | grep -c '^pcsim: fault ')" 15
check "with the same seed the same" "$([ "$first" = "$again" ] && echo yes)" yes
check "with another seed another" "$([ "$first" != "$other" ] && echo yes)" yes
check "the spare disks the same" "$(diff -r "$work/first.spare" "$work/again.spare" > /dev/null && echo yes)" yes

# The run itself: the log menu, Start at the interval of 60 s, four hours,
# Esc and Esc back to the main menu.
what="four hours through random faults"
drive=$work/run.drive spare=$work/run.spare snaps=$work/run
mkdir -p "$drive" "$spare" "$snaps"
bench/pcsim "${faults[@]}" --seed 11 --spare-disks "$spare" --drive "$drive" --stdout "$snaps/shown.txt" \
  --report "$snaps/report.json" --snapshots "$snaps" --keys "$log_menu Down $start wait:$((span * 1000 - 120000)) Esc Esc" \
  "$program" 2> "$snaps/err.txt"
code=$?
report=$snaps/report.json
check "exit code (the key script used up)" "$code" 124
check "the schedule printed with the run the one drawn before" \
  "$([ "$(sed "s|$spare|SPARE|g; s|$drive|DRIVE|g" "$snaps/err.txt")" = "$first" ] && echo yes)" yes
check "faults in the report" "$(field random_faults | grep -o '"kind"' | wc -l)" 15
check "files open at the end" "$(field files_open_at_exit)" 0

# The first fault of KIND in the schedule: "AT LENGTH" in seconds.
fault_of() { sed -n "s/^pcsim: fault [0-9]* of [0-9]*, $1 at \([0-9]*\) s .* for \([0-9]*\) s.*/\1 \2/p" "$snaps/err.txt" | head -1; }
# The lines shown whose stamps lie FROM to TO seconds into the run (the run
# starts at 12:00:00 and stays within its day), as a letter each: v values,
# c a checksum note, t a time-out, w a wiring error, and n after any of them
# for the note that the line was not filed.
shown_between() {
  awk -F', ' -v from="$1" -v to="$2" '/^[0-9]+\.[0-9]+\.20[0-9][0-9], / {
    split($2, hms, ":"); t = hms[1] * 3600 + hms[2] * 60 + hms[3] - 43200
    if (t < from || t >= to) next
    kind = /Nesedi/ ? "c" : /komunikace/ ? "t" : /zapojeni/ ? "w" : "v"
    printf "%s%s", kind, /Chyba zaznamu/ ? "n" : ""
  }' "$snaps/shown.txt"
}
# Lines in the window, well within it (the stamp comes a second or so
# before the reading and the write).
inside() { read -r at length <<< "$(fault_of "$1")"; shown_between $((at + 3)) $((at + length - 3)); }
# The first line after the window.
after() { read -r at length <<< "$(fault_of "$1")"; shown_between $((at + length + 3)) $((at + length + 63)); }
# Every line a letter of SET, and at least one line.
all_of() { [[ -n $1 && $1 =~ ^[$2]+$ ]] && echo yes; }
every_noted() { [[ -n $1 && $1 =~ ^([vctw]n)+$ ]] && echo yes; }

for kind in disk-out write-protected disk-full; do
  check "$kind: every line in it noted" "$(every_noted "$(inside $kind)")" yes
  check "$kind: the line after it filed" "$(after $kind | grep -c 'n')" 0
done
check "silent: every line in it a time-out" "$(all_of "$(inside silent | tr -d n)" t)" yes
check "checksum: every line in it with the checksum note" "$(all_of "$(inside checksum | tr -d n)" c)" yes
check "jitter: some lines in it spoilt" "$([[ $(inside jitter) == *[ct]* ]] && echo yes)" yes
read -r at length <<< "$(fault_of stuck-low)"
check "stuck-low: a time-out, two wiring errors, then values again after the cycle" \
  "$(shown_between $((at - 1)) $((at + 400)) | tr -d n | grep -o 'tww.' | head -1)" twwv

# The swap: the lines while the other disk is in are on it, behind its
# other run's file; the line after it on the first disk again.
read -r at length <<< "$(fault_of swap)"
line_at() { awk -F', ' -v t0="$1" '/^[0-9]/ { split($2, hms, ":"); if (hms[1] * 3600 + hms[2] * 60 + hms[3] - 43200 >= t0) { print; exit } }' "$snaps/shown.txt" | tr -d '\r'; }
in_swap=$(line_at $((at + 3))) back=$(line_at $((at + length + 3)))
check "swap: a line of it on DISK1" "$(grep -cF -- "$in_swap" "$spare/DISK1/NAMERENO.CSV")" 1
check "swap: not on the drive" "$(grep -cF -- "$in_swap" "$drive/NAMERENO.CSV")" 0
check "swap: the line after it on the drive" "$(grep -cF -- "$back" "$drive/NAMERENO.CSV")" 1

# Every line shown accounted for, the other run's file kept before the run's block.
if out=$(python3 bench/perf/faultcheck.py "$snaps/shown.txt" "$drive" "$spare"/DISK* --before "$work/first.spare" \
  --report "$report" --screen "$snaps/final.txt" --start 2026-03-01T12:00:00 --logged $((span - 120))); then
  pass "$what: faultcheck: $(echo "$out" | grep -c '^ok:') checks, no line lost, none misplaced"
else
  fail "$what: faultcheck:"
  echo "$out" | grep -A10 '^FAIL'
fi

# Refused before the run: one line, exit code 2, nothing made.
refused() {
  local message=$1; shift
  mkdir -p "$work/refused.spare"
  bench/pcsim --keys "" "$@" "$program" > /dev/null 2> "$work/refused.txt"
  code=$?
  what="refused: $*"
  check "exit code" "$code" 2
  check "the line" "$(cat "$work/refused.txt")" "pcsim: $message"
  check "spare disks made" "$(ls "$work/refused.spare" | wc -l)" 0
}
refused "--random-faults: wants KIND:RATE,... (faults a day) with KIND one of disk-out, swap, write-protected, disk-full, silent, stuck-low, checksum, jitter, e.g. disk-out:1,silent:0.5, not 'flood:1'" \
  --random-faults flood:1 --until 100
refused "--random-faults: 'silent:1001' wants a RATE from 0 to 1000 faults a day" --random-faults silent:1001 --until 100
refused "--random-faults: needs --until SECONDS, the length of the run to draw the faults over" \
  --random-faults --spare-disks "$work/refused.spare"
refused "--random-faults: swap puts other disks in the drive: give --spare-disks DIR, an empty folder for them" \
  --random-faults swap:1 --until 100
refused "--random-faults: stuck-low needs a modelled DHT22 on a port (--sensor COMn=dht22), and there is none" \
  --random-faults swap:1,stuck-low:1 --spare-disks "$work/refused.spare" --sensor COM1=open --until 100

summary faults
