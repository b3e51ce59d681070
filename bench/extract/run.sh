#!/usr/bin/env bash
# Many small files under Wine: vro.lib called as the engine calls it (ExtractAll:
# list, then extract every listed name) against an NSIS installer of the same
# files (solid LZMA, and compression off) and a bare CopyFileA loop, runs
# interleaved, pinned first to one CPU, then to two (the Wine server with them). Payloads: A, 5,000 files of
# 2-6 KiB (4 KiB on average); B, 50,000 files of 1 KiB; and 10 files of 20 MiB
# for decoding speed and peak memory. Prints median seconds and ratios.
#   bench/extract/run.sh [RUNS]       (after scripts/build)
# QV_BASELINE_VRO=path/vro.lib adds a column for another build of the library
# (the same driver program beside it); QV_OURS_DIR takes the programs and vro.lib
# from another folder than build/win32; QV_EXTRACT_PAYLOADS picks payloads (a b big),
# QV_EXTRACT_PEERS the other programs (nsis-lzma nsis-off copy; makensis needs
# about three minutes for each installer of 50,000 files, made once).
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/wine-bench.sh
runs=${1:-5}
payloads=${QV_EXTRACT_PAYLOADS:-a b big}
peers=${QV_EXTRACT_PEERS:-nsis-lzma nsis-off copy}
command -v makensis >/dev/null || { echo "needs makensis (scripts/install-deps)"; exit 1; }
ours=${QV_OURS_DIR:-build/win32}
[ -n "${QV_OURS_DIR:-}" ] || cmake --build --preset win32 --target vro bench_extract bench_copy >/dev/null
work=$PWD/build/bench-extract
mkdir -p "$work"
win() { printf 'Z:%s' "${1//\//\\}"; }

# make_payload NAME FILES MIN_BYTES MAX_BYTES FILES_PER_FOLDER: word-like text, deterministic.
make_payload() {
    local dir=$work/$1
    [ -f "$dir.done" ] && return
    rm -rf "$dir" && mkdir -p "$dir"
    awk -v dir="$dir" -v n="$2" -v lo="$3" -v hi="$4" -v per="$5" 'BEGIN {
        srand(17); split("setup engine archive install registry value component the of and window file", w)
        for (i = 0; i < n; i++) {
            folder = sprintf("%s/d%04d", dir, int(i / per))
            if (i % per == 0) system("mkdir -p " folder)
            size = lo + int(rand() * (hi - lo + 1)); text = ""
            while (length(text) < size) text = text w[int(rand() * 12) + 1] " " int(rand() * 1000) "\n"
            name = sprintf("%s/f%06d.txt", folder, i)
            printf "%s", substr(text, 1, size) > name; close(name)
        } }'
    touch "$dir.done"
}

make_big_payload() {
    local dir=$work/big
    [ -f "$dir.done" ] && return
    rm -rf "$dir" && mkdir -p "$dir"
    for i in $(seq 0 9); do
        awk -v seed="$i" -v size=20971520 'BEGIN { srand(seed + 100); split("setup engine archive install registry value component the of and window file", w)
            for (n = 0; n < size; n += length(s)) { s = w[int(rand() * 12) + 1] " " int(rand() * 100000) "\n"; if (n + length(s) > size) s = substr(s, 1, size - n); printf "%s", s } }' \
            > "$dir/part$i.bin"
    done
    touch "$dir.done"
}

# Archive and installers of a payload (made once).
pack() {
    local name=$1
    [ -f "$work/$name.7z" ] || 7zz a -t7z -m0=LZMA2 -mx=5 -mmt=1 "$work/$name.7z" "$work/$name/*" >/dev/null
    for c in lzma off; do
        [[ " $peers " == *" nsis-$c "* ]] || continue
        # Under a temporary name first: an interrupted build is not taken for a finished one.
        [ -f "$work/$name-nsis-$c.exe" ] || {
            makensis -V1 "-DPAYLOAD=$work/$name" "-DCOMPRESSION=$c" "-XOutFile $work/$name-nsis-$c.tmp" \
                bench/extract/payload.nsi >/dev/null
            mv "$work/$name-nsis-$c.tmp" "$work/$name-nsis-$c.exe"
        }
    done
}

