#!/usr/bin/env bash
# Times qvinstall installing a product directory with a few large files next
# to cp copying the same files, and prints the ratio (one run of each).
#
#   bench/install_copy.sh [BUILD_DIR] [MEGABYTES]
#
# BUILD_DIR (default build) is a configured build directory; qvinstall is
# built there first.  MEGABYTES (default 400) is the size of the product
# directory.  The files are read once before the timed runs so that both
# copies read from the page cache, and the written data is synced (untimed)
# after each copy.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
total=${2:-400}
cmake --build "$build" --target qvinstall >/dev/null
qvinstall=$(cd "$build/bin" && pwd)/qvinstall

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvex-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/cp" "$work/c"

# Four large program files of a quarter each, the small ones around them.
quarter=$((total / 4))
for name in QVSETUP.EXE QV.EXE KELVAN.EXE COLLATE.EXE; do
    head -c "$((quarter * 1024 * 1024))" /dev/urandom >"$work/src/$name"
done
head -c 20000 /dev/urandom >"$work/src/README.DOC"
head -c 40 /dev/zero >"$work/src/QV.QUE"
head -c 1613 /dev/urandom >"$work/src/EPSON.DRV"
head -c 1613 /dev/urandom >"$work/src/LASER.DRV"
head -c 65535 /dev/zero >"$work/src/PRNTSCRN.SPL"
cat "$work"/src/* >/dev/null
sync

now() { date +%s.%N; }

start=$(now)
cp "$work"/src/* "$work/cp/"
cp_end=$(now)
sync

qv_start=$(now)
(cd "$work/src" && printf '\n\n' | "$qvinstall" --drive C="$work/c" >/dev/null)
qv_end=$(now)
sync

for f in "$work"/src/*; do
    cmp -s "$f" "$work/c/QV/$(basename "$f")" || { echo "qvinstall copied $(basename "$f") wrongly" >&2; exit 1; }
done

bytes=$(cat "$work"/src/* | wc -c)
awk -v cp="$(echo "$cp_end - $start" | bc)" -v qv="$(echo "$qv_end - $qv_start" | bc)" -v bytes="$bytes" 'BEGIN {
    printf "files:     %d in all, %.1f MB\n", 9, bytes / 1048576
    printf "cp:        %.3f s  (%.0f MB/s)\n", cp, bytes / 1048576 / cp
    printf "qvinstall: %.3f s  (%.0f MB/s)\n", qv, bytes / 1048576 / qv
    printf "ratio qvinstall / cp: %.3f\n", qv / cp
}'
