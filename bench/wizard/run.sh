#!/usr/bin/env bash
# Time from process start to the first wizard page painted: the example setup
# (its welcome page, with all six pages preloaded) against an NSIS installer with
# a Modern UI 2 welcome page, both under Wine on a private Xvfb display, pinned to
# one CPU beside a persistent wineserver, runs interleaved; prints the medians and
# the ratio.
#   bench/wizard/run.sh [RUNS]     (after scripts/build)
# Xvfb has no window manager, and Wine waits up to 2 s for one to confirm that a
# window with a caption went away (the start-up form before the first page). So
# both run in a prefix of their own with Wine's X11 "Managed" setting off
# (QV_WINE_MANAGED=N, the default); QV_WINE_MANAGED=Y keeps Wine's default.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-15}
out=build/bench-wizard
rm -rf "$out" && mkdir -p "$out/res"
command -v makensis >/dev/null || { echo "needs makensis (apt-get install nsis)"; exit 1; }
i686-w64-mingw32-g++ -O2 -static -o "$out/first-page-probe.exe" bench/wizard/FirstPageProbe.cpp
cp build/win32/forms/*.dfm build/win32/forms/*.vrof "$out/res/"
build/native/tools/qvscript examples/example.qvs -o "$out/setup.img"
build/native/tools/qvpack --stub build/win32/quorvane.exe --image "$out/setup.img" \
    --resources "$out/res" -o "$out/setup.exe"
makensis -V1 "-XOutFile $PWD/$out/welcome-nsis.exe" bench/wizard/welcome.nsi >/dev/null ||
    { echo "makensis failed" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then exec scripts/with-xvfb "$0" "$@"; fi
. bench/wine-bench.sh
managed=${QV_WINE_MANAGED:-N}
export QV_WINEPREFIX=$PWD/build/wineprefix-bench-managed-$managed
tests/wine/qvwine  # the prefix, created on first use
export WINEPREFIX=$QV_WINEPREFIX WINEDEBUG=-all HOME=$PWD/build/winehome
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$managed" /f >/dev/null 2>&1
wineserver -p 120 </dev/null >/dev/null 2>&1 &
trap 'wineserver -k 2>/dev/null || true' EXIT
sleep 1
probe() {
    taskset -c 0 wine "$out/first-page-probe.exe" "$1" "$(winepath -w "$2")" </dev/null 2>/dev/null |
        tr -d '\r' | tail -1
}
probe TPoolTemplate "$out/setup.exe" >/dev/null  # warm the caches once
probe '#32770' "$out/welcome-nsis.exe" >/dev/null
qa=() qb=()
for _ in $(seq "$runs"); do
    qa+=("$(probe TPoolTemplate "$out/setup.exe")")
    qb+=("$(probe '#32770' "$out/welcome-nsis.exe")")
done
a=$(printf '%s\n' "${qa[@]}" | median)
b=$(printf '%s\n' "${qb[@]}" | median)
printf 'Quorvane example setup, first page painted: median %.1f ms (%s)\n' "$a" "${qa[*]}"
printf 'NSIS MUI2 welcome page painted:            median %.1f ms (%s)\n' "$b" "${qb[*]}"
printf 'ratio (Quorvane time / NSIS time): %.2f   (Wine X11 Managed=%s)\n' "$(echo "$a / $b" | bc -l)" "$managed"
# On a machine that other work shares, the fastest runs show the times without
# waiting for the CPU.
fa=$(printf '%s\n' "${qa[@]}" | sort -g | head -1)
fb=$(printf '%s\n' "${qb[@]}" | sort -g | head -1)
printf 'fastest runs: %.1f ms vs %.1f ms, ratio %.2f\n' "$fa" "$fb" "$(echo "$fa / $fb" | bc -l)"
