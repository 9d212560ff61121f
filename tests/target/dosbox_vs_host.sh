#!/usr/bin/env bash
# Runs each DOS test program in DOSBox, headless, with its standard output
# redirected to a file on the mounted drive, and compares that output byte for
# byte with the same program's output in the host build. This is how we know
# that the 16-bit build computes what the host build computes.
# Usage: tests/target/dosbox_vs_host.sh BUILD_DOS_DIR BUILD_HOST_DIR NAME...
set -uo pipefail
dos=$(realpath "$1"); host=$(realpath "$2"); shift 2
work=$(mktemp -d)
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c"

dosname() { printf '%s' "$1" | cut -c1-8 | tr a-z A-Z; }

autoexec=""
for name in "$@"; do
  n=$(dosname "$name")
  cp "$dos/tests/$name.com" "$work/c/$n.COM"
  autoexec+="$n.COM > $n.OUT"$'\n'
  # COMMAND.COM tests the exit code only as "at least k": pin it down.
  for k in $(seq 0 254); do
    autoexec+="IF ERRORLEVEL $k IF NOT ERRORLEVEL $((k + 1)) ECHO exit code $k>> $n.OUT"$'\n'
  done
  autoexec+="IF ERRORLEVEL 255 ECHO exit code 255>> $n.OUT"$'\n'
done

cat > "$work/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
memsize=4
[cpu]
core=normal
cycles=fixed 30000
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[serial]
serial1=dummy
[autoexec]
mount c "$work/c"
c:
RUNALL.BAT
CONF
# The autoexec section holds little; the runs go into a batch file, which
# ends DOSBox when it is done.
printf '%s' "${autoexec}exit"$'\n' | sed 's/$/\r/' > "$work/c/RUNALL.BAT"

SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$work" \
  timeout 300 dosbox -conf "$work/dosbox.conf" > "$work/dosbox.log" 2>&1
status=$?
if [ $status -ne 0 ]; then
  echo "FAIL: DOSBox ended with status $status"; tail -5 "$work/dosbox.log"
fi

# Files that the programs leave behind are compared too: the host builds run
# one after the other in a folder of their own, as the DOS builds did on C:.
mkdir -p "$work/h"
passed=0; failed=0
for name in "$@"; do
  n=$(dosname "$name")
  (cd "$work/h" && "$host/${name}_host") > "$work/$n.HOST"
  if [ -f "$work/c/$n.OUT" ] && cmp -s "$work/$n.HOST" "$work/c/$n.OUT"; then
    echo "ok: $name gives the same $(wc -l < "$work/$n.HOST") lines in DOSBox as on the host"
    passed=$((passed + 1))
  else
    echo "FAIL: $name in DOSBox differs from the host:"
    if [ -f "$work/c/$n.OUT" ]; then
      diff <(tr -d '\r' < "$work/$n.HOST") <(tr -d '\r' < "$work/c/$n.OUT") | head -20
    else
      echo "  (no output file: the program did not run to its end)"
    fi
    failed=$((failed + 1))
  fi
done
files_differ=0
for f in $(cd "$work/h" && ls); do
  if ! cmp -s "$work/h/$f" "$work/c/$f"; then
    echo "FAIL: the file $f that the programs wrote differs between DOSBox and the host"
    files_differ=1
  fi
done
for f in $(cd "$work/c" && ls | grep -v -E '\.(COM|OUT|BAT)$'); do
  [ -e "$work/h/$f" ] || { echo "FAIL: only DOSBox wrote the file $f"; files_differ=1; }
done
if [ $files_differ -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
echo "dosbox: $passed passed, $failed failed"
[ $failed -eq 0 ]
