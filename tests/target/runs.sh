# Shared by the target test scripts that run VLHKOMER.COM in the bench
# (sourced after checks.sh, from the top of the tree, with $dos set): the keys
# of its menus, one run over scripted keys, the report's fields, and checks of
# its screens and files against the reviewed ones in tests/target/expected/.
#
# With UPDATE_EXPECTED=1 the snapshots and files of the run are written over
# the expected ones instead of compared; look at them before committing.
program=$dos/VLHKOMER.COM
expected=tests/target/expected
update=${UPDATE_EXPECTED:-0}
written=""  # the expected screens and files written in this run; later uses compare

# Keys through the program's menus (at the start, item 1 of the main menu
# is selected).
log_menu='Down Down Down Down Enter'                 # main item 5: the log menu, its item 1 selected
automatic='Down Down Down Enter'                     # main item 4: the automatic measurement screen
every_2s="Down Enter '0' Enter '0' Enter '2' Enter"  # log menu from item 1: the interval 00:00:02; leaves item 2 selected
start='Down Enter'                                   # log menu from item 2: the logging run
# The note behind a reading on the screen when writing it to the log failed.
note=', ** Chyba zaznamu!'

# run NAME KEYS PCSIM_OPTIONS...: one run of the program; its snapshots go to
# $work/NAME, its report to $work/NAME/report.json, its exit code to $code.
# UNTIL (emulated seconds, default 120) ends the run early.
run() {
  local name=$1 keys=$2; shift 2
  snaps=$work/$name
  mkdir -p "$snaps"
  report=$snaps/report.json
  bench/pcsim --clock 2026-03-01T12:00:00 --until "${UNTIL:-120}" --keys "$keys" \
    --snapshots "$snaps" --report "$report" "$@" "$program" 2> "$snaps/err.txt"
  code=$?
  what="$name (keys $keys${*:+, $*})"
  if [ -s "$snaps/err.txt" ]; then head -3 "$snaps/err.txt"; fi
}

# A field of the last run's report (see report_field in checks.sh); ports:
# the four MCR values, "0, 2, 0, 0"; ending: how the run ended, in words.
field() { report_field "$report" "$1"; }
ports() { field mcr_at_exit_ports | tr -d '[]'; }
ending() { field ending; }

# check DESCRIPTION GOT WANTED
check() {
  if [ "$2" = "$3" ]; then pass "$what: $1 $2"; else fail "$what: $1 is '$2', expected '$3'"; fi
}

# screen SNAPSHOT EXPECTED_NAME: the whole screen (text and attributes) of
# snapshot $snaps/SNAPSHOT.* equals tests/target/expected/EXPECTED_NAME.*.
screen() {
  local got=$snaps/$1 want=$expected/$2
  if [ ! -f "$got.txt" ] || [ ! -f "$got.attr" ]; then
    fail "$what: no snapshot $1"; return
  fi
  if [ "$update" = 1 ] && [[ " $written " != *" $2 "* ]]; then
    written+=" $2"
    mkdir -p "$expected"
    cp "$got.txt" "$want.txt"; cp "$got.attr" "$want.attr"
    pass "$what: snapshot $1 written to $want.txt/.attr"
  elif cmp -s "$got.txt" "$want.txt" && cmp -s "$got.attr" "$want.attr"; then
    pass "$what: snapshot $1 is screen $2"
  else
    fail "$what: snapshot $1 differs from screen $2:"
    diff "$want.txt" "$got.txt" | head -10
    diff "$want.attr" "$got.attr" | head -6
  fi
}

# row SNAPSHOT ROW COLUMN ATTR TEXT: screen row ROW of the snapshot holds
# exactly TEXT from COLUMN in attribute ATTR (two hex digits) and is blank in
# attribute 07 everywhere else; an empty TEXT means a blank row.
row() {
  local snap=$snaps/$1 r=$2 col=$3 attr=$4 text=$5
  local line attrs want_line want_attrs="" c
  line=$(sed -n "${r}p" "$snap.txt" 2> /dev/null)
  attrs=$(sed -n "${r}p" "$snap.attr" 2> /dev/null)
  want_line=$(printf '%*s%s' $((col - 1)) '' "$text")
  want_line=$(printf '%-80s' "$want_line")
  for ((c = 1; c <= 80; c++)); do
    if [ "$c" -ge "$col" ] && [ "$c" -lt $((col + ${#text})) ]; then
      want_attrs+="$attr"
    else
      want_attrs+="07"
    fi
    [ "$c" -lt 80 ] && want_attrs+=" "
  done
  if [ "$line" = "$want_line" ] && [ "$attrs" = "$want_attrs" ]; then
    if [ -n "$text" ]; then
      pass "$what: snapshot $1 row $r '$text' at column $col in $attr"
    else
      pass "$what: snapshot $1 row $r blank"
    fi
  else
    fail "$what: snapshot $1 row $r, expected '$text' at column $col in $attr, got:"
    printf '  [%s]\n  [%s]\n' "$line" "$attrs"
  fi
}

# The program ended by itself with CODE, the timer given back to the BIOS.
ended() {
  check "exit code" "$code" "$1"
  check "ending" "$(ending)" "program exit"
  check "PIT divisor at exit" "$(field pit_divisor_at_exit)" 65536
  check "vector 8 restored" "$(field int8_restored)" true
}

# same_file GOT EXPECTED_NAME: the file GOT equals tests/target/expected/
# EXPECTED_NAME byte for byte.
same_file() {
  local got=$1 want=$expected/$2
  if [ ! -f "$got" ]; then fail "$what: no file $got"; return; fi
  if [ "$update" = 1 ] && [[ " $written " != *" $2 "* ]]; then
    written+=" $2"
    mkdir -p "$expected"
    cp "$got" "$want"
    pass "$what: $(basename "$got") written to $want"
  elif cmp -s "$got" "$want"; then
    pass "$what: $(basename "$got") is $2"
  else
    fail "$what: $(basename "$got") differs from $2:"
    diff <(cat -A "$want") <(cat -A "$got") | head -10
  fi
}
