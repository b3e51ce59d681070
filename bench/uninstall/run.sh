#!/usr/bin/env bash
# Uninstall under Wine: a native Quorvane install of payload A (5,000 files of
# 2-6 KiB in 50 folders) removed by a silent maintenance run (REMOVE=TRUE
# MODIFY=FALSE, as the uninstall entry says: the native log undone newest
# first, the registration and the engine cache removed) against the NSIS
# uninstaller of the same files (RMDir /r, run in place with _?= so that it
# does not relaunch itself). Then the cost of the write-ahead record on the
# install: the same install with the record and with NATIVE_WRITEAHEAD=FALSE.
# Beside them, what a run costs with nothing to remove (start-up and end of
# each program), so that the per-file part shows. Every timed removal starts
# after a sync, so that neither side pays for the other's pending disk writes.
# Runs interleaved, pinned to one CPU; prints medians and ratios.
#   bench/uninstall/run.sh [RUNS]       (after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/wine-bench.sh
runs=${1:-5}
command -v makensis >/dev/null || { echo "needs makensis (scripts/install-deps)"; exit 1; }
work=$PWD/build/bench-uninstall
mkdir -p "$work"
win() { printf 'Z:%s' "${1//\//\\}"; }

# Payload A: 5,000 files of 2-6 KiB, 100 per folder, word-like text, deterministic.
if [ ! -f "$work/a.done" ]; then
    rm -rf "$work/a" && mkdir -p "$work/a"
    awk -v dir="$work/a" 'BEGIN {
        srand(17); split("setup engine archive install registry value component the of and window file", w)
        for (i = 0; i < 5000; i++) {
            folder = sprintf("%s/d%04d", dir, int(i / 100))
            if (i % 100 == 0) system("mkdir -p " folder)
            size = 2048 + int(rand() * 4097); text = ""
            while (length(text) < size) text = text w[int(rand() * 12) + 1] " " int(rand() * 1000) "\n"
            name = sprintf("%s/f%06d.txt", folder, i)
            printf "%s", substr(text, 1, size) > name; close(name)
        } }'
    touch "$work/a.done"
fi

cat > "$work/payload.qvs" <<'QVS'
[Setup]
ProductCode = {3F6A2D81-7C4B-4E19-A0D5-6B8E1C2F9A47}
ProductTitle = Quorvane Bench Uninstall
[Script]
Set Variable: REMOVE | FALSE
Set Variable: NATIVE_ENGINE | TRUE
Set Variable: DELAYUNTIL_APPLYCHANGES | TRUE
If: REMOVE | 0 | TRUE
Apply Changes: | RESULT | FALSE | TRUE
Else
@files a
Install Files: | | C:\QvBenchUninstall\quorvane\ | | | | | | | | |
Write Registry: | 2 | Software\QvBenchUninstall | Installed | yes | TRUE |
Apply Changes: | RESULT | TRUE | FALSE
End
QVS
build/native/tools/qvscript "$work/payload.qvs" -o "$work/payload.img"
build/native/tools/qvpack --stub build/win32/quorvane.exe --image "$work/payload.img" \
    --files "$work/payload.img.files" -o "$work/qv/setup.exe" >/dev/null
[ -f "$work/nsis.exe" ] ||
    makensis -V1 "-DPAYLOAD=$work/a" "-XOutFile $work/nsis.exe" bench/uninstall/payload.nsi >/dev/null

start_wine_server
drive=$WINEPREFIX/drive_c/QvBenchUninstall
qv=$work/qv/setup.exe
nsis_uninst="$drive/nsis/uninst.exe"
declare -a t_qv t_nsis t_with t_without t_qv_empty t_nsis_empty
for r in $(seq "$runs"); do
    # Quorvane: install (not timed), then the timed removal.
    time_one 0 "$qv" /s >/dev/null
    sync
    t_qv+=("$(time_one 0 "$qv" /s REMOVE=TRUE MODIFY=FALSE)")
    [ ! -d "$drive/quorvane" ] || { echo "the Quorvane uninstall left $drive/quorvane" >&2; exit 1; }
    # With nothing installed: the removal run finds no log.
    sync
    t_qv_empty+=("$(time_one 0 "$qv" /s REMOVE=TRUE MODIFY=FALSE)")
    # NSIS: install (not timed), then the timed uninstaller.
    time_one 0 "$work/nsis.exe" /S >/dev/null
    mkdir -p "$drive/nsis-empty" && cp "$nsis_uninst" "$drive/nsis-empty/"
    sync
    t_nsis+=("$(time_one 0 "$nsis_uninst" /S "_?=C:\\QvBenchUninstall\\nsis")")
    rm -rf "$drive/nsis"  # the uninstaller run in place keeps itself
    # The uninstaller alone in its folder.
    sync
    t_nsis_empty+=("$(time_one 0 "$drive/nsis-empty/uninst.exe" /S "_?=C:\\QvBenchUninstall\\nsis-empty")")
    rm -rf "$drive/nsis-empty"
    # The install with and without the write-ahead record, each removed again.
    sync
    t_with+=("$(time_one 0 "$qv" /s)")
    time_one 0 "$qv" /s REMOVE=TRUE MODIFY=FALSE >/dev/null
    sync
    t_without+=("$(time_one 0 "$qv" /s NATIVE_WRITEAHEAD=FALSE)")
    time_one 0 "$qv" /s REMOVE=TRUE MODIFY=FALSE >/dev/null
done
m() { printf '%s\n' "$@" | median; }
qv_med=$(m "${t_qv[@]}"); nsis_med=$(m "${t_nsis[@]}")
with_med=$(m "${t_with[@]}"); without_med=$(m "${t_without[@]}")
qv_empty=$(m "${t_qv_empty[@]}"); nsis_empty=$(m "${t_nsis_empty[@]}")
echo "== payload A (5,000 files), $runs interleaved runs, CPU ${QV_BENCH_CPUS:-0}"
for name in t_qv t_nsis t_qv_empty t_nsis_empty t_with t_without; do
    declare -n runs_of=$name
    printf '%s:' "$name"; printf ' %.3f' "${runs_of[@]}"; echo
done
printf 'uninstall: Quorvane %.3f s, NSIS %.3f s, ratio %.2f\n' "$qv_med" "$nsis_med" \
    "$(echo "$qv_med / $nsis_med" | bc -l)"
printf 'nothing to remove: Quorvane %.3f s, NSIS %.3f s; per-file part: Quorvane %.3f s, NSIS %.3f s, ratio %.2f\n' \
    "$qv_empty" "$nsis_empty" "$(echo "$qv_med - $qv_empty" | bc -l)" \
    "$(echo "$nsis_med - $nsis_empty" | bc -l)" \
    "$(echo "($qv_med - $qv_empty) / ($nsis_med - $nsis_empty)" | bc -l)"
printf 'install: with the write-ahead record %.3f s, without %.3f s, cost %.1f %%\n' \
    "$with_med" "$without_med" "$(echo "($with_med / $without_med - 1) * 100" | bc -l)"
rm -rf "$drive"
