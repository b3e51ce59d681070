#!/usr/bin/env bash
# Interpreter speed: the same 1,000,000-command loop in a Quorvane setup and in an
# NSIS installer, both run silently under Wine, pinned to one CPU.
#   bench/interpreter/run.sh [RUNS]     (after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-5}
out=build/bench-interpreter
mkdir -p "$out"
command -v makensis >/dev/null || { echo "needs makensis (apt-get install nsis)"; exit 1; }
build/native/tools/qvscript bench/interpreter/loop.qvs -o "$out/loop.img"
build/native/tools/qvpack --stub build/win32/quorvane.exe --image "$out/loop.img" -o "$out/loop-quorvane.exe"
makensis -V1 "-XOutFile $PWD/$out/loop-nsis.exe" bench/interpreter/loop.nsi >/dev/null || { echo "makensis failed" >&2; exit 1; }

tests/wine/qvwine  # the prefix, and a running server
export WINEPREFIX=$PWD/build/wineprefix WINEDEBUG=-all HOME=$PWD/build/winehome
wineserver -p 60 </dev/null >/dev/null 2>&1 &
trap 'wineserver -k 2>/dev/null || true' EXIT
sleep 1

time_one() {  # prints seconds of one run, checks the exit code
    local exe=$1 start end code
    start=$(date +%s.%N)
    set +e
    taskset -c 0 wine "$exe" /s </dev/null >/dev/null 2>&1
    code=$?
    set -e
    end=$(date +%s.%N)
    [ "$code" -eq 7 ] || { echo "$exe exited with $code, expected 7" >&2; exit 1; }
    echo "$end - $start" | bc -l
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

q=$(for _ in $(seq "$runs"); do time_one "$out/loop-quorvane.exe"; done | median)
n=$(for _ in $(seq "$runs"); do time_one "$out/loop-nsis.exe"; done | median)
commands=1000000
printf 'Quorvane: %.3f s  (%.0f commands/s)\n' "$q" "$(echo "$commands / $q" | bc -l)"
printf 'NSIS:     %.3f s  (%.0f instructions/s)\n' "$n" "$(echo "$commands / $n" | bc -l)"
printf 'ratio (Quorvane speed / NSIS speed): %.2f\n' "$(echo "$n / $q" | bc -l)"
