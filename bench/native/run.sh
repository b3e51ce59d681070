#!/usr/bin/env bash
# The native engine installing files from the data folder, silently under Wine:
# payload A (5,000 files of 4 KiB in 50 nested folders) and payload B (10 files of
# 20 MiB), against NSIS installers of the same files (compression off, and solid
# LZMA) and a bare CreateDirectoryA + CopyFileA loop; ours once with the undo log
# (NATIVE_LOGGING default), once with the undo log but without the write-ahead
# record (NATIVE_WRITEAHEAD "FALSE") and once without either (NATIVE_LOGGING
# "FALSE"). Runs interleaved, pinned to one CPU with the persistent Wine server.
# Prints median seconds and the ratios to NSIS without compression and to the
# copy loop.
#   bench/native/run.sh [RUNS]       (after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/wine-bench.sh
runs=${1:-5}
command -v makensis >/dev/null || { echo "needs makensis (scripts/install-deps)"; exit 1; }
cmake --build --preset win32 --target quorvane vro bench_copy >/dev/null
work=$PWD/build/bench-native
mkdir -p "$work"
win() { printf 'Z:%s' "${1//\//\\}"; }
product='{5B1D6B7E-3C0F-4B7A-9E55-0C1A2B3C4D5E}'

# Word-like text, deterministic: make_payload NAME FILES BYTES FILES_PER_FOLDER
# (folders nested two deep: dNN\eNN\).
make_payload() {
    local dir=$work/$1
    [ -f "$dir.done" ] && return
    rm -rf "$dir" && mkdir -p "$dir"
    python3 - "$dir" "$2" "$3" "$4" <<'PY'
import os, random, sys
folder, count, size, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(17)
words = "setup engine archive install registry value component the of and window file".split()
block = " ".join(f"{rng.choice(words)} {rng.randrange(100000)}" for _ in range(400000)).encode()
for i in range(count):
    group = i // per
    sub = os.path.join(folder, f"d{group // 10:02d}", f"e{group % 10:02d}")
    os.makedirs(sub, exist_ok=True)
    start = (i * 7919) % (len(block) - min(size, len(block) // 2))
    data = (block * (size // len(block) + 2))[start:start + size]
    with open(os.path.join(sub, f"f{i:06d}.bin"), "wb") as f:
        f.write(data)
PY
    touch "$dir.done"
}

# The setup of a payload, built with our tools: one "Install Files" of the whole
# folder into TARGET (given on the command line); "Apply Changes" writes the
# undo log (logging on) or finds it switched off.
make_setup() {
    local name=$1 logging=$2 out=$work/$1-setup-$2
    rm -rf "$out"  # made anew: the engine may have changed
    cat >"$work/$name-$logging.qvs" <<QVS
[Setup]
ProductCode = $product
ProductTitle = Native Bench
[Script]
Set Variable: NATIVE_ENGINE | TRUE
$([ "$logging" = off ] && echo "Set Variable: NATIVE_LOGGING | FALSE" || true)
$([ "$logging" = nowal ] && echo "Set Variable: NATIVE_WRITEAHEAD | FALSE" || true)
@files $work/$name
Install Files: | | \$TARGET\$ | | | | | | | | |
Apply Changes: | RESULT | TRUE | FALSE
QVS
    build/native/tools/qvscript "$work/$name-$logging.qvs" -o "$work/$name-$logging.img" >/dev/null
    build/native/tools/qvpack --stub build/win32/quorvane.exe --image "$work/$name-$logging.img" \
        --files "$work/$name-$logging.img.files" -o "$out/setup.exe" >/dev/null
}

make_nsis() {
    local name=$1 c=$2
    [ -f "$work/$name-nsis-$c.exe" ] ||
        makensis -V1 "-DPAYLOAD=$work/$name" "-DCOMPRESSION=$c" "-XOutFile $work/$name-nsis-$c.exe" \
            bench/extract/payload.nsi >/dev/null
}

make_payload a 5000 4096 100
make_payload b 10 20971520 10
for p in a b; do
    make_setup "$p" on
    make_setup "$p" off
    make_setup "$p" nowal
    make_nsis "$p" off
    make_nsis "$p" lzma
done

programs=(ours ours-nowal ours-nolog nsis-off nsis-lzma copy)
command_of() {
    local out
    out=$(win "$3")
    case $1 in
        ours) echo "$work/$2-setup-on/setup.exe /s TARGET=$out\\" ;;
        ours-nolog) echo "$work/$2-setup-off/setup.exe /s TARGET=$out\\" ;;
        ours-nowal) echo "$work/$2-setup-nowal/setup.exe /s TARGET=$out\\" ;;
        nsis-off) echo "$work/$2-nsis-off.exe /S /D=$out" ;;
        nsis-lzma) echo "$work/$2-nsis-lzma.exe /S /D=$out" ;;
        copy) echo "build/win32/bench_copy.exe $(win "$work/$2") $out" ;;
    esac
}

start_wine_server
export QV_BENCH_CPUS=0
pin_wine_server 0  # the server does much of the file work: on the same CPU
echo "== CPU 0, $runs interleaved runs, load: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A med
for p in a b; do
    declare -A times=()
    for r in $(seq "$runs"); do
        for prog in "${programs[@]}"; do
            out=$work/out-$prog
            rm -rf "$out"
            # Each run installs afresh: no undo log of an earlier run to append to,
            # and no registration of one (the engine cache folder that holds the log).
            for log in "$WINEPREFIX"/drive_c/ProgramData/*/"$product".native.data.log; do
                [ -e "$log" ] && rm -rf "$(dirname "$log")"
            done
            sync  # no run pays for the pending disk writes of the one before
            # shellcheck disable=SC2046
            times[$prog]+="$(time_one 0 $(command_of "$prog" "$p" "$out")) "
        done
    done
    # Every program installed every file.
    for prog in "${programs[@]}"; do
        n=$(find "$work/out-$prog" -type f | wc -l)
        [ "$n" -eq "$(find "$work/$p" -type f | wc -l)" ] || { echo "$prog installed $n files" >&2; exit 1; }
    done
    rm -rf "$work"/out-*
    line="payload $p:"
    for prog in "${programs[@]}"; do
        med[$p,$prog]=$(printf '%s\n' ${times[$prog]} | median)
        line+=$(printf ' %s %.3f s;' "$prog" "${med[$p,$prog]}")
    done
    echo "$line"
    line="  ratios to NSIS off / to the copy loop:"
    for prog in "${programs[@]}"; do
        line+=$(printf ' %s %.2f / %.2f;' "$prog" \
            "$(echo "${med[$p,$prog]} / ${med[$p,nsis-off]}" | bc -l)" \
            "$(echo "${med[$p,$prog]} / ${med[$p,copy]}" | bc -l)")
    done
    echo "$line"
    unset times
done
