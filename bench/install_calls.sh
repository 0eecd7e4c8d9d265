#!/usr/bin/env bash
# qvinstall against cp -r on product directories of 2,000, 8,000 and 16,000
# printer configurations (*.DRV, 1613 bytes each, with the program files):
# the time (median of alternating runs into fresh directories), the system
# calls per file (strace -c -f, when strace is installed) and the peak memory
# (/usr/bin/time, when installed; the median of alternating runs too), each
# with cp's figure and the ratio, and how the time and the memory grow with
# the count (2.00 from 8,000 to 16,000 is linear for the time; cp's growth
# for the memory).
#
#   bench/install_calls.sh [BUILD_DIR] [RUNS] [COUNTS...]
#
# BUILD_DIR (default build) is a configured build directory; qvinstall is
# built there first.  RUNS (default 5) timed and measured runs of each; COUNTS default to
# 2000 8000 16000.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
shift $(($# > 2 ? 2 : $#))
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(2000 8000 16000)
cmake --build "$build" --target qvinstall >/dev/null
qvinstall=$(cd "$build/bin" && pwd)/qvinstall

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvex-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
now() { date +%s.%N; }

make_product() {
    local dir=$1 n=$2
    mkdir -p "$dir"
    for name in QVSETUP.EXE QV.EXE KELVAN.EXE COLLATE.EXE README.DOC; do head -c 20000 /dev/urandom >"$dir/$name"; done
    head -c 40 /dev/zero >"$dir/QV.QUE"
    head -c 65535 /dev/zero >"$dir/PRNTSCRN.SPL"
    head -c 1613 /dev/urandom >"$work/one.drv"
    (cd "$dir" && for ((i = 0; i < n; i++)); do printf -v f 'P%07d.DRV' "$i"; cp "$work/one.drv" "$f"; done)
}

run_cp() { cp -r "$1" "$2/QV"; }
run_qv() { (cd "$1" && printf '\n\n' | "$qvinstall" --drive C="$2" >/dev/null); }

median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# Seconds of one run of "$1" (run_cp or run_qv) from $2 into a fresh directory.
timed() {
    local out="$work/out" s e
    rm -rf "$out"
    mkdir -p "$out"
    sync
    s=$(now)
    "$1" "$2" "$out"
    e=$(now)
    echo "$e - $s" | bc
}

# System calls of one run, all processes.
calls() {
    local out="$work/out"
    rm -rf "$out"
    mkdir -p "$out"
    if ! command -v strace >/dev/null; then echo "-"; return; fi
    strace -f -c -o "$work/strace.txt" bash -c "$(declare -f "$1"); qvinstall='$qvinstall'; $1 '$2' '$out'" >/dev/null 2>&1
    awk '$NF == "total" {print $(NF - 2) + 0}' "$work/strace.txt"
}

# Peak resident memory of one run, in KB.
memory() {
    local out="$work/out"
    rm -rf "$out"
    mkdir -p "$out"
    if [ ! -x /usr/bin/time ]; then echo "-"; return; fi
    if [ "$1" = run_cp ]; then
        /usr/bin/time -f %M -o "$work/time.txt" cp -r "$2" "$out/QV"
    else
        (cd "$2" && printf '\n\n' | /usr/bin/time -f %M -o "$work/time.txt" "$qvinstall" --drive C="$out" >/dev/null)
    fi
    cat "$work/time.txt"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b}'; }

printf '%7s  %-24s %12s %12s %7s\n' files figure qvinstall "cp -r" ratio
declare -A tq tc mq mc
for n in "${counts[@]}"; do
    src="$work/src$n"
    make_product "$src" "$n"
    cat "$src"/* >/dev/null
    : >"$work/tq" && : >"$work/tc"
    run_qv "$src" "$(mktemp -d "$work/warm-XXXX")"
    for ((r = 0; r < runs; r++)); do
        timed run_cp "$src" >>"$work/tc"
        timed run_qv "$src" >>"$work/tq"
    done
    q=$(median <"$work/tq")
    c=$(median <"$work/tc")
    tq[$n]=$q
    tc[$n]=$c
    printf '%7d  %-24s %12.3f %12.3f %7s\n' "$n" "seconds (median of $runs)" "$q" "$c" "$(ratio "$q" "$c")"
    cq=$(calls run_qv "$src")
    cc=$(calls run_cp "$src")
    files=$((n + 7))
    pq=$(awk -v a="$cq" -v f="$files" 'BEGIN {if (a == "-") print "-"; else printf "%.1f", a / f}')
    pc=$(awk -v a="$cc" -v f="$files" 'BEGIN {if (a == "-") print "-"; else printf "%.1f", a / f}')
    printf '%7d  %-24s %12s %12s %7s\n' "$n" "system calls per file" "$pq" "$pc" "$(ratio "$pq" "$pc")"
    : >"$work/mq" && : >"$work/mc"
    for ((r = 0; r < runs; r++)); do
        memory run_cp "$src" >>"$work/mc"
        memory run_qv "$src" >>"$work/mq"
    done
    mq[$n]=$(median <"$work/mq")
    mc[$n]=$(median <"$work/mc")
    printf '%7d  %-24s %12s %12s %7s\n' "$n" "peak memory (KB, median)" "${mq[$n]}" "${mc[$n]}" \
        "$(ratio "${mq[$n]}" "${mc[$n]}")"
    rm -rf "$src" "$work"/warm-*
done
if [ ${#counts[@]} -ge 2 ]; then
    first=${counts[-2]}
    last=${counts[-1]}
    printf 'from %d to %d files: qvinstall x %s, cp -r x %s (%s is linear)\n' "$first" "$last" \
        "$(ratio "${tq[$last]}" "${tq[$first]}")" "$(ratio "${tc[$last]}" "${tc[$first]}")" \
        "$(awk -v a="$last" -v b="$first" 'BEGIN {printf "%.2f", a / b}')"
    # Memory flat in the files: what it grows by, against cp's growth.
    least=${counts[0]}
    printf 'peak memory from %d to %d files: qvinstall + %s KB, cp -r + %s KB\n' "$least" "$last" \
        "$(awk -v a="${mq[$last]}" -v b="${mq[$least]}" 'BEGIN {if (a == "-" || b == "-") print "-"; else print a - b}')" \
        "$(awk -v a="${mc[$last]}" -v b="${mc[$least]}" 'BEGIN {if (a == "-" || b == "-") print "-"; else print a - b}')"
fi
