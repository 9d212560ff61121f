#!/usr/bin/env bash
# Runs logging in the real program (build/dos/VLHKOMER.COM) in the bench,
# each run on a fresh drive folder with the emulated clock at a fixed start:
# the log menu and its dialogs, a first run that creates NAMERENO.CSV and a
# second that appends to it, a sensor that is not wired, files that cannot be
# written (read-only, a missing folder, a full disk), Esc typed during a
# reading, other keys during the pause, and Ctrl-C.
#
# Screens and log files are compared with the reviewed ones in
# tests/target/expected/ (log_*.txt/.attr and log_*.csv). To make them again
# on purpose, after looking at the new ones and finding them right:
#     UPDATE_EXPECTED=1 tests/target/log_runs.sh
# Usage: tests/target/log_runs.sh [BUILD_DOS_DIR]
set -uo pipefail
cd "$(dirname "$0")/../.."
dos=$(cd "${1:-build/dos}" && pwd)
source tests/target/checks.sh
source tests/target/runs.sh

wiring_note='** Chyba zapojeni - na datove lince neni napeti!'

# log_run NAME KEYS PCSIM_OPTIONS...: a run on the drive folder $work/NAME.drive,
# made empty first unless it exists already; $drive names it.
log_run() {
  local name=$1; shift
  drive=$work/$name.drive
  mkdir -p "$drive"
  run "$name" "$1" --drive "$drive" "${@:2}"
}

# The lines of a log file that hold a reading (they start with the date).
readings() { grep -c '^[0-9]' "$1" 2> /dev/null || true; }

# Every reading line of the file ends with TEXT.
every_reading_ends_with() {
  local file=$1 text=$2 n bad
  n=$(readings "$file")
  bad=$(grep '^[0-9]' "$file" | grep -cvF -- "$text" || true)
  if [ "$n" -gt 0 ] && [ "$bad" -eq 0 ]; then
    pass "$what: all $n reading lines end with '$text'"
  else
    fail "$what: $bad of $n reading lines do not end with '$text'"
  fi
}

# The screen's record during a run (rows 8 to 24) shows N reading lines that
# end with TEXT.
shown_with() {
  local snap=$snaps/$1 n=$2 text=$3 got
  got=$(sed -n '8,24p' "$snap.txt" | awk -v t="$text" '/^[0-9]/ {
    sub(/ +$/, ""); if (substr($0, length($0) - length(t) + 1) == t) n++ } END { print n + 0 }')
  check "reading lines on the screen ending with '$text'" "$got" "$n"
}

# A first run: the log menu, the interval dialog waiting for the hours, the
# menu with the new interval, the record after three readings, and the log
# menu again after Esc with "Start" selected.
log_run first "$log_menu snap Down Enter snap '0' Enter '0' Enter '2' Enter snap $start wait:4500 snap Esc snap"
screen 001 log_menu
screen 002 log_interval_dialog
row 002 10 2 07 'Zadejte interval v hodinach, minutach a sekundach.'
row 002 11 1 07 'Hodiny <00>: '
screen 003 log_menu_interval
row 003 5 4 30 ' Interval mereni: 00:00:02       '
screen 004 log_record
screen 005 log_menu_after_run
row 005 6 4 30 ' Start                           '
check "exit code" "$code" 124
check "files open at the end" "$(field files_open_at_exit)" 0
check "sensor requests" "$(field sensor_requests)" 3
check "early requests" "$(field early_requests)" 0
same_file "$drive/NAMERENO.CSV" log_first.csv
first_file=$drive/NAMERENO.CSV

# A longer run scrolls the whole screen, the title rows too; Esc brings the
# title and the log menu back.
log_run scroll "$log_menu $every_2s $start wait:45000 snap Esc snap"
screen 001 log_scrolled
screen 002 log_menu_after_run
check "readings in the file" "$(readings "$drive/NAMERENO.CSV")" 23

# A second run on the same drive appends its block and leaves the first one
# as it was, byte for byte.
cp -r "$work/first.drive" "$work/second.drive"
log_run second "$log_menu $every_2s $start wait:2500 Esc"
same_file "$drive/NAMERENO.CSV" log_second.csv
if cmp -s -n "$(stat -c %s "$first_file")" "$first_file" "$drive/NAMERENO.CSV"; then
  pass "$what: the first run's block is unchanged at the start of the file"
else
  fail "$what: the first run's block changed"
fi

# Nothing wired to COM1: every reading is logged with empty values and the
# wiring note.
log_run none "$log_menu $every_2s $start wait:4500 Esc" --sensor COM1=none
same_file "$drive/NAMERENO.CSV" log_none.csv
every_reading_ends_with "$drive/NAMERENO.CSV" ", , $wiring_note"

# A read-only file: no warning, every reading carries the note, the file
# stays as it was.
mkdir -p "$work/readonly.drive"
printf 'old line\r\n' > "$work/readonly.drive/NAMERENO.CSV"
chmod 444 "$work/readonly.drive/NAMERENO.CSV"
log_run readonly "$log_menu $every_2s $start wait:2500 snap Esc"
screen 001 log_readonly
shown_with 001 2 "$note"
check "the read-only file" "$(cat -A "$drive/NAMERENO.CSV")" 'old line^M$'

