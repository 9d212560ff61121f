#!/usr/bin/env bash
# Checks the floppy image VLHKOMER.IMG that dos.mk builds: built again by the
# same recipe, later, in another time zone and from copies of its files with
# other file times, it is the same bytes; fsck.fat finds it clean; it holds
# the volume label VLHKOMER and just VLHKOMER.COM, as built, and CTIMNE.TXT,
# the guide as DOS text (ASCII, CR LF, at most 78 columns); and two builds
# at once leave it whole.
# Usage: tests/image/image_checks.sh [BUILD_DOS_DIR]
set -uo pipefail
# A folder given is taken from the caller's folder.
if [ -n "${1:-}" ]; then dos=$(realpath -m -- "$1"); fi
cd "$(dirname "$0")/../.."
dos=${dos:-build/dos}
image=$dos/VLHKOMER.IMG
source tests/target/checks.sh

[ -f "$image" ] || { echo "image_checks: no $image (make -f dos.mk builds it)" >&2; exit 2; }
export MTOOLS_SKIP_CHECK=1

# build_again NAME TZ FILE-TIME: the image built by dos.mk's recipe as
# $work/NAME, from copies of the program and the guide dated FILE-TIME, with
# TZ as the caller's time zone.
build_again() {
  mkdir -p "$work/$1.in"
  cp "$dos/VLHKOMER.COM" "$dos/CTIMNE.TXT" "$work/$1.in/"
  touch -d "$3" "$work/$1.in/"*
  TZ=$2 make -s -f dos.mk OUT="$dos" IMAGE="$work/$1" \
    IMAGE_FILES="$work/$1.in/VLHKOMER.COM $work/$1.in/CTIMNE.TXT" "$work/$1"
}

if build_again first.img Pacific/Kiritimati '1999-12-31 23:59:58' \
  && sleep 2 && build_again second.img America/Los_Angeles now \
  && cmp "$work/first.img" "$work/second.img" && cmp "$work/first.img" "$image"; then
  pass "the image is the same bytes when built again (other time, time zone, file times)"
else
  fail "the image differs when built again, or did not build"
fi

if fsck_out=$(fsck.fat -n "$image" 2>&1); then
  pass "fsck.fat -n finds the image clean"
else
  fail "fsck.fat -n: $fsck_out"
fi

volume=$(mdir -i "$image" :: | sed -n 's/^ Volume in drive : is \(.*\)$/\1/p')
boot_label=$(minfo -i "$image" :: | sed -n 's/^disk label="\(.*\)"$/\1/p')
files=$(mdir -b -i "$image" :: | tr '\n' ' ')
if [ "$volume" = "VLHKOMER   " ] && [ "$boot_label" = "VLHKOMER   " ] \
  && [ "$files" = "::/VLHKOMER.COM ::/CTIMNE.TXT " ]; then
  pass "label VLHKOMER (directory and boot sector), files VLHKOMER.COM and CTIMNE.TXT"
else
  fail "label '$volume' / '$boot_label', files: $files"
fi

mcopy -n -i "$image" ::VLHKOMER.COM ::CTIMNE.TXT "$work/"
if cmp -s "$work/VLHKOMER.COM" "$dos/VLHKOMER.COM"; then
  pass "VLHKOMER.COM on the image is $dos/VLHKOMER.COM"
else
  fail "VLHKOMER.COM on the image differs from $dos/VLHKOMER.COM"
fi

# Every line printable ASCII ended by CR LF (the last one too), none longer
# than 78 columns; and with the CRs taken out, the guide of docs/.
guide=$work/CTIMNE.TXT
bad_lines=$(LC_ALL=C grep -c -axvP '[\x20-\x7e]{0,78}\r' "$guide")
if [ "$bad_lines" -eq 0 ] && [ "$(tail -c 2 "$guide" | od -An -tx1 | tr -d ' ')" = 0d0a ] \
  && tr -d '\r' < "$guide" | cmp -s - docs/CTIMNE.TXT; then
  pass "CTIMNE.TXT on the image: docs/CTIMNE.TXT as ASCII, CR LF, at most 78 columns"
else
  fail "CTIMNE.TXT on the image: $bad_lines line(s) not ASCII with CR LF in 78 columns, or not docs/CTIMNE.TXT:"
  LC_ALL=C grep -naxvP '[\x20-\x7e]{0,78}\r' "$guide" | head -5
fi

# Two builds at once (two ./run, ./run and ./test) take turns: 20 rounds of
# two makes that each link the program and make the image again, into a
# copy of the build; after each, the program as built and the image whole.
cp -a "$dos" "$work/par"
whole=0
for round in $(seq 20); do
  rm -f "$work/par/VLHKOMER.elf" "$work/par/VLHKOMER.COM" "$work/par/VLHKOMER.IMG"
  make -s -f dos.mk OUT="$work/par" "$work/par/VLHKOMER.IMG" > "$work/par.a" 2>&1 &
  make -s -f dos.mk OUT="$work/par" "$work/par/VLHKOMER.IMG" > "$work/par.b" 2>&1
  wait $!
  if cmp -s "$work/par/VLHKOMER.COM" "$dos/VLHKOMER.COM" && fsck.fat -n "$work/par/VLHKOMER.IMG" > /dev/null 2>&1 \
     && [ "$(mdir -b -i "$work/par/VLHKOMER.IMG" :: | tr '\n' ' ')" = "::/VLHKOMER.COM ::/CTIMNE.TXT " ] \
     && [ ! -s "$work/par.a" ] && [ ! -s "$work/par.b" ]; then
    whole=$((whole + 1))
  else
    echo "  round $round: $(cat "$work/par.a" "$work/par.b" | head -3)"
  fi
done
if [ "$whole" -eq 20 ]; then
  pass "two builds at once, 20 rounds: each left the program and a whole image, without an error"
else
  fail "two builds at once: $whole of 20 rounds whole"
fi

summary image
