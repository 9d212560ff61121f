#!/usr/bin/env bash
# Runs the real program (build/dos/VLHKOMER.COM) in the bench over scripted
# keys and compares its screens with the expected ones: the start screen, the
# no-port exit, the port menu, the power switch, the manual and automatic
# measurement screens with every kind of sensor, and the ways out of the
# program (Esc, "Konec programu", Ctrl-C) with the timer and the serial ports
# left as they must be.
#
# Whole screens are kept in tests/target/expected/NAME.txt and NAME.attr (the
# bench's snapshot format). To make them again on purpose, after looking at
# the snapshots and finding them right, run
#     UPDATE_EXPECTED=1 tests/target/app_runs.sh
# which writes the snapshots over the expected files instead of comparing.
# Usage: tests/target/app_runs.sh [BUILD_DOS_DIR]
set -uo pipefail
cd "$(dirname "$0")/../.."
dos=$(cd "${1:-build/dos}" && pwd)
source tests/target/checks.sh
source tests/target/runs.sh

good='Vlhkost:  45.6 %, teplota:   23.4 stupnu C. '
none='Vlhkost:     ? %, teplota:      ? stupnu C. '
checksum_note='Nesedi kontrolni soucet!'
wiring_note='Chyba zapojeni - na datove lince neni napeti!'
timeout_note='Chyba komunikace - neprisel ocekavany signal!'
manual='Down Down Enter'

# The start screen: title, rule, credit, the main menu with item 1 selected
# and its help line.
run start "snap"
screen 001 start
check "exit code" "$code" 124

# No serial port in the BIOS table (COM1 absent): the message, any key, the
# end with a blank screen, the serial ports left alone (the bench cannot tell
# whether a port was written at all: MCR 0 on all four and no request).
run noport "snap 'x'" --ports 0,2F8,0,0
screen 001 noport
row 001 10 10 0C 'Tenhle pocitac nema seriovy port, cidlo neni kam pripojit.'
row 001 12 25 07 'Konec libovolnou klavesou.'
ended 0
screen final blank
check "MCR of the four ports at exit" "$(ports)" "0, 0, 0, 0"
check "sensor requests" "$(field sensor_requests)" 0

# The port menu with two ports; COM2 chosen, the main menu names it and a
# manual reading then reads the sensor on COM2 (COM1 has none wired).
two_ports=(--ports 3F8,2F8,0,0 --sensor COM2=dht22 --sensor COM1=none)
run port "Enter snap Down snap Enter snap $manual 'x' snap" "${two_ports[@]}"
screen 001 portmenu
screen 002 portmenu_com2
screen 003 mainmenu_com2
row 003 4 4 30 ' Port: COM2                    '
row 004 10 15 02 "$good"
row 004 11 15 04 ''
check "MCR of the four ports at the end" "$(ports)" "0, 2, 0, 0"
check "sensor requests" "$(field sensor_requests)" 1
check "exit code" "$code" 124
# The same reading without the port choice meets COM1's missing sensor.
run port_com1 "$manual 'x' snap" "${two_ports[@]}"
row 001 10 15 02 "$none"
row 001 11 15 04 "$wiring_note"

# The power switched by hand twice: the label follows, and so does RTS
# (MCR 2) on COM1 as the run ends after each switch.
run power_on "Down Enter snap"
screen 001 power_on
row 001 5 4 30 ' Napajeni cidla: zapnute       '
check "MCR of COM1 after one switch" "$(field mcr_at_exit)" 2
run power_off "Down Enter snap Enter snap"
screen 001 power_on
screen 002 power_off
row 002 5 4 30 ' Napajeni cidla: vypnute       '
check "MCR of COM1 after two switches" "$(field mcr_at_exit)" 0
# Opening the port choice switches a powered sensor off, also when the port
# menu is left with Esc; item 1 then still names COM1.
run power_port "Down Enter Up Enter Esc snap"
row 001 4 4 30 ' Port: COM1                    '
row 001 5 4 03 ' Napajeni cidla: vypnute       '
check "MCR of COM1" "$(field mcr_at_exit)" 0

# Manual readings with each kind of sensor: values on row 10, the problem on
# row 11.
run manual_good "$manual snap 'x' snap Esc snap Esc"
screen 001 manual
screen 002 manual_good
row 002 10 15 02 "$good"
row 002 11 15 04 ''
screen 003 mainmenu_manual
ended 0
check "sensor requests" "$(field sensor_requests)" 1
# The same keys through IRQ 1 and the BIOS's INT 9 handler: the same
# screens, a press and a release for each of the six keys.
run manual_key_irq "$manual snap 'x' snap Esc snap Esc" --key-irq on
screen 001 manual
screen 002 manual_good
screen 003 mainmenu_manual
ended 0
check "key IRQs" "$(field key_irqs)" 12

