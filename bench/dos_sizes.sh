#!/usr/bin/env bash
# Prints the size of each DOS executable next to its target.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target dos_programs >/dev/null
printf '%-12s %8s %8s\n' program bytes target
for pair in QVSETUP.EXE:49152 KELVAN.EXE:12288 INSTALL.EXE:12288; do
  name=${pair%%:*}; target=${pair##*:}
  size=$(stat -c %s "build/dos/$name")
  verdict=$([ "$size" -lt "$target" ] && echo under || echo OVER)
  printf '%-12s %8d %8d  %s\n' "$name" "$size" "$target" "$verdict"
done
