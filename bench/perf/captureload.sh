#!/usr/bin/env bash
# How long pcsim takes to load a capture (--sensor COM1=capture:FILE), for
# recordings of every kind the loader must bound: an hour of the bench's own
# --record in VCD and in a session file (.sr), a day of VCD (the hour's
# changes repeated 24 times with shifted time stamps), a 3 KB VCD at a 1 ps
# time step holding two answers, and a small VCD whose last time stamp lies
# beyond 64 bits. Each is loaded by a run that ends right after the load
# (--until 0); prints per file its size, the host seconds, the largest
# resident memory and what came of it (loaded, or the bench's one-line
# refusal). Checks nothing.
#
# The hour is recorded with build/dos/tests/sensorread.com, which reads the
# sensor every 2 s (about 2.3 MB of VCD an hour), in FOLDER: reused when
# FOLDER already holds it, otherwise made there (about 20 host seconds for
# both formats side by side). Without FOLDER a temporary folder is used and
# removed at the end.
#   PCSIM=BINARY  times another build of pcsim (default: the project's host
#                 build, whose bench core is optimised even in a Debug build)
#   LIMIT=S       gives up on a load after S seconds (default 300)
# Usage: bench/perf/captureload.sh [FOLDER]
set -euo pipefail
# FOLDER and PCSIM are taken from the caller's folder.
folder=${1:+$(realpath -m -- "$1")}
pcsim_given=${PCSIM:+$(realpath -m -- "$PCSIM")}
cd "$(dirname "$0")/../.."
root=$(pwd)
tools/install-packages perf  # /usr/bin/time measures the resident memory
limit=${LIMIT:-300}
program=$root/build/dos/tests/sensorread.com
[ -f "$program" ] || { echo "captureload.sh: no $program (make -f dos.mk builds it)" >&2; exit 2; }
if [ -n "$pcsim_given" ]; then
  pcsim=$pcsim_given
else
  bench/pcsim --help > /dev/null  # builds pcsim first if it is missing
  pcsim=$root/build/host/bench/pcsim
fi
if [ -n "$folder" ]; then
  mkdir -p "$folder"
  work=$folder
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
else
  work=$(mktemp -d)
  scratch=$work
  trap 'rm -rf "$work"' EXIT
fi

# An hour of the sensor read every 2 s, recorded in the format FORMAT names.
record_hour() {
  local format=$1 drive=$scratch/drive-$1
  [ -s "$work/hour.$format" ] && return
  rm -rf "$drive" && mkdir "$drive"
  (cd "$drive" && "$pcsim" --clock 2026-01-01T12:00:00 --humidity random --temperature random --seed 1 \
    --until 3600 --keys "wait:3600000 Esc" --drive "$drive" --record "$work/hour.$format" "$program" \
    > /dev/null 2> "$drive/err.txt") || true
  [ -s "$work/hour.$format" ] || { echo "captureload.sh: recording the hour failed: $(head -1 "$drive/err.txt")" >&2; exit 1; }
}
record_hour vcd &
record_hour sr &
wait
[ -s "$work/hour.vcd" ] && [ -s "$work/hour.sr" ] || exit 1

# The header of the hour's VCD with another time step, for the small files.
header() { awk -v step="$1" '/^\$timescale/ { print "$timescale " step " $end"; next } { print } /^\$enddefinitions/ { exit }' "$work/hour.vcd"; }
# The changes after the header: all of them, or the first LINES lines.
body() { awk -v n="${1:-0}" 'f { print; if (++k == n) exit } /^\$enddefinitions/ { f = 1 }' "$work/hour.vcd"; }

if [ ! -s "$work/day.vcd" ]; then
  # The hour's last stamp is its end: each copy starts where the one before ends.
  span=$(body | awk '/^#/ { t = substr($1, 2) } END { print t }')
  { header "1 us"; for copy in $(seq 0 23); do
      body | awk -v shift=$((copy * span)) '{ if (sub(/^#/, "", $1)) $1 = sprintf("#%.0f", $1 + shift); print }'
    done; } > "$work/day.vcd"
fi
# The first two answers of the hour, their stamps in picoseconds.
[ -s "$work/ps.vcd" ] || { header "1 ps"; body 190 | awk '{ if (sub(/^#/, "", $1)) $1 = "#" $1 "000000"; print }'; } > "$work/ps.vcd"
[ -s "$work/huge.vcd" ] || { header "1 us"; body 190; echo "#99999999999999999999"; } > "$work/huge.vcd"

# pcsim ends a run that reaches --until with 124, as timeout ends one it stops.
load() {
  local name=$1 file=$work/$1 drive=$scratch/drive-load rc=0 seconds memory result
  rm -rf "$drive" && mkdir "$drive"
  /usr/bin/time -f "%e %M" -o "$scratch/time" timeout "$limit" "$pcsim" --sensor "COM1=capture:$file" --until 0 \
    --keys "" --drive "$drive" "$program" > /dev/null 2> "$scratch/err" || rc=$?
  read -r seconds memory < <(tail -1 "$scratch/time")
  case $rc in
    2) result="refused: $(grep -v '^pcsim: loading ' "$scratch/err" | head -1 | sed "s|$work/||g")" ;;
    124) if awk -v s="$seconds" -v l="$limit" 'BEGIN { exit !(s < l) }'; then result=loaded
         else result="still loading after $limit s: stopped"; fi ;;
    *) result="exit code $rc: $(head -1 "$scratch/err")" ;;
  esac
  printf "| %s | %s | %s | %s MB | %s |\n" "$name" \
    "$(stat -c %s "$file" | awk '{ if ($1 < 1e6) printf "%.1f KB", $1 / 1e3; else printf "%.1f MB", $1 / 1e6 }')" \
    "$seconds" "$(awk -v k="$memory" 'BEGIN { printf "%.0f", k / 1024 }')" "$result"
}

echo "pcsim: $pcsim"
echo "| recording | size | load (host s) | resident at most | result |"
echo "|---|---|---|---|---|"
for name in hour.vcd day.vcd hour.sr ps.vcd huge.vcd; do load "$name"; done
