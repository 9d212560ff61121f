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
#
# To make the reference images again on purpose (then look at every one of
# them before committing):  UPDATE_EXPECTED=1 tests/dosbox/acceptance.sh
# Usage: tests/dosbox/acceptance.sh [BUILD_DOS_DIR]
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

# Waits up to 30 s for DOSBox to end by itself (its batch ends with exit).
stop_dosbox() {
  for _ in $(seq 300); do kill -0 "$dosbox_pid" 2> /dev/null || break; sleep 0.1; done
  kill "$dosbox_pid" 2> /dev/null
  wait "$dosbox_pid" 2> /dev/null
  dosbox_pid=""
}

# keys KEY...: each key (an xdotool key name) with time for the program to act.
keys() {
  for k in "$@"; do xdotool key "$k"; sleep 0.4; done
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
# matches (or until twenty did not). With UPDATE_EXPECTED=1 the first capture
# that repeats (with "cursor": that shows the cursor, which a blank screen's
# capture does not) becomes the reference.
screen() {
  local name=$1 want=$expected/$1.png got=$work/$1.png previous=$work/previous.png i
  for i in $(seq 20); do
    capture "$got" || { fail "screen $name: DOSBox wrote no capture"; return; }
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
keys Return Down Return 0 Return 0 Return 2 Return Down Return
sleep 9  # about 7 s of logging at 2 s, with room for a slow host
keys Escape
sleep 1
keys Return  # "Start" is still selected: a second run
sleep 3
keys Escape Escape Escape
screen end cursor
sleep 8  # the second timer measurement, then DOSBox ends
stop_dosbox

log=$work/c/TEST.CSV
what="the log file written in DOSBox"
if [ -f "$log" ]; then
  lines=$(grep -c . "$log")
  crlf=$(grep -c $'\r$' "$log")
  [ "$lines" -eq "$crlf" ] && pass "$what: all $lines lines end with CR LF" \
    || fail "$what: $crlf of $lines lines end with CR LF"
  # Each line as a letter: S the separator, H the header, R a reading with
  # the wiring note, X anything else; each run must be S H and readings.
  readings='^[0-9]{1,2}\.[0-9]{1,2}\.[0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}, , , \*\* Chyba zapojeni - na datove lince neni napeti!$'
  letters=$(tr -d '\r' < "$log" | while IFS= read -r line; do
    if [ "$line" = "----------------------------------------" ]; then printf S
    elif [ "$line" = "Datum, Cas, Vlhkost [%], Teplota [st. C], Poznamky" ]; then printf H
    elif grep -Eq "$readings" <<< "$line"; then printf R
    else printf X; fi
  done)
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

summary dosbox-acceptance
