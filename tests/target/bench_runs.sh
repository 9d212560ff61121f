#!/usr/bin/env bash
# Runs the DOS test programs in the bench (bench/pcsim) and compares each
# with the same program built for the host: standard output byte for byte,
# the exit code, and the files it leaves in its folder. Then checks the
# bench's own promises: a scripted snapshot of VLHKOMER.COM, exit code 125
# for a file that is not a .COM and for an unsupported service, and the
# fields of the report.
# Usage: tests/target/bench_runs.sh [BUILD_DOS_DIR] [BUILD_HOST_DIR]
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
dos=$(cd "${1:-build/dos}" && pwd)
host=$(cd "${2:-build/host}" && pwd)
pcsim=$root/bench/pcsim
source tests/target/checks.sh

# expect WHAT GOT EXPECTED
expect() { if [ "$2" = "$3" ]; then pass "$1: $2"; else fail "$1: '$2', expected '$3'"; fi; }

# Runs pcsim with a fixed clock and a time limit, so that no run can hang.
bench() { "$pcsim" --clock 2026-01-02T10:00:00 --until 600 "$@"; }

programs=$(ls tests/target/*.cpp | xargs -n1 basename | sed 's/\.cpp$//' | grep -v '^host_main$')
for name in $programs; do
  com=$dos/tests/$name.com
  reference=$host/${name}_host
  if [ ! -f "$com" ] || [ ! -x "$reference" ]; then
    fail "$name: $com or $reference is missing (build both targets first)"
    continue
  fi
  mkdir -p "$work/$name/host" "$work/$name/bench"
  (cd "$work/$name/host" && "$reference" > ../host.out 2> ../host.err)
  host_code=$?
  (cd "$work/$name/bench" && bench --keys "" --drive . --stdout ../bench.out "$com" 2> ../bench.err)
  code=$?
  # The host build appends the exit code line that DOS's batch file writes.
  printf 'exit code %d\r\n' "$code" >> "$work/$name/bench.out"
  if [ "$code" -ne "$host_code" ]; then
    fail "$name: exit code $code in the bench, $host_code on the host"
    sed 's/^/  /' "$work/$name/bench.err" | head -5
  elif ! cmp -s "$work/$name/host.out" "$work/$name/bench.out"; then
    fail "$name: its output in the bench differs from the host's:"
    diff <(tr -d '\r' < "$work/$name/host.out") <(tr -d '\r' < "$work/$name/bench.out") | head -10
  elif ! diff -r "$work/$name/host" "$work/$name/bench" > "$work/$name/files.diff"; then
    fail "$name: the files it leaves differ:"
    head -10 "$work/$name/files.diff"
  else
    pass "$name gives the same $(wc -l < "$work/$name/host.out") lines and exit code $code in the bench as on the host"
  fi
done

# The scripted snapshot of the program itself.
mkdir -p "$work/snap"
(cd "$work/snap" && bench --keys "wait:1000 snap" --snapshots out --report report.json "$dos/VLHKOMER.COM" 2> err)
if [ -f "$work/snap/out/001.txt" ] && [ "$(wc -l < "$work/snap/out/001.txt")" -eq 25 ] \
   && [ -f "$work/snap/out/final.attr" ]; then
  pass "VLHKOMER.COM with --keys \"wait:1000 snap\" writes out/001.txt (25 lines) and out/final.*"
else
  fail "VLHKOMER.COM with --keys \"wait:1000 snap\" wrote no out/001.txt"
  head -5 "$work/snap/err"
fi

# Breaks, which only the bench can deliver: function 07h gives Ctrl-C as the
# character 3; at function 0Bh DOS acts on Ctrl-C or Ctrl-Break, and the
# runtime's INT 23h handler ends the program through its exit procedures with
# code 255. A plain key ends the poll instead.
expect_keys() {
  local keys=$1 code=$2 expected=$3
  bench --keys "$keys" --stdout "$work/keys.out" "$dos/tests/breakkeys.com" 2> "$work/keys.err"
  local got=$?
  if [ "$got" -eq "$code" ] && [ "$(tr -d '\r' < "$work/keys.out")" = "$expected" ]; then
    pass "breakkeys with keys $keys: exit code $code and the exit procedure ran"
  else
    fail "breakkeys with keys $keys: exit code $got (expected $code), output:"
    cat "$work/keys.out" "$work/keys.err" | head -8
  fi
}
expect_keys "Ctrl-C Ctrl-C" 255 $'read: 3\npolling\nexit procedure ran'
expect_keys "'x' Ctrl-Break" 255 $'read: 120\npolling\nexit procedure ran'
expect_keys "'x' 'y'" 0 $'read: 120\npolling\na key came instead of a break: 121\nexit procedure ran'

# Refusals: exit code 125 and a message that says why.
expect_125() {
  local what=$1 file=$2 message=$3
  bench --keys "" "$file" > /dev/null 2> "$work/err"
  local code=$?
  if [ "$code" -eq 125 ] && grep -q "$message" "$work/err"; then
    pass "$what: exit code 125, \"$(head -1 "$work/err")\""
  else
    fail "$what: exit code $code, message: $(head -1 "$work/err")"
  fi
}
printf 'MZ\x90\x00\x03\x00\x00\x00' > "$work/program.exe.com"
expect_125 "an MZ file" "$work/program.exe.com" "MZ header"
head -c 65281 /dev/zero > "$work/big.com"
expect_125 "a file too big for a .COM" "$work/big.com" "65281 bytes"
printf '\xB4\x30\xCD\x21\xB8\x00\x4C\xCD\x21' > "$work/version.com"  # INT 21h function 30h
expect_125 "an unsupported DOS service" "$work/version.com" "unsupported service: INT 21h function 30h, called from 0800:0102"

# Bad input to the bench: exit code 2 and one line that says what it takes,
# never a silent default, a stall, or a folder made somewhere.
refused() {
  local message=$1; shift
  "$pcsim" "$@" "$dos/tests/tickcount.com" < /dev/null > /dev/null 2> "$work/refused.err"
  local code=$?
  if [ "$code" -eq 2 ] && [ "$(grep -c . "$work/refused.err")" -eq 1 ] && grep -qF -- "$message" "$work/refused.err"; then
    pass "$* refused: $(cat "$work/refused.err")"
  else
    fail "$*: exit code $code (expected 2 and '$message'): $(head -2 "$work/refused.err")"
  fi
}
refused "--until: wants 0 to" --keys "" --until -1
refused "--until: wants 0 to" --keys "" --until nan
refused "--until: wants 0 to" --keys "" --until 1e12
refused "The following argument was not expected: --bogus" --keys "" --bogus
refused "--disk-free: wants a whole number of bytes from 0 on" --keys "" --disk-free -5
refused "--disk-free: wants a whole number of bytes from 0 on" --keys "" --disk-free 1e20
refused "--disk-free: wants a whole number of bytes from 0 on" --keys "" --disk-free 1.5
refused "--mips: wants 0.01 to 1000" --keys "" --mips 100000
refused "--mips: wants 0.01 to 1000" --keys "" --mips 1e-9
refused "--io-ns: wants 50 to 10000 whole nanoseconds" --keys "" --io-ns 49
refused "--io-ns: wants 50 to 10000 whole nanoseconds" --keys "" --io-ns 10001
refused "--io-ns: wants 50 to 10000 whole nanoseconds" --keys "" --io-ns 800.5
refused "--bios-tick: wants 0 to 100000 whole instructions" --keys "" --bios-tick 100001
refused "--bios-tick: wants 0 to 100000 whole instructions" --keys "" --bios-tick -1
refused "--humidity: wants 0.0 to 100.0" --keys "" --humidity -5
refused "waits past what the emulated clock holds" --keys "wait:99999999999999"
refused "is not a folder" --keys "" --drive "$dos/tests/tickcount.com"
refused "cannot write it" --keys "" --report "$work/no/such/report.json"
refused "cannot make that folder" --keys "" --snapshots "$work/no/such/snaps"
refused "cannot write it" --keys "" --record "$work/no/such/lines.vcd"
refused "no terminal on standard input" --ports 3F8,0,0,0
if [ ! -e "$work/no" ]; then pass "no folder was made for a refused path"; else fail "a refused path made $work/no"; fi
refused "--sent $work/no/sent.txt: cannot write it" --keys "" --sent "$work/no/sent.txt"
# Options that would do nothing here are a bad use too.
refused "--capture-channel SDA: there is no --sensor COMn=capture:FILE" --keys "" --capture-channel SDA
refused "--sensor COM3=dht22: the BIOS table has no COM3" --keys "" --sensor COM3=dht22
refused "--keys: 'snap' writes into --snapshots DIR" --keys "snap"
refused "--swap-disk: two disks put in at 10 s" --keys "" --swap-disk "10:$work" --swap-disk "10:$work"
refused "--jitter: wants 0 to 1000 whole microseconds" --keys "" --jitter 1.5
refused "--sensor-timing: wants nominal or slow" --keys "" --sensor-timing fast
refused "--key-irq: wants on or off" --keys "" --key-irq yes
refused "--key-every: wants PERIOD_MS[:JITTER_MS] with PERIOD_MS from 200" --keys "" --key-every 100
refused "--key-every: wants PERIOD_MS[:JITTER_MS]" --keys "" --key-every 300:150
refused "--pc: wants one of 386sx-16, 386dx-33, 486dx2-66, p100, p200, p3-800, p3-800-usb" --keys "" --pc 386
refused "--seed: wants a whole number from 0 on" --keys "" --seed -1
refused "--humidity: '0x20' is neither a number nor 'random'" --keys "" --humidity 0x20
refused "--stdout $work/no/out.txt: cannot write it" --keys "" --stdout "$work/no/out.txt"
refused "--stall: wants PERIOD_MS:US[:JITTER_MS]" --keys "" --stall 0:5
refused "--stall: wants PERIOD_MS:US[:JITTER_MS]" --keys "" --stall 10:10000
refused "--stall: wants PERIOD_MS:US[:JITTER_MS]" --keys "" --stall 10:5:10
refused "--stall: wants PERIOD_MS:US[:JITTER_MS]" --keys "" --stall 10
refused "--mips: given 2 times; give it once" --keys "" --mips 1 --mips 2
# CLI11's other refusals in the same words: an option without its value,
# no program at all.
for args in "--until" ""; do
  "$pcsim" --keys "" ${args:+"$dos/tests/tickcount.com" $args} < /dev/null > /dev/null 2> "$work/refused.err"
  code=$?
  expect "pcsim --keys '' ${args:+PROGRAM $args}: exit code and line" "$code $(cat "$work/refused.err")" \
    "2 pcsim: $([ -n "$args" ] && echo "--until: no value after it; give it one" || echo "no program given: name the .COM file to run last") (pcsim --help lists the options)"
done
"$pcsim" --keys "" --stdout /dev/null --report /dev/null "$dos/tests/tickcount.com" < /dev/null > /dev/null 2> "$work/null.err"
check_null=$?
if [ "$check_null" -eq 0 ] && [ ! -s "$work/null.err" ]; then
  pass "--stdout and --report to /dev/null, a device that takes writes"
else
  fail "--stdout and --report to /dev/null: exit code $check_null, $(head -2 "$work/null.err")"
fi
# No output onto an input or another output: refused before the run, the
# files' bytes as they were.
cp "$dos/tests/tickcount.com" "$work/mine.com"
printf 'a log line\r\n' > "$work/NAMERENO.CSV"
"$pcsim" --keys "" --report "$work/./mine.com" "$work/mine.com" < /dev/null > /dev/null 2> "$work/refused.err"
code=$?
if [ "$code" -eq 2 ] && grep -qF "that is the program $work/mine.com, which the run reads" "$work/refused.err" \
   && cmp -s "$dos/tests/tickcount.com" "$work/mine.com"; then
  pass "--report onto the program refused, the program unchanged: $(cat "$work/refused.err")"
else
  fail "--report onto the program: exit code $code, $(head -2 "$work/refused.err")"
fi
refused "--sent $work/same.txt and --stdout $work/same.txt are one file" --keys "" --stdout "$work/same.txt" --sent "$work/same.txt"
(cd "$work" && "$pcsim" --keys "" --record NAMERENO.CSV "$dos/tests/tickcount.com" < /dev/null > /dev/null 2> refused.err)
expect "--record NAMERENO.CSV: the refusal alone, the file kept" \
  "$(cat "$work/refused.err" "$work/NAMERENO.CSV" | tr -d '\r' | tr '\n' '|')" \
  "pcsim: --record NAMERENO.CSV: the name must end in .vcd or .sr|a log line|"
# An output the run cannot write whole (a full disk) makes the exit code 2
# with one line, and the report, where it can be written, says which.
"$pcsim" --keys "" --stdout /dev/full --report "$work/full.json" "$dos/tests/tickcount.com" < /dev/null > /dev/null 2> "$work/full.err"
code=$?
expect "--stdout onto a full disk: exit code, line, report" \
  "$code $(cat "$work/full.err") $(report_field "$work/full.json" unwritten_outputs)" \
  '2 pcsim: --stdout /dev/full: could not write it whole ["--stdout /dev/full: could not write it whole"]'
ln -sf /dev/full "$work/full.vcd"
"$pcsim" --keys "" --record "$work/full.vcd" --sensor COM1=dht22 "$dos/tests/tickcount.com" < /dev/null > /dev/null 2> "$work/full.err"
code=$?
expect "--record onto a full disk: exit code and line" "$code $(cat "$work/full.err")" \
  "2 pcsim: --record $work/full.vcd: the recording could not be written completely"
"$pcsim" --keys "" --report /dev/full "$dos/tests/tickcount.com" < /dev/null > /dev/null 2> "$work/full.err"
code=$?
expect "--report onto a full disk: exit code and line" "$code $(cat "$work/full.err")" \
  "2 pcsim: --report /dev/full: could not write it whole"

# A program that is no file, or none at all: one line, exit code 2, and the
# report of an earlier run left as it was (no output is touched before a run
# can start).
printf 'an earlier report\n' > "$work/old.json"
for program in "$dos" "$work/none.com"; do
  "$pcsim" --keys Esc --report "$work/old.json" "$program" < /dev/null > /dev/null 2> "$work/refused.err"
  code=$?
  if [ "$code" -eq 2 ] && [ "$(grep -c . "$work/refused.err")" -eq 1 ] && grep -qE "not a file|no such file" "$work/refused.err" \
     && [ "$(cat "$work/old.json")" = "an earlier report" ]; then
    pass "the program $program refused: $(cat "$work/refused.err"), the old report kept"
  else
    fail "the program $program: exit code $code, $(head -2 "$work/refused.err"); report: $(head -c 80 "$work/old.json")"
  fi
done

# A run that the time limit ends says nothing of the key steps it did not reach.
"$pcsim" --keys "wait:5000 'x'" --until 1 "$dos/tests/tickcount.com" > /dev/null 2> "$work/until.err"
if [ ! -s "$work/until.err" ]; then pass "the time limit ends a run quietly"; else fail "at the time limit: $(head -1 "$work/until.err")"; fi

# The report holds the fields the target tests read.
(cd "$work" && bench --keys "" --report report.json "$dos/tests/tickcount.com" > /dev/null 2>&1)
missing=""
for field in exit_code emulated_seconds instructions pit_divisor_at_exit int8_restored mcr_at_exit \
             ticks sensor_requests early_requests tick_instructions_median tick_instructions_max; do
  [ -n "$(report_field "$work/report.json" "$field" 2> /dev/null)" ] || missing="$missing $field"
done
if [ -z "$missing" ] && [ "$(report_field "$work/report.json" int8_restored)" = true ] \
   && [ "$(report_field "$work/report.json" pit_divisor_at_exit)" = 65536 ]; then
  pass "the report of tickcount holds every field, with the timer given back"
else
  fail "the report lacks:${missing:- (the timer was not given back)}"
fi

# The settings of the run's time, at the end of the report.
(cd "$work" && bench --keys "" --io-ns 450 --bios-tick 400 --report times.json "$dos/tests/tickcount.com" > /dev/null 2>&1)
times="$(report_field "$work/report.json" io_ns) $(report_field "$work/times.json" io_ns)"
times="$times $(report_field "$work/report.json" bios_tick) $(report_field "$work/times.json" bios_tick)"
if [ "$times" = "1000 450 0 400" ]; then
  pass "the report's io_ns and bios_tick: 1000 and 0 by default, 450 and 400 as told"
else
  fail "the report's io_ns and bios_tick by default and as told: $times (expected 1000 450 0 400)"
fi

# A named PC sets the run's settings; an option given wins over it.
(cd "$work" && bench --keys "" --pc 386dx-33 --report pc.json "$dos/tests/tickcount.com" > /dev/null 2>&1)
(cd "$work" && bench --keys "" --io-ns 450 --pc 386dx-33 --report pcio.json "$dos/tests/tickcount.com" > /dev/null 2>&1)
pcs="$(report_field "$work/pc.json" pc) $(report_field "$work/pc.json" io_ns) $(report_field "$work/pc.json" bios_tick)"
pcs="$pcs $(report_field "$work/pcio.json" io_ns) $(report_field "$work/report.json" pc)"
if [ "$pcs" = "386dx-33 800 150 450 " ]; then
  pass "--pc 386dx-33: the report's pc, io_ns and bios_tick 386dx-33, 800, 150; --io-ns 450 wins; pc \"\" without it"
else
  fail "--pc 386dx-33: pc, io_ns, bios_tick, with --io-ns 450, without --pc: $pcs (expected 386dx-33 800 150 450 and nothing)"
fi

# Stalls of the CPU: 300 us every 100 ms and 15 us every 250 ms in 2 s are
# 20 + 8 of them, the clock and the timer's ticks as without them.
two_seconds() { "$pcsim" --clock 2026-01-02T10:00:00 --until 2 --keys "" "$@" "$dos/tests/tickcount.com"; }
two_seconds --report "$work/plain.json" > /dev/null 2>&1
two_seconds --stall 100:300 --stall 250:15:40 --report "$work/stalled.json" > /dev/null 2>&1
stalls=$(report_field "$work/stalled.json" stalls)
stalled=$(report_field "$work/stalled.json" stalled_seconds)
if [ "$stalls" = 28 ] && [ "$stalled" = 0.00612 ] && [ "$(report_field "$work/plain.json" stalls)" = 0 ] \
   && [ "$(report_field "$work/stalled.json" ticks)" = "$(report_field "$work/plain.json" ticks)" ]; then
  pass "--stall 100:300 --stall 250:15:40 for 2 s: $stalls stalls, $stalled s, the same ticks"
else
  fail "--stall 100:300 --stall 250:15:40 for 2 s: $stalls stalls, $stalled s (expected 28, 0.00612), ticks" \
    "$(report_field "$work/stalled.json" ticks) vs $(report_field "$work/plain.json" ticks)"
fi

# The interactive screen in a terminal of each size (tmux): at 80x26 the
# PC's 25 rows and the status line; at 80x25 the PC's rows alone; smaller, what
# fits and a warning on the last row that names the rest, F12 first. The
# menu's cursor is on its top row, so a small terminal shows the top rows.
terminal_row() {  # COLUMNS ROWS: the terminal's last row, with pcsim showing the menu
  tmux -L pcsim-test kill-server 2> /dev/null
  tmux -L pcsim-test new-session -d -x "$1" -y "$2" \
    "$pcsim --clock 2026-03-01T12:00:00 --until 30 $dos/VLHKOMER.COM"
  # Until the program's title is drawn (at most 10 s).
  for _ in $(seq 50); do
    tmux -L pcsim-test capture-pane -p -t 0 | grep -q "Program na cteni" && break
    sleep 0.2
  done
  sleep 0.2
  tmux -L pcsim-test capture-pane -p -t 0 | sed -n "${2}p" | sed 's/ *$//'
  tmux -L pcsim-test send-keys -t 0 F12
  sleep 0.3
  tmux -L pcsim-test kill-server 2> /dev/null
}
check_row() {
  if [ "$3" = "$4" ]; then pass "a terminal of $1x$2: its last row '$3'"; else fail "a terminal of $1x$2: its last row '$3', expected '$4'"; fi
}
check_row 80 26 "$(terminal_row 80 26 | cut -c1-11)" "COM1:DHT22 "
check_row 80 25 "$(terminal_row 80 25)" "                             VLHKOMER"
check_row 80 24 "$(terminal_row 80 24)" "F12 quits. Not shown: PC rows 24-25. Needs 80x26."
check_row 40 10 "$(terminal_row 40 10)" "F12 quits. Not shown: PC rows 10-25, col"

# ./run from another folder: the bench runs there, so a relative --report
# and the log on the PC's drive (that folder by default) land there, and
# nothing in the repository; it names the log file at the end, builds
# nothing (both are built) and gives the sensor a living room's day (20-24
# degrees C, 43-55 %) unless a sensor option is given, in either form.
mkdir -p "$work/caller"
in_repo_before=$(ls "$root"/NAMERENO.CSV "$root"/caller_report.json 2> /dev/null | wc -l)
log_keys="Down Down Down Down Enter Down Enter '0' Enter '0' Enter '2' Enter Down Enter wait:2500 Esc Esc Esc"
(cd "$work/caller" && "$root/run" --clock 2026-03-01T12:00:00 --until 60 --report caller_report.json \
  --keys "$log_keys" > /dev/null 2> run.err)
code=$?
if [ "$code" -eq 0 ] && [ -f "$work/caller/caller_report.json" ] && [ -f "$work/caller/NAMERENO.CSV" ] \
   && [ "$(ls "$root"/NAMERENO.CSV "$root"/caller_report.json 2> /dev/null | wc -l)" -eq "$in_repo_before" ] \
   && [ "$(cat "$work/caller/run.err")" = "run: the log is in $work/caller/NAMERENO.CSV" ]; then
  pass "./run from another folder: the report and the log there, none in the repository, and it names the log"
else
  fail "./run from another folder: exit code $code, in that folder: $(ls "$work/caller" | paste -sd ' '); $(head -3 "$work/caller/run.err")"
fi
# The values of the log's lines: HUMIDITY,TEMPERATURE.
logged() { sed -n 's/^[0-9.]*, [0-9:]*, \([-0-9.]*\), \([-0-9.]*\).*/\1,\2/p' "$1" | tr -d '\r' | sort -u | paste -sd ' '; }
room=$(logged "$work/caller/NAMERENO.CSV")
if [ -n "$room" ] && awk -v values="$room" 'BEGIN { n = split(values, v, " ");
     for (i = 1; i <= n; ++i) { split(v[i], x, ","); if (x[1] < 43 || x[1] > 55 || x[2] < 20 || x[2] > 24) exit 1 } }'; then
  pass "./run's sensor by default: a living room's values ($room)"