for p in $payloads; do
    case $p in
        a) make_payload a 5000 2048 6144 100 ;;
        b) make_payload b 50000 1024 1024 100 ;;
        big) make_big_payload ;;
    esac
    pack "$p"
done

programs=(ours)
baseline=
if [ -n "${QV_BASELINE_VRO:-}" ]; then
    baseline=$work/baseline
    mkdir -p "$baseline"
    cp "$ours/bench_extract.exe" "$baseline/"
    cp "$QV_BASELINE_VRO" "$baseline/vro.lib"
    programs+=(baseline)
fi
# shellcheck disable=SC2206
programs+=($peers)

# run_one PROGRAM PAYLOAD TARGET: the command line of one program.
command_of() {
    local out
    out=$(win "$3")
    case $1 in
        ours) echo "$ours/bench_extract.exe $(win "$work/$2.7z") $out" ;;
        baseline) echo "$baseline/bench_extract.exe $(win "$work/$2.7z") $out" ;;
        nsis-lzma) echo "$work/$2-nsis-lzma.exe /S /D=$out" ;;
        nsis-off) echo "$work/$2-nsis-off.exe /S /D=$out" ;;
        copy) echo "$ours/bench_copy.exe $(win "$work/$2") $out" ;;
    esac
}

start_wine_server
declare -A med
for cpus in ${QV_EXTRACT_CPU_SETS:-0 0,1}; do
    export QV_BENCH_CPUS=$cpus
    pin_wine_server "$cpus"
    echo "== CPUs $cpus, $runs interleaved runs, load: $(cut -d' ' -f1-3 /proc/loadavg)"
    for p in $payloads; do
        declare -A times=()
        for r in $(seq "$runs"); do
            for prog in "${programs[@]}"; do
                out=$work/out-$prog
                rm -rf "$out"
                sync  # no run pays for the pending disk writes of the one before
                # shellcheck disable=SC2046
                times[$prog]+="$(time_one 0 $(command_of "$prog" "$p" "$out")) "
            done
        done
        rm -rf "$work"/out-*
        line="payload $p:"
        for prog in "${programs[@]}"; do
            med[$cpus,$p,$prog]=$(printf '%s\n' ${times[$prog]} | median)
            line+=$(printf ' %s %.3f s;' "$prog" "${med[$cpus,$p,$prog]}")
        done
        echo "$line"
        unset times
        [[ " $peers " == *" nsis-lzma "* ]] || continue
        line="  ratios to NSIS LZMA:"
        for prog in "${programs[@]}"; do
            line+=$(printf ' %s %.2f;' "$prog" "$(echo "${med[$cpus,$p,$prog]} / ${med[$cpus,$p,nsis-lzma]}" | bc -l)")
        done
        echo "$line"
    done
    if [[ " $payloads " == *" a "* && " $payloads " == *" b "* ]]; then
        line="  50,000 / 5,000 files:"
        for prog in "${programs[@]}"; do
            line+=$(printf ' %s %.2f;' "$prog" "$(echo "${med[$cpus,b,$prog]} / ${med[$cpus,a,$prog]}" | bc -l)")
        done
        echo "$line"
    fi
done

# Peak memory of the extraction of the large files (resident set, KiB -> MiB).
if [[ " $payloads " == *" big "* ]] && command -v /usr/bin/time >/dev/null; then
    for prog in ours ${baseline:+baseline}; do
        rm -rf "$work/out-$prog"
        # shellcheck disable=SC2046
        /usr/bin/time -f '%M' -o "$work/rss" taskset -c 0 wine $(command_of "$prog" big "$work/out-$prog") >/dev/null 2>&1
        printf 'peak memory, 10 files of 20 MiB, %s: %.1f MiB\n' "$prog" "$(echo "$(cat "$work/rss") / 1024" | bc -l)"
        rm -rf "$work/out-$prog"
    done
fi
