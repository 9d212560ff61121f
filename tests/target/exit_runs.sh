#!/usr/bin/env bash
# Every way out of the real program (build/dos/VLHKOMER.COM) in the bench
# leaves a usable DOS: Ctrl-C and Ctrl-Break wherever DOS acts on them (a
# prompt of both log dialogs, the automatic screen, a logging pause, and the
# first check after a break typed in a menu) end the program with code 255,
# the sensor's supply off on every port, a blank screen in attribute 7, the
# cursor shown at the top left and the timer given back; in a menu Ctrl-C is
# only the character 3. Also: the cursor is shown while a prompt is typed and
# hidden after it, and the automatic screen shows "Merim..." only before its
# first reading.
# Usage: tests/target/exit_runs.sh [BUILD_DOS_DIR]
set -uo pipefail
cd "$(dirname "$0")/../.."
dos=$(cd "${1:-build/dos}" && pwd)
source tests/target/checks.sh
source tests/target/runs.sh

two_ports=(--ports 3F8,2F8,0,0 --sensor COM2=dht22)

cursor() { cat "$snaps/$1.cursor" 2> /dev/null; }

# What the program leaves behind when it ended with CODE.
left_usable() {
  ended "$1"
  check "MCR of the four ports at exit" "$(ports)" "0, 0, 0, 0"
  screen final blank
  check "the cursor at the end" "$(cursor final)" "1 1 shown"
  check "the report's cursor" "$(field cursor_row) $(field cursor_col) $(field cursor_shown)" "1 1 true"
}

for key in Ctrl-C Ctrl-Break; do
  run "name_prompt_$key" "$log_menu Enter 'ab' $key" "${two_ports[@]}"
  left_usable 255
  run "interval_prompt_$key" "$log_menu Down Enter '1' $key" "${two_ports[@]}"
  left_usable 255
  run "automatic_$key" "$automatic wait:3000 $key" "${two_ports[@]}"
  left_usable 255
  mkdir -p "$work/pause_$key.drive"
  run "log_pause_$key" "$log_menu Down Enter '0' Enter '0' Enter '5' Enter Down Enter wait:2500 $key" \
    --drive "$work/pause_$key.drive" "${two_ports[@]}"
  left_usable 255
done

# A break typed in the main menu (a read that does not check) is not lost:
# it ends the program at the automatic screen's first look at the keyboard.
run menu_break "Ctrl-Break Down Up $automatic wait:3000"
left_usable 255
check "sensor requests before the end" "$(field sensor_requests)" 1
# Ctrl-C in a menu is the character 3, which the menu passes over.
run menu_ctrl_c "Ctrl-C Esc"
left_usable 0

# The cursor while a prompt is typed, and after it.
mkdir -p "$work/prompts.drive"
run prompts "$log_menu Enter 'abc' snap Enter snap Down Enter '0' snap Enter '0' Enter '7' Enter snap" \
  --drive "$work/prompts.drive"
check "cursor while the name is typed" "$(cursor 001)" "10 43 shown"
check "cursor after the name dialog" "$(cut -d' ' -f3 <<< "$(cursor 002)")" hidden
check "cursor while the hours are typed" "$(cut -d' ' -f3 <<< "$(cursor 003)")" shown
check "cursor after the interval dialog" "$(cut -d' ' -f3 <<< "$(cursor 004)")" hidden

# "Merim..." while the first reading is under way, and not after it.
UNTIL=0.5 run automatic_first "$automatic"
row final 10 35 84 'Merim...'
run automatic_later "$automatic wait:5000 snap Esc Esc"
check "'Merim...' after the first reading" "$(grep -c 'Merim' "$snaps/001.txt")" 0
check "the reading shown" "$(grep -c 'Vlhkost:  45.6 %' "$snaps/001.txt")" 1

# The BIOS's tick handler, and with it DOS's time of day, gets every 11th
# tick of the program's and no other, whatever the program was doing: a run
# that ends with Ctrl-C right after a reading timed out, manual readings,
# and the automatic screen on a 386SX-16 with a slow sensor.
every_11th_tick() {
  local ticks
  ticks=$(field ticks)
  check "BIOS ticks in $ticks ticks" "$(field bios_ticks)" $((ticks / 11))
}
run chain_after_timeout "$automatic Ctrl-C" --fault silent
ended 255
every_11th_tick
run chain_manual "Down Down Enter 'x' wait:2500 'x' wait:2500 'x' Esc Esc"
ended 0
every_11th_tick
run chain_slow_pc "$automatic wait:30000 Esc Esc" --pc 386sx-16 --sensor-timing slow --frame many-ones
ended 0
every_11th_tick
check "readings on the 386SX-16" "$(( $(field sensor_requests) >= 15 ))" 1

summary exit