else
  fail "./run's sensor by default: $room (expected 43-55 % and 20-24 degrees C)"
fi
for own in "--humidity=50" "--frame 01F400EBE0"; do
  rm -f "$work/caller/NAMERENO.CSV"
  # shellcheck disable=SC2086  # the option and its value, as typed
  (cd "$work/caller" && "$root/run" --clock 2026-03-01T12:00:00 --until 60 --keys "$log_keys" $own > /dev/null 2>&1)
  values=$(logged "$work/caller/NAMERENO.CSV")
  case $own in --humidity*) expected="50.0,23.4" ;; *) expected="50.0,23.5" ;; esac
  if [ "$values" = "$expected" ]; then pass "./run $own: the log holds $values"; else fail "./run $own: the log holds '$values', expected $expected"; fi
done

# ./run's own use: its usage before the bench's options, with no program
# among them; a misspelt option named alone (not with its value or the
# program), exit code 2.
"$root/run" --help > "$work/run_help.txt" 2> "$work/run_help.err"
code=$?
if [ "$code" -eq 0 ] && [ "$(head -1 "$work/run_help.txt")" = "Usage: ./run [OPTION...]" ] \
   && grep -q "F12 leaves" "$work/run_help.txt" && grep -q -- "--humidity day:43-55" "$work/run_help.txt" \
   && grep -q -- "--mips FLOAT" "$work/run_help.txt" && ! grep -qi "program TEXT" "$work/run_help.txt"; then
  pass "./run --help: its own usage, then the bench's options without a program"
