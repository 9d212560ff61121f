#!/usr/bin/env bash
# The acceptance run on a real DOS: VLHKOMER.COM in Debian's DOSBox, as a user
# who copied it to a DOS machine would run it. DOSBox runs under Xvfb with a
# configuration of ours (fixed cycles, COM1 present with nothing wired to it,
# no sound, the work folder mounted as C:); keys go in through xdotool and the
# screens come out through DOSBox's own capture (Ctrl-F5, a PNG of the
# emulated screen), compared pixel for pixel with the reviewed images in
# tests/dosbox/expected/.
#
# Session 1 (COM1 present): the start screen, the port menu, the manual screen
# after a reading (the wiring-error note, as nothing is wired), the log menu,
# a logging run to TEST.CSV every 2 s and a second run appending to it, the
# end of the program; then tests/dosbox/timerrate.cpp, run after it in the
# same DOSBox, finds vector 8 where it was before the program ran and the
# BIOS tick at its standard rate against the CMOS clock.
# Session 2 (no COM1): the no-port message, a key, DOSBox's prompt back.
# Session 3 (the floppy image, VLHKOMER.IMG, as A:): the program started from
# A: logs every 2 s to the default NAMERENO.CSV, which lands on A:; mtools
# reads the file back out of the image and fsck.fat checks the image.
# Session 4 (a copy of the image filled up to its last free cluster): the
# readings that fit land whole, the later ones show ", ** Chyba zaznamu!" and
# the program goes on logging until Esc; the filler file is untouched.
#
# To make the reference images again on purpose (then look at every one of
# them before committing):  UPDATE_EXPECTED=1 tests/dosbox/acceptance.sh
# Usage: tests/dosbox/acceptance.sh [BUILD_DOS_DIR]  (VLHKOMER.COM, tests/ and
# VLHKOMER.IMG; the image is copied, never written)
set -uo pipefail
cd "$(dirname "$0")/../.."
dos=$(cd "${1:-build/dos}" && pwd)
source tests/target/checks.sh
expected=$PWD/tests/dosbox/expected
update=${UPDATE_EXPECTED:-0}
keep=${KEEP_SCREENS:-}  # a folder to copy every capture to, for a look

