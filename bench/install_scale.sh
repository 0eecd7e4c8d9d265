#!/usr/bin/env bash
# Times qvinstall installing a product directory of many small printer
# configurations (*.DRV, 1613 bytes each) next to cp copying the same files,
# for N files and for 2N, and prints the ratios: qvinstall against cp, and
# each against itself as the count doubles (2.0 is linear).
#
#   bench/install_scale.sh [BUILD_DIR] [COUNT]
#
# BUILD_DIR (default build) is a configured build directory; qvinstall is
# built there first.  COUNT (default 8000) is the smaller number of files.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
count=${2:-8000}
cmake --build "$build" --target qvinstall >/dev/null
qvinstall=$(cd "$build/bin" && pwd)/qvinstall

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvex-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }

# One product directory of n configurations and the usual program files.
make_product() {
    local dir=$1 n=$2
    mkdir -p "$dir"
    for name in QVSETUP.EXE QV.EXE KELVAN.EXE COLLATE.EXE README.DOC; do head -c 20000 /dev/urandom >"$dir/$name"; done
    head -c 40 /dev/zero >"$dir/QV.QUE"
    head -c 65535 /dev/zero >"$dir/PRNTSCRN.SPL"
    head -c 1613 /dev/urandom >"$work/one.drv"
    (cd "$dir" && for ((i = 0; i < n; i++)); do printf -v f 'P%07d.DRV' "$i"; cp "$work/one.drv" "$f"; done)
}

# Prints "cp_seconds qvinstall_seconds" for n files.
measure() {
    local n=$1 src="$work/src$1"
    make_product "$src" "$n"
    cat "$src"/* >/dev/null
    mkdir -p "$work/cp$n" "$work/c$n"
    sync
    local s e cp qv
    s=$(now)
    cp "$src"/* "$work/cp$n/"
    e=$(now)
    cp=$(echo "$e - $s" | bc)
    sync
    s=$(now)
    (cd "$src" && printf '\n\n' | "$qvinstall" --drive C="$work/c$n" >/dev/null)
    e=$(now)
    qv=$(echo "$e - $s" | bc)
    sync
    local copied
    copied=$(find "$work/c$n/QV" -name '*.DRV' | wc -l)
    [ "$copied" -eq "$n" ] || { echo "qvinstall copied $copied of $n configurations" >&2; exit 1; }
    cmp -s "$src/P0000000.DRV" "$work/c$n/QV/P0000000.DRV" || { echo "qvinstall copied wrongly" >&2; exit 1; }
    echo "$cp $qv"
}

read -r cp1 qv1 < <(measure "$count")
read -r cp2 qv2 < <(measure "$((count * 2))")
awk -v n="$count" -v cp1="$cp1" -v qv1="$qv1" -v cp2="$cp2" -v qv2="$qv2" 'BEGIN {
    printf "%6d files: cp %.3f s, qvinstall %.3f s, ratio qvinstall / cp %.2f\n", n, cp1, qv1, qv1 / cp1
    printf "%6d files: cp %.3f s, qvinstall %.3f s, ratio qvinstall / cp %.2f\n", 2 * n, cp2, qv2, qv2 / cp2
    printf "doubling the files: cp x %.2f, qvinstall x %.2f (2.00 is linear)\n", cp2 / cp1, qv2 / qv1
}'