else
  fail "./run --help: exit code $code, $(head -3 "$work/run_help.txt") $(head -2 "$work/run_help.err")"
fi
while IFS='|' read -r option misspelt; do
  # shellcheck disable=SC2086  # the options and their values, as typed
  "$root/run" $misspelt < /dev/null > /dev/null 2> "$work/misspelt.err"
  code=$?
  message=$(cat "$work/misspelt.err")
  if [ "$code" -eq 2 ] && [ "$(grep -c . "$work/misspelt.err")" -eq 1 ] \
     && [ "$message" = "run: The following argument was not expected: $option (./run --help lists the options)" ]; then
    pass "./run $misspelt: '$message', exit code 2"
  else
    fail "./run $misspelt: exit code $code, '$message' (expected only $option named)"
  fi
done << 'EOF'
--humidty|--humidty 50
--humidty=50|--humidty=50
--tempreature|--drive . --tempreature 20
EOF

# ./run in a terminal of each size, a logging run typed in through tmux:
# the status line at 80x26 names the drive's folder (its end when it is
# long) and the room's day course; at 80x24 the title names the folder; at
# 80x24 and 80x10 the terminal shows the rows that hold the PC's cursor, so
# the newest logging line is in view with the empty row being written below
# it; and at the end ./run names the log file. The sessions run side by side
# (after the runs above, so that they find nothing to build).
run_sizes="80x26 80x24 80x10"
tmux -L run-test kill-server 2> /dev/null
for size in $run_sizes; do
  mkdir -p "$work/tty$size"
  tmux -L run-test new-session -d -s "s$size" -x "${size%x*}" -y "${size#*x}" -c "$work/tty$size" \
    "'$root/run' --clock 2026-03-01T12:00:00 --until 120 2> run.err; echo \$? > code"