xvfb_pid=""
dosbox_pid=""
cleanup() {
  [ -n "$dosbox_pid" ] && kill "$dosbox_pid" 2> /dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own.
for n in $(seq 91 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=:$n; break; fi
done
# -noreset: without it the server starts afresh when its last client leaves,
# and the next DOSBox may knock while it does.
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry > /dev/null 2>&1 && break; sleep 0.1; done

# start_dosbox SERIAL1 COMMANDS: DOSBox on $work/c with COM1 as SERIAL1
# (dummy or disabled), running the autoexec COMMANDS; waits for its window.
start_dosbox() {
  rm -rf "$work/cap"; mkdir -p "$work/cap"
  cat > "$work/dosbox.conf" << CONF
[sdl]
output=surface
usescancodes=false
[dosbox]
machine=svga_s3
memsize=4
captures=$work/cap
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cputype=386
cycles=fixed 20000
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[serial]
serial1=$1
serial2=disabled
[autoexec]
mount c "$work/c"
c:
$2
CONF
  SDL_AUDIODRIVER=dummy HOME=$work timeout 600 dosbox -conf "$work/dosbox.conf" > "$work/dosbox.log" 2>&1 &
  dosbox_pid=$!
  window=""
  for _ in $(seq 300); do
    window=$(xdotool search --name DOSBox 2> /dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    fail "DOSBox opened no window"; tail -5 "$work/dosbox.log"; return 1
  fi
  timeout 5 xdotool windowfocus --sync "$window" 2> /dev/null || true
  sleep 2  # DOSBox boots and the program draws its first screen
}

# Waits up to 30 s for DOSBox to end by itself (its batch ends with exit);
# fails when it had to be stopped.
stop_dosbox() {
  local ended=1
  for _ in $(seq 300); do kill -0 "$dosbox_pid" 2> /dev/null || { ended=0; break; }; sleep 0.1; done
  kill "$dosbox_pid" 2> /dev/null
  wait "$dosbox_pid" 2> /dev/null
  dosbox_pid=""
  return $ended
}

# keys KEY...: each key (an xdotool key name) with time for the program to act.
keys() {
  for k in "$@"; do xdotool key "$k"; sleep 0.4; done
}

# A menu drops the keys typed before it is drawn, and a host that runs
# DOSBox slower than real time draws it later: a key for a menu that comes
# right after a dialog or another menu waits a little longer.

# In the log menu, its first item selected: an interval of 0 h 0 min 2 s,
# then Start.
log_every_2s() {
  keys Down Return 0 Return 0 Return 2 Return
  sleep 0.6
  keys Down Return
}

# Esc for the logging run, the log menu and the main menu: the program ends,
# and with it the batch and DOSBox.
leave_logging() {
  keys Escape; sleep 0.6
  keys Escape; sleep 0.6
  keys Escape
}

# capture FILE: one capture of the emulated screen into FILE.
capture() {
  rm -f "$work"/cap/*.png
  xdotool key ctrl+F5
  for _ in $(seq 50); do
    local png
    png=$(ls "$work"/cap/*.png 2> /dev/null | head -1)
    if [ -n "$png" ] && [ -s "$png" ]; then sleep 0.2; mv "$png" "$1"; return 0; fi
    sleep 0.1
  done
  return 1
}

same_image() { compare -metric AE "$1" "$2" null: > /dev/null 2>&1; }

# screen NAME [cursor]: the screen equals tests/dosbox/expected/NAME.png. A
# blinking cursor is on in some captures only, so captures are taken until one
# matches (or until twenty did not; screen_tries others). With
# UPDATE_EXPECTED=1 the first capture that repeats (with "cursor": that shows
# the cursor, which a blank screen's capture does not) becomes the reference.
# With screen_mask set (an ImageMagick -draw primitive) that part of each
# capture is painted black first, in the reference as well: the clock's
# digits, say.
screen() {
  local name=$1 want=$expected/$1.png got=$work/$1.png previous=$work/previous.png i
  for i in $(seq "${screen_tries:-20}"); do
    capture "$got" || { fail "screen $name: DOSBox wrote no capture"; return; }
    [ -n "${screen_mask:-}" ] && mogrify -fill black -draw "$screen_mask" "$got"
    [ -n "$keep" ] && mkdir -p "$keep" && cp "$got" "$keep/$name.png"
    if [ "$update" = 1 ]; then
      if [ "${2:-}" = cursor ]; then
        [ -f "$work/black.png" ] || convert -size 640x400 xc:black "$work/black.png"
        same_image "$got" "$work/black.png" && { sleep 0.15; continue; }
      elif [ ! -f "$previous" ] || ! same_image "$got" "$previous"; then
        cp "$got" "$previous"; sleep 0.3; continue
      fi
      mkdir -p "$expected"; cp "$got" "$want"; rm -f "$previous"
      pass "screen $name written to $want"
      return
    fi
    if [ -f "$want" ] && same_image "$got" "$want"; then
      pass "screen $name is the reviewed image"
      return
    fi
    sleep 0.15
  done
  rm -f "$previous"
  local differing
  differing=$(compare -metric AE "$want" "$got" null: 2>&1)
  fail "screen $name differs from $want ($differing pixels)"
  [ -n "$keep" ] || cp "$got" "$PWD/tests/dosbox/$name.got.png" 2> /dev/null
}

mkdir -p "$work/c"
cp "$dos/VLHKOMER.COM" "$work/c/VLHKOMER.COM"
cp "$dos/tests/timerrate.com" "$work/c/TIMERATE.COM"
printf '%s\r\n' '@echo off' 'TIMERATE.COM > BEFORE.OUT' 'VLHKOMER.COM' 'TIMERATE.COM > AFTER.OUT' 'exit' \
  > "$work/c/RUN.BAT"

# ---- Session 1: COM1 present, nothing wired --------------------------------
start_dosbox dummy RUN.BAT
sleep 7  # the first timer measurement runs before the program
screen start
keys Return
screen portmenu
keys Escape Down Down Return space
sleep 1.5  # the sensor's supply settles for a second before the reading
screen manual_wiring
keys Escape Down Down Return
screen logmenu
# The file name through the prompt, an interval of 2 s, start.
keys Return
xdotool type --delay 150 test.csv; sleep 0.3
keys Return
log_every_2s
sleep 9  # about 7 s of logging at 2 s, with room for a slow host
keys Escape
sleep 1
keys Return  # "Start" is still selected: a second run
sleep 3
leave_logging
screen end cursor
sleep 8  # the second timer measurement, then DOSBox ends
stop_dosbox

# crlf_lines WHAT FILE: every line of FILE ends with CR LF.
crlf_lines() {
  local lines crlf
  lines=$(grep -c . "$2")
  crlf=$(grep -c $'\r$' "$2")
  [ "$lines" -eq "$crlf" ] && pass "$1: all $lines lines end with CR LF" \
    || fail "$1: $crlf of $lines lines end with CR LF"
}

# log_letters FILE: each line of a log file as a letter: S the separator, H
# the header, R a reading with the wiring note, X anything else; each run
# must be S H and readings.
readings='^[0-9]{1,2}\.[0-9]{1,2}\.[0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}, , , \*\* Chyba zapojeni - na datove lince neni napeti!$'
log_letters() {
  tr -d '\r' < "$1" | while IFS= read -r line; do
    if [ "$line" = "----------------------------------------" ]; then printf S
    elif [ "$line" = "Datum, Cas, Vlhkost [%], Teplota [st. C], Poznamky" ]; then printf H
    elif grep -Eq "$readings" <<< "$line"; then printf R
    else printf X; fi
  done
}

log=$work/c/TEST.CSV
what="the log file written in DOSBox"
if [ -f "$log" ]; then
  crlf_lines "$what" "$log"
  letters=$(log_letters "$log")
  if [[ $letters =~ ^SHRR+SHR+$ ]]; then
    pass "$what: two runs, each a separator, the header and readings with the wiring note ($letters)"
  else
    fail "$what: lines $letters (S separator, H header, R reading, X other), expected two runs SHRR... and SHR..."
    head -20 "$log" | cat -A
  fi
else
  fail "$what: no TEST.CSV on the mounted folder"
fi

what="the timer after the program"
before=$(tr -d '\r' < "$work/c/BEFORE.OUT" 2> /dev/null)
after=$(tr -d '\r' < "$work/c/AFTER.OUT" 2> /dev/null)
check_line() {
  if [ "$2" = "$3" ]; then pass "$what: $1 '$2'"; else fail "$what: $1 '$2', expected '$3'"; fi
}
check_line "vector 8" "$(sed -n 1p <<< "$after")" "$(sed -n 1p <<< "$before")"
check_line "before the program" "$(sed -n 2p <<< "$before")" "timer: the standard rate"
check_line "after the program" "$(sed -n 2p <<< "$after")" "timer: the standard rate"
# The BIOS tick against the host's clock: about as fast after the program as
# before it, within a factor of two (DOSBox may run slower than real time on
# a busy host, so the figure itself is only shown; a timer left at 200 Hz
# would give eleven times as many, a tick that nothing counts none).
ticks_before=$(sed -n 's/^BIOS ticks in 5 s of the real-time clock: //p' <<< "$before")
ticks_after=$(sed -n 's/^BIOS ticks in 5 s of the real-time clock: //p' <<< "$after")
if [ -n "$ticks_after" ] && [ -n "$ticks_before" ] && [ "$ticks_after" -gt 0 ] \
  && [ $((ticks_after * 2)) -ge "$ticks_before" ] && [ "$ticks_after" -le $((ticks_before * 2)) ]; then
  pass "$what: $ticks_after BIOS ticks in 5 s of the CMOS clock, $ticks_before before the program (91 at 18.2 a second)"
else
  fail "$what: '$ticks_after' BIOS ticks in 5 s of the CMOS clock, '$ticks_before' before the program"
fi

# ---- Session 2: no serial port ---------------------------------------------
rm -f "$work/c"/*.CSV
start_dosbox disabled VLHKOMER.COM
screen noport
keys space
sleep 1
screen prompt cursor
xdotool type --delay 100 exit; keys Return
stop_dosbox

# ---- Sessions 3 and 4: the program from its floppy image -------------------
# DOSBox's imgmount writes the image in place, each sector as DOS writes it;
# mtools and fsck.fat read the image once DOSBox has ended (the batch ends
# with exit, so a DOSBox that had to be stopped fails a check). SETCLOCK.COM
# (DOSBox 0.74 has no DATE command) sets DOS's date to 24.12.2025 and the
# BIOS clock to 10:00:00 first, so that every timestamp on a screen is as long
# as on the reviewed one, and only the minutes' last digit and the seconds
# (columns 16 to 19) change from run to run:
#   mov ah,2Bh  mov cx,2025  mov dx,0C18h (month 12, day 24)  int 21h
#   mov ah,01h  mov cx,000Ah  mov dx,004Ah (655434 ticks: 10:00:00)  int 1Ah
#   ret
printf '\xb4\x2b\xb9\xe9\x07\xba\x18\x0c\xcd\x21\xb4\x01\xb9\x0a\x00\xba\x4a\x00\xcd\x1a\xc3' \
  > "$work/c/SETCLOCK.COM"
timestamp_digits="rectangle 128,112 159,399"  # columns 16-19 of rows 7-24, from 0

# floppy_dosbox IMAGE: DOSBox with COM1 present (nothing wired), the clock
# set, IMAGE as floppy A:, the program started from A:, and exit after it.
floppy_dosbox() {
  start_dosbox dummy "SETCLOCK.COM
imgmount a $1 -t floppy
a:
VLHKOMER
exit"
}

# free_bytes IMAGE: the free bytes that mdir counts on IMAGE.
free_bytes() { mdir -i "$1" :: | sed -n 's/ bytes free$//p' | tr -dc 0-9; }

# fsck_clean WHAT IMAGE: fsck.fat, changing nothing, finds no error.
fsck_clean() {
  local out
  if out=$(fsck.fat -n "$2" 2>&1); then
    pass "$1: fsck.fat -n finds the file system clean ($(tail -1 <<< "$out" | sed 's/^.*: //'))"
  else
    fail "$1: fsck.fat -n finds errors"
    echo "$out"
  fi
}

# The program from A:, a logging run of a few seconds at 2 s to the default
# NAMERENO.CSV: the current drive is A:, so the file goes to the floppy.
floppy_run() {
  local floppy=$work/floppy.img csv=$work/floppy.csv what="the log file on the floppy"
  cp "$image" "$floppy"
  rm -f "$work/c"/*.CSV
  floppy_dosbox "$floppy"
  screen start  # the same start screen, from A:
  keys Down Down Down Down Return  # Dlouhodobe mereni se zaznamem
  screen logmenu  # the default file name, NAMERENO.CSV
  log_every_2s
  sleep 6
  leave_logging
  if stop_dosbox; then pass "floppy: DOSBox ended by itself after the program"
  else fail "floppy: DOSBox did not end by itself after the program"; fi

  if ! mcopy -i "$floppy" ::NAMERENO.CSV "$csv" 2> /dev/null; then
    fail "$what: no NAMERENO.CSV in the image"; mdir -i "$floppy" ::; return
  fi
  crlf_lines "$what" "$csv"
  local letters
  letters=$(log_letters "$csv")
  if [[ $letters =~ ^SHRR+$ ]]; then
    pass "$what: one run, a separator, the header and readings with the wiring note ($letters)"
  else
    fail "$what: lines $letters (S separator, H header, R reading, X other), expected SHRR..."
    head -20 "$csv" | cat -A
  fi
  if [ -e "$work/c/NAMERENO.CSV" ]; then fail "$what: NAMERENO.CSV written to C: as well"
  else pass "$what: on A:, the current drive, and none on C:"; fi
  fsck_clean floppy "$floppy"
}

# A copy of the image filled by FILLER.BIN up to one free cluster (512
# bytes): a new log file takes that cluster with its first group, and the
# separator and header (94 bytes) and five readings (76 bytes each, with the
# date as set) fit in it; the sixth reading meets the full disk.
full_floppy_run() {
  local full=$work/full.img csv=$work/full.csv what="the log file on the full floppy"
  cp "$image" "$full"
  local sector per cluster free
  sector=$(minfo -i "$full" :: | sed -n 's/^sector size: \([0-9]*\) bytes$/\1/p')
  per=$(minfo -i "$full" :: | sed -n 's/^cluster size: \([0-9]*\) sectors$/\1/p')
  cluster=$((sector * per))
  free=$(free_bytes "$full")
  head -c $((free - cluster)) /dev/urandom > "$work/filler.bin"
  mcopy -i "$full" "$work/filler.bin" ::FILLER.BIN
  free=$(free_bytes "$full")
  if [ "$cluster" -eq 512 ] && [ "$free" -eq 512 ]; then
    pass "full floppy: FILLER.BIN leaves one cluster, 512 bytes, free"
  else
    fail "full floppy: $free bytes free in clusters of $cluster bytes, expected one of 512"
    return
  fi

  floppy_dosbox "$full"
  screen start
  keys Down Down Down Down Return
  screen logmenu
  log_every_2s
  # The screen after the seventh reading: five whole, two that met the full
  # disk. Readings come every 2 to 3 s, so the check waits for that screen
  # through the earlier ones (longer on a slow host), and finds it before the
  # eighth; a reference is taken at once, so later.
  sleep 10
  [ "$update" = 1 ] && sleep 5
  screen_tries=60 screen_mask=$timestamp_digits screen fullfloppy
  leave_logging
  if stop_dosbox; then pass "full floppy: the program left by Esc, DOSBox ended by itself"
  else fail "full floppy: DOSBox did not end by itself after the program"; fi

  if ! mcopy -i "$full" ::NAMERENO.CSV "$csv" 2> /dev/null; then
    fail "$what: no NAMERENO.CSV in the image"; mdir -i "$full" ::; return
  fi
  # The whole lines, and what follows the last CR LF.
  local content rest
  content=$(cat "$csv"; printf x)
  content=${content%x}
  rest=${content##*$'\r\n'}
  printf '%s' "${content%"$rest"}" > "$work/full_whole.csv"
  crlf_lines "$what" "$work/full_whole.csv"
  local letters
  letters=$(log_letters "$work/full_whole.csv")
  if [ "$letters" = SHRRRRR ]; then
    pass "$what: the separator, the header and the five readings that fit, whole ($letters)"
  else
    fail "$what: lines $letters (S separator, H header, R reading, X other), expected SHRRRRR"
    cat -A "$csv"
  fi
  # What a failed line leaves: nothing on a DOS that cuts the file back to
  # its length (the program's write of 0 bytes there); DOSBox's FAT driver
  # does not cut at a write of 0 bytes, and keeps the start of the sixth
  # reading that its short write placed in the last cluster.
  local sixth="${rest:0:20}, , , ** Chyba zapojeni - na datove lince neni napeti!"
  if [ -z "$rest" ]; then
    pass "$what: no part of a later line"
  elif [ ${#rest} -ge 20 ] && [ "${sixth:0:${#rest}}" = "$rest" ] && grep -Eq "$readings" <<< "$sixth"; then
    pass "$what: then ${#rest} bytes, the start of the sixth reading ('$rest'), that DOSBox's short write left"
  else
    fail "$what: after the whole lines '$(cat -A <<< "$rest")'"
  fi

  # DOSBox's FAT driver also counts one byte into the file's size at each
  # write that finds no free cluster, so its size may run past its cluster
  # by a few bytes; anything else fsck.fat finds is an error.
  local out findings
  out=$(fsck.fat -n "$full" 2>&1)
  findings=$(sed -e '1{/^fsck\.fat /d}' -e '/^Leaving filesystem unchanged\.$/d' -e '$d' <<< "$out")
  local oversize='^/NAMERENO\.CSV
  File size is (5[1-9][0-9]) bytes, cluster chain length is 512 bytes\.
  Truncating file to 512 bytes\.$'
  if [ -z "$findings" ]; then
    pass "full floppy: fsck.fat -n finds the file system clean"
  elif [[ $findings =~ $oversize ]] && [ "${BASH_REMATCH[1]}" -gt 512 ]; then
    pass "full floppy: fsck.fat -n finds the file system clean but for the size of NAMERENO.CSV, ${BASH_REMATCH[1]} bytes in a cluster of 512"
  else
    fail "full floppy: fsck.fat -n finds errors"
    echo "$out"
  fi
  local used
  used=$(tail -1 <<< "$out" | sed -n 's/^.*, \([0-9]*\/[0-9]*\) clusters$/\1/p')
  if [ -n "$used" ] && [ "${used%/*}" = "${used#*/}" ]; then
    pass "full floppy: every cluster in use ($used)"
  else
    fail "full floppy: clusters in use '$used', expected all"
  fi
  if mcopy -i "$full" ::FILLER.BIN - 2> /dev/null | cmp -s - "$work/filler.bin"; then
    pass "full floppy: FILLER.BIN unchanged"
  else
    fail "full floppy: FILLER.BIN changed"
  fi
}

image=$dos/VLHKOMER.IMG
if [ -f "$image" ]; then
  floppy_run
  full_floppy_run
else
  fail "no floppy image $image"
fi

summary dosbox-acceptance