# A host file longer than a DOS file can be (4 GiB - 1): DOS sees it end at
# 4 GiB - 1, every append fails there, and the file keeps its first bytes
# and its length, with no position wrapping round onto its start.
mkdir -p "$work/huge.drive"
printf 'old line\r\n' > "$work/huge.drive/NAMERENO.CSV"
truncate -s 4294967396 "$work/huge.drive/NAMERENO.CSV"
log_run huge "$log_menu $every_2s $start wait:2500 snap Esc"
shown_with 001 2 "$note"
check "the huge file's length" "$(stat -c %s "$drive/NAMERENO.CSV")" 4294967396
check "the huge file's first line" "$(head -c 10 "$drive/NAMERENO.CSV" | cat -A)" 'old line^M$'
rm -f "$drive/NAMERENO.CSV"

# A name in a folder that does not exist: the dialog, the warning, readings
# with the note, nothing written.
log_run nofolder "$log_menu Enter snap 'chybi\\log.csv' snap Enter $every_2s $start wait:2500 snap Esc snap"
screen 001 log_name_dialog
row 001 10 2 07 'Zadejte jmeno souboru <NAMERENO.CSV>: '
row 002 10 2 07 'Zadejte jmeno souboru <NAMERENO.CSV>: chybi\log.csv'
screen 003 log_nofolder
row 003 7 1 07 '** Pozor, soubor CHYBI\LOG.CSV se nepodarilo vytvorit.'
row 003 8 1 07 '** Merime bez zaznamu!'
shown_with 003 2 "$note"
row 004 4 4 03 ' Soubor pro zaznam: CHYBI\LOG.CSV '
check "files on the drive" "$(ls -A "$drive" | wc -l)" 0

# Names DOS cannot parse, typed in the name dialog: the create warning, and
# no file on the drive (the bench's DOS refuses them as DOS does).
for name in 'a+b.csv' 'a|b.csv' 'a<b>.csv' 'a,b.csv' 'a;b.csv' 'a=b.csv' 'a[b].csv' 'a"b.csv' 'a.b.c' '.csv'; do
  upper=$(printf '%s' "$name" | tr a-z A-Z)
  log_run "badname" "$log_menu Enter '$name' Enter $every_2s $start wait:2500 snap Esc"
  check "the warning for $upper" "$(sed -n 7p "$snaps/001.txt" | sed 's/ *$//')" "** Pozor, soubor $upper se nepodarilo vytvorit."
  check "files on the drive" "$(ls -A "$drive" | wc -l)" 0
  rm -rf "$drive"
done

# The disk fills up during the third line: the file keeps the separator, the
# header and the first two lines whole; every later line shows the note.
sep_header_two=$((42 + 52 + 2 * 32))
log_run diskfull "$log_menu $every_2s $start wait:8500 snap Esc" --disk-free $((sep_header_two + 10))
same_file "$drive/NAMERENO.CSV" log_diskfull.csv
check "file size" "$(stat -c %s "$drive/NAMERENO.CSV")" "$sep_header_two"
shown_with 001 2 "45.6, 23.4"
shown_with 001 3 "$note"

# Free space around the sizes of the separator with the header (94 bytes)
# and of a reading line (32): a line that fits alone lands without the
# header, which stays pending for the next line; the screen notes only the
# lines that are not in the file. Each case: the free bytes, the header in
# the file (1) or not, and the reading lines in it (those of the full disk's
# file above, from the first).
for c in "31 0 0" "32 0 1" "60 0 1" "93 0 2" "94 1 0" "126 1 1"; do
  read -r free header lines <<< "$c"
  log_run "free_$free" "$log_menu $every_2s $start wait:8500 snap Esc" --disk-free "$free"
  {
    [ "$header" = 1 ] && head -n 2 "$expected/log_diskfull.csv"
    tail -n +3 "$expected/log_diskfull.csv" | head -n "$lines"
  } > "$work/free_$free.csv"
  check "the file byte for byte ($header header, $lines lines)" \
    "$(cmp -s "$work/free_$free.csv" "$drive/NAMERENO.CSV" && echo same || cat -A "$drive/NAMERENO.CSV" | head -4)" same
  shown_with 001 "$lines" "45.6, 23.4"
  shown_with 001 $((5 - lines)) "$note"
done

# Esc typed while the first reading is under way (it waits in the type-ahead
# with the Enter that started the run): that reading is logged and shown, and
# the run ends at the first test of the pause.
enter_esc=$'\r\e'
log_run esc_reading "$log_menu $every_2s Down type:'$enter_esc' snap"
check "readings in the file" "$(readings "$drive/NAMERENO.CSV")" 1
check "sensor requests" "$(field sensor_requests)" 1
screen 001 log_menu_after_run

# Keys other than Esc during a 5 s pause are dropped: the second reading is
# still 5 s (or 6 s, the reading's time) after the first.
log_run other_keys "$log_menu Down Enter '0' Enter '0' Enter '5' Enter $start wait:300 'x' Enter Up F1 'q' wait:6000 Esc"
stamps=$(grep '^[0-9]' "$drive/NAMERENO.CSV" | cut -d, -f2 | awk -F: '{ print $1 * 3600 + $2 * 60 + $3 }')
gap=$(echo "$stamps" | awk 'NR == 1 { first = $1 } NR == 2 { print $1 - first }')
if [ -n "$gap" ] && [ "$gap" -ge 5 ] && [ "$gap" -le 6 ]; then
  pass "$what: the second reading $gap s after the first"
else
  fail "$what: the second reading '$gap' s after the first, expected 5 or 6"
fi
check "readings in the file" "$(readings "$drive/NAMERENO.CSV")" 2

# Ctrl-C during the pause ends the program with 255: the timer given back,
# no file left open, the file of whole lines.
log_run ctrl_c "$log_menu $every_2s $start wait:2500 Ctrl-C"
ended 255
check "files open at the end" "$(field files_open_at_exit)" 0
same_file "$drive/NAMERENO.CSV" log_ctrl_c.csv

summary log
