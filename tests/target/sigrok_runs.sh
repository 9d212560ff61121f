#!/usr/bin/env bash
# The exchange between the real program and the sensor, checked by tools we
# did not write: the bench records the modem lines of a logging run with
# random values, and sigrok-cli's am230x decoder reads the recording. Answer
# by answer, the values it decodes are those the program showed and those
# the sensor sent, and every request carries a start signal the decoder
# takes (it drops an exchange whose start low or response wait is out of its
# bounds). Then answers recorded from a real AM2302 are replayed to the
# program, which shows their values; and bad recordings are refused.
# Usage: tests/target/sigrok_runs.sh [BUILD_DOS_DIR]
set -uo pipefail
cd "$(dirname "$0")/../.."
dos=$(cd "${1:-build/dos}" && pwd)
source tests/target/checks.sh
source tests/target/runs.sh
# A real AM2302's recorded answer, kept only in the shared folder beside the
# tree: where it is missing (a clone of the repository alone), the checks
# that need it are skipped, each with one line.
real_name=../shared/captures/am2302_1mhz.sr
real=$([ -f "$real_name" ] && realpath "$real_name")
no_real() { skip "no recording $real_name beside the tree: $1 not checked"; }

# decoded FILE CHANNEL: one line per exchange the am230x decoder found,
# "humidity, temperature, checksum" as the program writes values ("72.1, 23.8").
decoded() {
  sigrok-cli -i "$1" -P "am230x:sda=$2" -A am230x=start:humidity:temperature:checksum:end 2> "$work/sigrok.err" |
    awk '
      / Start$/ { if (n) print line; n++; line = "" }
      / Humidity: / { line = $3 }
      / Temperature: / { line = line ", " $3 }
      / Checksum: / { line = line ", " $3 }
      END { if (n) print line }'
}

# The frames of --sent as "humidity, temperature, OK" (the checksum right)
# or "..., not" (wrong).
sent_values() {
  awk '
    function hex(s,   i, v) { v = 0; for (i = 1; i <= length(s); ++i) v = v * 16 + index("0123456789ABCDEF", substr(s, i, 1)) - 1; return v }
    function tenths(v) { return int(v / 10) "." (v % 10) }
    {
      h = hex(substr($0, 1, 4)); t = hex(substr($0, 5, 4)); sum = 0
      for (i = 1; i <= 7; i += 2) sum += hex(substr($0, i, 2))
      print tenths(h) ", " (t >= 32768 ? "-" : "") tenths(t % 32768) ", " (sum % 256 == hex(substr($0, 9, 2)) ? "OK" : "not")
    }' "$1"
}

# A logging run every 2 s with random values, the lines recorded.
mkdir -p "$work/drive"
run logging "$log_menu $every_2s Down Enter wait:11000 snap Esc" --drive "$work/drive" \
  --humidity random --temperature random --seed 7 --record "$work/logging.vcd" --sent "$work/sent.txt"
requests=$(field sensor_requests)
decoded "$work/logging.vcd" COM1.DATA > "$work/decoded.txt"
sent_values "$work/sent.txt" > "$work/sent_values.txt"
sed -n '8,24p' "$snaps/001.txt" | awk -F', ' '/^[0-9]/ { sub(/ +$/, ""); print $3 ", " $4 ", OK" }' > "$work/shown.txt"
check "sensor requests at least 5" "$([ "${requests:-0}" -ge 5 ] && echo yes)" yes
check "exchanges the decoder took (a start signal in its bounds each)" "$(grep -c . "$work/decoded.txt")" "$requests"
check "the decoder's error output" "$(head -c 300 "$work/sigrok.err")" ""
if cmp -s "$work/decoded.txt" "$work/sent_values.txt" && cmp -s "$work/decoded.txt" "$work/shown.txt"; then
  pass "$what: the decoder, the sensor and the screen agree on all $requests readings ($(paste -sd ';' "$work/decoded.txt"))"
else
  fail "$what: decoded / sent / shown differ:"; paste "$work/decoded.txt" "$work/sent_values.txt" "$work/shown.txt" | head -10
fi
check "distinct readings (random values)" "$(sort -u "$work/decoded.txt" | grep -c .)" "$requests"

# A real AM2302's answer, replayed twice, and the replay recorded as a
# session file and decoded.
if [ -z "$real" ]; then
  no_real "a real AM2302's answers replayed to the program (72.1 %, 23.8 C) and their replay decoded"
