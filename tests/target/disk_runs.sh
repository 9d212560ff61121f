#!/usr/bin/env bash
# Unattended logging in the real program (build/dos/VLHKOMER.COM) through
# what a measuring station meets: the disk taken out for some minutes of a
# run, another disk put in, the disk out when a run starts, a write-protected
# disk (with the name typed in the dialog), a sensor that hangs with the line
# low and is power-cycled, and nothing wired at all.
#
# Each log file is compared byte for byte with a reviewed one in
# tests/target/expected/ (disk_*.csv; whole CR LF lines only, earlier
# content unchanged). In every run the program's own INT 24h handler answers
# the critical errors, and answers "fail" only: DOS's "Abort, Retry, Fail?"
# never shows; the program logs on until Esc, and ends with the timer given
# back. To make the expected files again on purpose, after looking at the new
# ones and finding them right:
#     UPDATE_EXPECTED=1 tests/target/disk_runs.sh
# Usage: tests/target/disk_runs.sh [BUILD_DOS_DIR]
set -uo pipefail
cd "$(dirname "$0")/../.."
dos=$(cd "${1:-build/dos}" && pwd)
source tests/target/checks.sh
source tests/target/runs.sh

every_60s="Down Enter '0' Enter '1' Enter '0' Enter"  # as $every_2s, for the interval 00:01:00
leave='Esc Esc Esc'                                    # the run, the log menu, the program
wiring=', , ** Chyba zapojeni - na datove lince neni napeti!'

# disk_run NAME KEYS PCSIM_OPTIONS...: a run on the drive folder $work/NAME.drive.
disk_run() {
  local name=$1; shift
  drive=$work/$name.drive
  mkdir -p "$drive"
  UNTIL=${UNTIL:-900} run "$name" "$1" --drive "$drive" "${@:2}"
}

answers() { field critical_answers | tr -d '{}'; }

# The seconds between the stamps of a log file's readings, in a line.
stamp_gaps() {
  grep '^[0-9]' "$1" | cut -d, -f2 | awk -F: '{ t = $1 * 3600 + $2 * 60 + $3; if (NR > 1) printf "%s%d", (NR > 2 ? " " : ""), t - last; last = t }'
}

# What every run must show: critical errors answered "fail" only (COUNT of
# them, or at least one with "some"), no DOS prompt on any screen, the
# program ended by its own Esc with the timer given back, no file left open.
handled() {
  local errors
  errors=$(field critical_errors)
  if [ "$1" = some ]; then
    check "critical errors (some)" "$([ "${errors:-0}" -gt 0 ] && echo yes)" yes
  else
    check "critical errors" "$errors" "$1"
  fi
  check "the handler's answers" "$(answers)" "\"ignore\": 0, \"retry\": 0, \"abort\": 0, \"fail\": $errors"
  check "screens with DOS's prompt" "$(cat "$snaps"/*.txt | grep -c 'Abort, Retry')" 0
  ended 0
  check "files open at the end" "$(field files_open_at_exit)" 0
}

# The record on the screen of snapshot SNAP: N reading lines, M of them with the note.
shown() {
  local lines noted
  lines=$(grep -c '^[0-9]' "$snaps/$1.txt")
  noted=$(grep '^[0-9]' "$snaps/$1.txt" | grep -cF -- "$note")
  check "reading lines on the screen, with the note" "$lines, $noted" "$2, $3"
}

# The disk out from 130 s to 250 s of a run at 60 s: the two readings in that
# window are noted, the others are in the file, in one block.
disk_run out_minutes "$log_menu $every_60s $start wait:400000 snap $leave" --disk-out 130-250
handled some
shown 001 7 2
same_file "$drive/NAMERENO.CSV" disk_out_minutes.csv

# Another disk put in at 130 s: it gets a block of its own, separator and
# header first; the first disk keeps the earlier lines.
mkdir -p "$work/second.disk"
disk_run swapped "$log_menu $every_60s $start wait:250000 snap $leave" --swap-disk "130:$work/second.disk"
handled 0
shown 001 5 0
same_file "$drive/NAMERENO.CSV" disk_swapped_first.csv
same_file "$work/second.disk/NAMERENO.CSV" disk_swapped_second.csv

