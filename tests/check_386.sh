#!/usr/bin/env bash
# Fails when the code of a .COM holds an instruction that a 386 with a 387
# cannot run. The code part of the image (from 100h to the end of the code,
# taken from the linker's symbols) is disassembled as 16-bit code; data is
# left out, since its bytes would disassemble into anything.
# Usage: tests/check_386.sh PROGRAM.COM PROGRAM.elf
set -euo pipefail
com=$1
elf=$2
end=$(nm "$elf" | awk '$3 == "__text_end" { print "0x" $1 }')
[ -n "$end" ] || { echo "no __text_end in $elf" >&2; exit 1; }

listing=$(objdump -D -b binary -m i386 -M data16,addr16 --adjust-vma=0x100 \
  --start-address=0x100 --stop-address="$end" "$com")

# 486 and later: bswap, cmpxchg, xadd, invd, wbinvd, invlpg; Pentium: cpuid,
# rdtsc, rdmsr, wrmsr, rsm, cmpxchg8b; P6: cmov, fcmov, fcomi, fucomi, rdpmc,
# sysenter; later: SSE and MMX registers, fences, fisttp, popcnt and friends.
forbidden='^(lock |rep[a-z]* )?(bswap|cmpxchg[0-9a-z]*|xadd|invd|wbinvd|invlpg|cpuid|rdtscp?|rdmsr|wrmsr|rdpmc|rsm|cmov[a-z]+|fcmov[a-z]+|fu?comip?|fisttp[a-z]*|sys(enter|exit|call|ret)|ud2|popcnt|lzcnt|tzcnt|movbe|crc32|prefetch[a-z0-9]*|[slm]fence|clflush|fxsave|fxrstor|emms)\b|%[xy]?mm[0-9]'

bad=$(printf '%s\n' "$listing" | awk -F'\t' 'NF >= 3 { print $3 "\t@" $1 }' \
  | grep -E "$forbidden" || true)
if [ -n "$bad" ]; then
  echo "FAIL: $com holds instructions beyond the 386/387:"
  printf '%s\n' "$bad" | head -20
  exit 1
fi
count=$(printf '%s\n' "$listing" | awk -F'\t' 'NF >= 3' | wc -l)
echo "ok: $com: $count instructions, all 386/387"