run manual_checksum "$manual 'x' snap Esc Esc" --frame 028C015FEF
row 001 10 15 02 'Vlhkost:  65.2 %, teplota:   35.1 stupnu C. '
row 001 11 15 04 "$checksum_note"

run manual_none "$manual 'x' snap Esc Esc" --sensor COM1=none
row 001 10 15 02 "$none"
row 001 11 15 04 "$wiring_note"

run manual_open "$manual 'x' snap Esc Esc" --sensor COM1=open
row 001 10 15 02 "$none"
row 001 11 15 04 "$timeout_note"

# A sensor at the slow end of real ones reads as well, at 8 MIPS.
run manual_slow "$manual 'x' snap Esc Esc" --sensor-timing slow --mips 8
row 001 10 15 02 "$good"
row 001 11 15 04 ''
check "sensor timing" "$(field sensor_timing)" slow

# "Merim..." while a reading is in progress: the run is stopped while the
# first reading waits for the sensor's supply to settle, and while the second
# one waits its turn (rows 10 and 11 of the first are cleared by then).
UNTIL=0.5 run manual_measuring "$manual 'x'"
row final 10 35 84 'Merim...'
row final 11 1 07 ''
UNTIL=1.5 run manual_measuring2 "$manual 'x' 'y'" --frame 028C015FEF
row final 10 35 84 'Merim...'
row final 11 1 07 ''
check "sensor requests" "$(field sensor_requests)" 1

# Keys typed ahead in the manual screen give one reading each; an arrow key
# starts a reading like any other key.
run manual_typed "$manual type:'abc' snap"
row 001 10 15 02 "$good"
check "sensor requests for three typed keys" "$(field sensor_requests)" 3
check "early requests" "$(field early_requests)" 0
check "exit code" "$code" 124
run manual_keys "$manual Up F1 snap Esc Esc"
row 001 10 15 02 "$good"
check "sensor requests for an arrow and a function key" "$(field sensor_requests)" 2
ended 0

# An automatic run: the key comes during the wait before the third reading,
# which ends the screen; the key is not left for the main menu, and a
# following Esc ends the program. The first reading comes after 1 s of
# supply, the others 2 s apart: about 5 emulated seconds in all.
run automatic "$automatic snap wait:3000 'x' snap Esc"
screen 001 automatic
row 001 10 15 02 "$good"
row 001 11 15 04 ''
screen 002 mainmenu_automatic
check "sensor requests" "$(field sensor_requests)" 3
check "early requests" "$(field early_requests)" 0
check "unpowered requests" "$(field unpowered_requests)" 0
seconds=$(field emulated_seconds)
if awk -v s="$seconds" 'BEGIN { exit !(s >= 5.0 && s < 5.2) }'; then
  pass "$what: emulated seconds $seconds (three readings 2 s apart)"
else
  fail "$what: emulated seconds $seconds, expected 5.0 to 5.2 for three readings 2 s apart"
fi
ended 0
# Ended by Esc: the Esc is dropped too, the main menu waits for a key.
run automatic_esc "$automatic wait:1000 Esc snap"
screen 001 mainmenu_automatic
check "exit code" "$code" 124
check "ending" "$(ending)" "end of key script"
# "Merim..." shows until the first reading replaces it.
UNTIL=0.5 run automatic_measuring "$automatic"
row final 6 4 07 'Libovolnou klavesou mereni ukoncite a vratite se zpatky na hlavni nabidku.'
row final 10 35 84 'Merim...'

# Leaving with the sensor powered, by Esc and by "Konec programu": the supply
# off, a blank light grey screen, the timer given back. (Neither the report
# nor the snapshots show the cursor, so its place is not checked here.)
for way in "Esc" "End Enter"; do
  run "leave_${way// /_}" "Down Enter $way"
  ended 0
  check "MCR of COM1 at exit" "$(field mcr_at_exit)" 0
  check "MCR of the four ports at exit" "$(ports)" "0, 0, 0, 0"
  screen final blank
done

# Ctrl-C in the automatic screen ends the program with exit code 255 and the
# timer given back.
run automatic_ctrl_c "$automatic wait:1000 Ctrl-C"
ended 255

summary app
