#!/usr/bin/env bash
# Interpreter speed: the same 1,000,000-command loop in a Quorvane setup and in an
# NSIS installer, both run silently under Wine, pinned to one CPU.
#   bench/interpreter/run.sh [RUNS]     (after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/wine-bench.sh
runs=${1:-5}
out=build/bench-interpreter
mkdir -p "$out"
command -v makensis >/dev/null || { echo "needs makensis (apt-get install nsis)"; exit 1; }
build/native/tools/qvscript bench/interpreter/loop.qvs -o "$out/loop.img"
build/native/tools/qvpack --stub build/win32/quorvane.exe --image "$out/loop.img" -o "$out/loop-quorvane.exe"
makensis -V1 "-XOutFile $PWD/$out/loop-nsis.exe" bench/interpreter/loop.nsi >/dev/null || { echo "makensis failed" >&2; exit 1; }

start_wine_server
compare "$runs" 7 "$out/loop-quorvane.exe /s" 7 "$out/loop-nsis.exe /S"
commands=1000000
printf 'Quorvane: %.3f s  (%.0f commands/s)\n' "$MEDIAN_A" "$(echo "$commands / $MEDIAN_A" | bc -l)"
printf 'NSIS:     %.3f s  (%.0f instructions/s)\n' "$MEDIAN_B" "$(echo "$commands / $MEDIAN_B" | bc -l)"
printf 'ratio (Quorvane speed / NSIS speed): %.2f\n' "$(echo "$MEDIAN_B / $MEDIAN_A" | bc -l)"
