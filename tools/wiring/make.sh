#!/bin/sh
# Draws the wiring diagram, docs/wiring.svg, from tools/wiring/wiring.m4 with
# circuit-macros (m4) and dpic (Debian's circuit-macros, m4 and dpic).
# Usage: tools/wiring/make.sh [OUT.svg]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../../docs/wiring.svg}
macros=${CIRCUIT_MACROS:-/usr/share/circuit-macros}
for tool in m4 dpic; do
  command -v "$tool" > /dev/null || { echo "make.sh: $tool is missing (Debian: m4, dpic, circuit-macros)" >&2; exit 2; }
done
[ -f "$macros/svg.m4" ] || { echo "make.sh: no circuit-macros in $macros (Debian: circuit-macros)" >&2; exit 2; }
tmp=$(mktemp)
trap 'rm -f "$tmp" "$tmp.m4" "$tmp.dpic"' EXIT
# dpic can finish with a warning and exit code 0 (a picture cut to its
# maximum size, say): any message on stderr counts as a failure.
if ! m4 -I "$macros" svg.m4 "$here/wiring.m4" 2> "$tmp.m4" | dpic -v > "$tmp" 2> "$tmp.dpic" \
    || [ -s "$tmp.m4" ] || [ -s "$tmp.dpic" ] || ! grep -q '</svg>' "$tmp"; then
  cat "$tmp.m4" "$tmp.dpic" >&2
  echo "make.sh: $here/wiring.m4 could not be drawn" >&2
  exit 1
fi
cp "$tmp" "$out"