done
pane() { tmux -L run-test capture-pane -p -t "s$1" 2> /dev/null | sed 's/ *$//'; }
# Keys typed at a screen only once it is drawn: each menu throws away the
# keys typed before it (at most 10 s a screen).
type_at() {  # SIZE TEXT KEY...: the keys once the terminal shows TEXT
  local size=$1 text=$2; shift 2
  for _ in $(seq 100); do pane "$size" | grep -qF "$text" && break; sleep 0.1; done
  tmux -L run-test send-keys -t "s$size" "$@" 2> /dev/null
}
for step in "Konec programu|Down Down Down Down Enter" "Zpet|Down Enter" "Hodiny <|0 Enter 0 Enter 2 Enter" \
            "Interval mereni: 00:00:02|Down Enter"; do
  # shellcheck disable=SC2086  # the keys, one word each
  for size in $run_sizes; do type_at "$size" "${step%%|*}" ${step#*|}; done
done
# Until every log file holds its twentieth line (at most 60 s): by the
# eighteenth the PC's screen has scrolled, its newest line on PC row 24,
# which a view of the top 23 rows would not show. A moment more for the
# screen to show it.
for size in $run_sizes; do
  for _ in $(seq 300); do
    [ "$(grep -c '^1\.3\.2026' "$work/tty$size/NAMERENO.CSV" 2> /dev/null)" -ge 20 ] && break
    sleep 0.2
  done
done
sleep 0.2
# One bench a drive: a second ./run in a folder where one runs is refused
# with one line naming the holder.
(cd "$work/tty80x26" && "$root/run" --keys "" < /dev/null > /dev/null 2> second.err)
expect "a second ./run in the folder of a running one: exit code and line" \
  "$? $(sed 's/(pid [0-9]*)/(pid N)/' "$work/tty80x26/second.err")" \
  "2 run: the drive $work/tty80x26 is in use by another bench (pid N); one bench a drive"
for size in $run_sizes; do
  pane "$size" > "$work/tty$size/pane.txt"
  tmux -L run-test display-message -p -t "s$size" '#{pane_title}' > "$work/tty$size/title.txt" 2> /dev/null
  tmux -L run-test send-keys -t "s$size" F12 2> /dev/null
done
for size in $run_sizes; do
  for _ in $(seq 50); do [ -s "$work/tty$size/code" ] && break; sleep 0.1; done
done
tmux -L run-test kill-server 2> /dev/null
"$pcsim" --keys "" --until 0 --drive "$work/tty80x26" "$dos/tests/tickcount.com" < /dev/null > /dev/null 2>&1
expect "the folder once that ./run has ended: exit code" "$?" 124
# The newest logging line: the last one on the terminal, with a blank row
# below it that is not the terminal's last row.
newest_in_view() {  # SIZE
  awk -v rows="${1#*x}" '/^1\.3\.2026, 12:/ { last = NR } { line[NR] = $0 }
    END { exit !(last > 0 && last + 1 < rows && line[last + 1] == "") }' "$work/tty$1/pane.txt"
}
status26=$(sed -n 26p "$work/tty80x26/pane.txt")
shown=${status26#*drive: }
shown=${shown%%  F1*}
if [[ "$status26" == "COM1:DHT22 day 43-55% day 20-24C  drive: "* ]] \
   && { [ "$shown" = "$work/tty80x26" ] || [[ "$shown" == ...* && "$work/tty80x26" == *"${shown#...}" ]]; }; then
  pass "./run at 80x26: the status line '$status26'"
else
  fail "./run at 80x26: the status line '$status26', expected the room's day and the drive $work/tty80x26"
fi
if grep -qF "drive: $work/tty80x24" "$work/tty80x24/title.txt"; then
  pass "./run at 80x24: the window's title '$(cat "$work/tty80x24/title.txt")'"
else
  fail "./run at 80x24: the window's title '$(cat "$work/tty80x24/title.txt")' does not name $work/tty80x24"
fi
for size in 80x24 80x10; do
  if newest_in_view "$size"; then
    pass "./run at $size: the newest logging line in view, the last row '$(tail -1 "$work/tty$size/pane.txt")'"
  else
    fail "./run at $size: the newest logging line is not in view:"
    sed 's/^/  |/' "$work/tty$size/pane.txt"
  fi
done
warning10=$(tail -1 "$work/tty80x10/pane.txt")
# Rows above the view are not shown (a view of the top rows would name
# 10-25), and below it only while the cursor is above the bottom.
if [[ "$warning10" =~ ^F12\ quits\.\ Not\ shown:\ PC\ rows\ 1-[0-9]+(,\ [0-9]+-25)?\.\ Needs\ 80x26\.$ ]]; then
  pass "./run at 80x10, the rows around the cursor: '$warning10'"
else
  fail "./run at 80x10: the last row '$warning10', expected the rows above and below those shown"
fi
if [ "$(cat "$work/tty80x26/code")" = 124 ] \
   && grep -qxF "run: the log is in $work/tty80x26/NAMERENO.CSV" "$work/tty80x26/run.err"; then
  pass "./run ended by F12: exit code 124, '$(cat "$work/tty80x26/run.err")'"
else
  fail "./run ended by F12: exit code $(cat "$work/tty80x26/code"), stderr: $(head -3 "$work/tty80x26/run.err")"
fi

# The build's line and its errors, in a tree of ./run's own with a DOS build
# that fails: the line first, then the build's message, and exit code 1.
mkdir -p "$work/tree/tools"
cp "$root/run" "$work/tree/run"
cp "$root/tools/forget-moved-build" "$work/tree/tools/"
printf '#!/bin/sh\nexit 0\n' > "$work/tree/tools/install-packages"
chmod +x "$work/tree/tools/install-packages"
printf 'build/dos/VLHKOMER.COM:\n\t@echo "dos.mk: a broken build" >&2; exit 1\n' > "$work/tree/dos.mk"
"$work/tree/run" < /dev/null > /dev/null 2> "$work/tree.err"
code=$?
if [ "$code" -eq 1 ] && [ "$(head -1 "$work/tree.err")" = "run: building VLHKOMER and the bench, the first time about half a minute" ] \
   && grep -qF "dos.mk: a broken build" "$work/tree.err"; then
  pass "./run with work for the build and a build that fails: the line first, the build's errors, exit code 1"
else
  fail "./run with a build that fails: exit code $code, $(head -4 "$work/tree.err" | paste -sd '|')"
fi

# A tree copied or moved: its host build folder, whose CMake cache names the
# old place, is made again (CMake would refuse it); one made here stays.
for made_in in elsewhere here; do
  rm -rf "$work/moved"
  mkdir -p "$work/moved/tools" "$work/moved/build/host"
  cp "$root/tools/forget-moved-build" "$work/moved/tools/"
  if [ "$made_in" = here ]; then home=$work/moved; else home=/somewhere/else; fi
  echo "CMAKE_HOME_DIRECTORY:INTERNAL=$home" > "$work/moved/build/host/CMakeCache.txt"
  "$work/moved/tools/forget-moved-build" 2> /dev/null
  if [ -d "$work/moved/build/host" ]; then kept=yes; else kept=no; fi
  case $made_in in here) want=yes ;; *) want=no ;; esac
  if [ "$kept" = "$want" ]; then pass "a host build made $made_in: kept $kept"; else fail "a host build made $made_in: kept $kept, expected $want"; fi
done

summary bench
