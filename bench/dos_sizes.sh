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


# Each executable's code and constant data, and its largest routines, from
# its link's map (pc/dos/exe.ld: .text is the code, .data holds the
# constants).  The link-time optimisation puts a routine called once into its
# caller: DosStart holds the program's main routine and what it alone calls.
for name in QVSETUP KELVAN INSTALL; do
  map=build/dos-obj/$name.EXE/$name.map
  [ -f "$map" ] || continue
  python3 - "$map" "$name.EXE" <<'PY'
import re, shutil, subprocess, sys
lines = open(sys.argv[1]).read().split("\n")
lines = lines[next(i for i, l in enumerate(lines) if l.startswith("Linker script and memory map")):]
found, name = [], None
for line in lines:
    m = re.match(r"^ (\.(?:text|rodata|data)\S*)(?:\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s)?", line)
    if m:
        name = m.group(1)
        if m.group(2) is None:
            continue
        size = m.group(2)
    elif name and (m := re.match(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s", line)):
        size = m.group(1)
    else:
        name = None
        continue
    found.append((int(size, 16), name))
    name = None
# The totals are the output sections' (the input sections' sum counts each
# text that several objects hold as often as they hold it).
totals = dict(re.findall(r"^(\.text|\.data)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)", "\n".join(lines), re.M))
code, data = (int(totals.get(s, "0"), 16) for s in (".text", ".data"))
print(f"\n{sys.argv[2]}: code {code:,} bytes, constant data {data:,} bytes ({sys.argv[1]}); largest routines:")
top = sorted((f for f in found if f[1].startswith(".text.")), reverse=True)[:8]
names = [s[len(".text."):] for n, s in top]
if shutil.which("c++filt"):
    names = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout.split("\n")
for (n, _), routine in zip(top, names):
    print(f"  {n:6,}  {routine}")
PY
done