else
  run replay "Down Down Enter 'x' snap 'x' snap Esc Esc" --sensor "COM1=capture:$real" \
    --record "$work/replay.sr" --sent "$work/replay_sent.txt"
  for snap in 001 002; do
    row "$snap" 10 15 02 'Vlhkost:  72.1 %, teplota:   23.8 stupnu C. '
  done
  check "frames sent" "$(paste -sd ' ' "$work/replay_sent.txt")" "02D100EEC1 02D100EEC1"
  check "early requests" "$(field early_requests)" 0
  check "the replay as the decoder reads it" "$(decoded "$work/replay.sr" COM1.DATA | paste -sd ';')" \
    "72.1, 23.8, OK;72.1, 23.8, OK"
fi

# A run that is told to stop (SIGTERM, as when the system shuts down;
# SIGHUP, as when its terminal window is closed) ends as on F12: exit code
# 128 + the signal, and its report and recording whole (a .vcd the decoder
# reads to its end, a .sr that sigrok-cli opens).
for stop in TERM:vcd HUP:sr; do
  signal=${stop%:*} kind=${stop#*:}
  mkdir -p "$work/stop_$signal"
  bench/pcsim --clock 2026-03-01T12:00:00 --drive "$work/stop_$signal" --report "$work/stop_$signal.json" \
    --record "$work/stop_$signal.$kind" --keys "$log_menu $every_2s Down Enter wait:3600000 Esc" "$program" \
    < /dev/null > /dev/null 2> "$work/stop_$signal.err" &
  pid=$!
  sleep 1
  kill -s "$signal" "$pid"
  wait "$pid"
  code=$?
  what="pcsim stopped by SIG$signal"
  want=$((128 + $(kill -l "$signal")))
  check "exit code" "$code" "$want"
  check "the report's ending" "$(report_field "$work/stop_$signal.json" ending)" signal
  check "its line" "$(cat "$work/stop_$signal.err")" \
    "pcsim: stopped by SIG$signal with 1 key or wait step(s) of the key script not used"
  exchanges=$(decoded "$work/stop_$signal.$kind" COM1.DATA | grep -c OK)
  check "the $kind recording read to its end (exchanges decoded, at least 3)" \
    "$([ "${exchanges:-0}" -ge 3 ] && echo yes)" yes
done

# Recordings the bench cannot use: exit code 2 and one line that names the
# file and the reason.
refused() {
  local what=$1 message=$2; shift 2
  bench/pcsim --keys "" "$@" "$program" > /dev/null 2> "$work/refused.err"
  local code=$?
  if [ "$code" -eq 2 ] && [ "$(grep -c . "$work/refused.err")" -eq 1 ] && grep -qF -- "$message" "$work/refused.err"; then
    pass "$what: exit code 2, \"$(cat "$work/refused.err")\""
  else
    fail "$what: exit code $code, expected 2 and '$message', got: $(head -3 "$work/refused.err")"
  fi
}
printf 'no recording\n' > "$work/notes.sr"
refused "a file libsigrok cannot load" "$work/notes.sr: libsigrok cannot load it" --sensor "COM1=capture:$work/notes.sr"
refused "a missing file" "$work/none.vcd: cannot read it" --sensor "COM1=capture:$work/none.vcd"
if [ -n "$real" ]; then
  refused "a channel that does not exist" "$real: no logic channel 'DATA' (its logic channels: SDA, 1," \
    --sensor "COM1=capture:$real" --capture-channel DATA
  refused "a recording with no complete answer" "$real: no complete sensor answer on channel 3" \
    --sensor "COM1=capture:$real" --capture-channel 3
else
  no_real "the refusals of a channel that does not exist and of a channel with no complete answer"
fi
refused "a recording that cannot be written" "--record $work/no/lines.vcd: cannot write it" --record "$work/no/lines.vcd"
# The recording the sensor plays is never recorded over, under whatever name.
cp "$work/logging.vcd" "$work/mine.vcd"
what="--record onto the played recording"
refused "a recording over the one the sensor plays" "which the run reads" \
  --sensor "COM1=capture:$work/mine.vcd" --capture-channel COM1.DATA --record "$work/./mine.vcd"
check "the played recording afterwards" "$(cmp -s "$work/logging.vcd" "$work/mine.vcd" && echo unchanged)" unchanged
# Another file that is there is replaced, with a word about it.
bench/pcsim --keys "" --record "$work/mine.vcd" "$program" > /dev/null 2> "$work/replaced.err"
check "recording over an existing file: the word" "$(cat "$work/replaced.err")" "pcsim: --record $work/mine.vcd: the file there is replaced"

summary sigrok
