#!/usr/bin/env bash
# The datafile tool on a text sample: text -> binary -> text gives the same
# text, binary -> text -> binary the same bytes, and print shows the text.
set -euo pipefail
tool=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QUON_ROOT=$work/root
"$tool" binary "$sample" "$work/a.bin"
head -c 8 "$work/a.bin" | od -An -tx1 | grep -q '00 00 00 12 00 00 00 08'
"$tool" text "$work/a.bin" "$work/a.txt"
cmp "$sample" "$work/a.txt"
"$tool" binary "$work/a.txt" "$work/b.bin"
cmp "$work/a.bin" "$work/b.bin"
"$tool" print "$work/a.bin" > "$work/printed.txt"
cmp "$sample" "$work/printed.txt"
if "$tool" print "$work/missing" 2>/dev/null; then
  echo "a missing file should fail" >&2
  exit 1
fi
echo "datafile tool: 1 passed, 0 failed"