# Another disk put in at 10 s that holds a file of that name already: the
# run's lines go in behind its content, after the run's separator and
# header, so that the block starts with its header as every block does.
mkdir -p "$work/other.disk"
cp "$expected/log_first.csv" "$work/other.disk/NAMERENO.CSV"
disk_run swapped_other "$log_menu $every_60s $start wait:130000 snap $leave" --swap-disk "10:$work/other.disk"
handled 0
shown 001 3 0
same_file "$work/other.disk/NAMERENO.CSV" disk_swapped_other.csv
check "the other disk's content before the run's block" \
  "$(head -c "$(stat -c %s "$expected/log_first.csv")" "$work/other.disk/NAMERENO.CSV" | cmp -s - "$expected/log_first.csv" && echo kept)" kept

# The disk out for the first 70 s: the warning, two noted readings, then
# the first line that lands comes after its separator and header.
disk_run out_at_start "$log_menu $every_60s $start wait:200000 snap $leave" --disk-out 0-70
handled some
check "the warning" "$(grep -c -e '^\*\* Pozor, soubor NAMERENO.CSV se nepodarilo vytvorit\.' -e '^\*\* Merime bez zaznamu!' "$snaps/001.txt")" 2
shown 001 4 2
same_file "$drive/NAMERENO.CSV" disk_out_at_start.csv

# A write-protected disk for the whole run, the file named in the dialog: the
# file as it was, every line noted.
drive=$work/protected.drive
mkdir -p "$drive"
cp "$expected/log_first.csv" "$drive/DATA.CSV"
UNTIL=900 run protected_name "$log_menu Enter 'data.csv' Enter $every_60s $start wait:130000 snap $leave" \
  --drive "$drive" --write-protected 0-10000
handled some
shown 001 3 3
check "DATA.CSV unchanged" "$(cmp -s "$expected/log_first.csv" "$drive/DATA.CSV" && echo yes)" yes
check "files on the disk" "$(ls "$drive" | paste -sd ' ')" "DATA.CSV"

# A sensor that hangs at every third answer, holding the line low: a
# time-out, then two readings without voltage, the supply off for the pause,
# and the sensor answers again, until it hangs again and is cycled again.
disk_run hung "$log_menu $every_2s $start wait:24000 snap $leave" --fault stuck-low --fault-every 3
handled 0
check "early requests" "$(field early_requests)" 0
check "readings" "$(grep -c '^[0-9]' "$drive/NAMERENO.CSV")" 12
check "the readings in turn (v values, t time-out, w wiring)" \
  "$(grep '^[0-9]' "$drive/NAMERENO.CSV" | awk '/Chyba zapojeni/ { printf "w"; next } /Chyba komunikace/ { printf "t"; next } { printf "v" }')" \
  vvtwwvvtwwvv
same_file "$drive/NAMERENO.CSV" disk_hung_sensor.csv

# Nothing wired: wiring-error lines at the interval. The supply is cycled
# once, after the second reading, so the third waits the 1 s power-up as the
# first did; then it is left on. Afterwards the main menu's label says it is
# on.
disk_run nothing "$log_menu $every_2s $start wait:20000 snap Esc Esc snap Esc" --sensor COM1=none
handled 0
check "wiring-error lines" "$(grep -cF -- "$wiring" "$drive/NAMERENO.CSV")" "$(grep -c '^[0-9]' "$drive/NAMERENO.CSV")"
check "at least 6 of them" "$([ "$(grep -c '^[0-9]' "$drive/NAMERENO.CSV")" -ge 6 ] && echo yes)" yes
check "the gaps between stamps (s)" "$(stamp_gaps "$drive/NAMERENO.CSV")" "3 2 3 2 2 2 2 2 2"
check "the power label afterwards" "$(sed -n 5p "$snaps/002.txt" | grep -c 'Napajeni cidla: zapnute')" 1
check "MCR of COM1 at exit" "$(field mcr_at_exit)" 0
same_file "$drive/NAMERENO.CSV" disk_nothing_wired.csv

# The run ended in the pause of a power cycle (Esc right after the second
# reading): the supply is switched on again, as it was for the run.
disk_run nothing_esc "$log_menu $every_2s $start wait:3500 Esc Esc snap Esc" --sensor COM1=none
handled 0
check "readings" "$(grep -c '^[0-9]' "$drive/NAMERENO.CSV")" 2
check "the power label afterwards" "$(sed -n 5p "$snaps/001.txt" | grep -c 'Napajeni cidla: zapnute')" 1
check "MCR of COM1 at exit" "$(field mcr_at_exit)" 0

summary disk
