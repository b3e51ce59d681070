#!/usr/bin/env bash
# Start-up cost: a minimal silent Quorvane setup (support folder, image, resource
# archive, script, clean-up) against a minimal silent NSIS installer, under Wine.
#   bench/startup/run.sh [RUNS]     (after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/wine-bench.sh
runs=${1:-21}
out=build/bench-startup
rm -rf "$out" && mkdir -p "$out"
command -v makensis >/dev/null || { echo "needs makensis (apt-get install nsis)"; exit 1; }
build/native/tools/qvscript bench/startup/minimal.qvs -o "$out/minimal.img"
build/native/tools/qvpack --stub build/win32/quorvane.exe --image "$out/minimal.img" -o "$out/setup.exe"
makensis -V1 "-XOutFile $PWD/$out/minimal-nsis.exe" bench/startup/minimal.nsi >/dev/null || { echo "makensis failed" >&2; exit 1; }

start_wine_server
compare "$runs" 7 "$out/setup.exe /s" 7 "$out/minimal-nsis.exe /S"
printf 'Quorvane minimal setup: median %.3f s\n' "$MEDIAN_A"
printf 'NSIS minimal installer: median %.3f s\n' "$MEDIAN_B"
printf 'ratio (Quorvane time / NSIS time): %.2f\n' "$(echo "$MEDIAN_A / $MEDIAN_B" | bc -l)"
