# Helpers for benchmarks that run Windows programs under Wine, side by side,
# pinned to one CPU (QV_BENCH_CPUS, a taskset list, default 0) with a persistent
# Wine server. Source it from a bench script.

start_wine_server() {
    # The checkout's prefix, or QV_WINEPREFIX (a bench of its own beside running tests).
    tests/wine/qvwine  # the prefix, created on first use
    export WINEPREFIX=${QV_WINEPREFIX:-$PWD/build/wineprefix} WINEDEBUG=-all
    export HOME=$(dirname "$WINEPREFIX")/winehome
    wineserver -p 120 </dev/null >/dev/null 2>&1 &
    trap 'wineserver -k 2>/dev/null || true' EXIT
    sleep 1
}

# Restarts the Wine server and its background processes pinned to CPUS (a taskset
# list): the server does much of a program's file-system work, so a comparison
# pinned to one CPU must pin it too. After start_wine_server.
#   pin_wine_server CPUS
pin_wine_server() {
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    taskset -c "$1" wineserver -p 120 </dev/null >/dev/null 2>&1 &
    sleep 1
    taskset -c "$1" wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# Seconds of one run of a Windows program; the run must end with the expected code.
#   time_one EXPECTED_CODE PROGRAM ARGS...
time_one() {
    local expected=$1 start end code
    shift
    start=$(date +%s.%N)
    set +e
    taskset -c "${QV_BENCH_CPUS:-0}" wine "$@" </dev/null >/dev/null 2>&1
    code=$?
    set -e
    end=$(date +%s.%N)
    [ "$code" -eq "$expected" ] || { echo "$1 exited with $code, expected $expected" >&2; exit 1; }
    echo "$end - $start" | bc -l
}

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Median of RUNS interleaved runs of each of two programs (A and B alternate, so
# a change in the machine's load touches both alike). Sets MEDIAN_A, MEDIAN_B.
#   compare RUNS CODE_A "A..." CODE_B "B..."
compare() {
    local runs=$1 code_a=$2 a=$3 code_b=$4 b=$5 i ta=() tb=()
    for i in $(seq "$runs"); do
        # shellcheck disable=SC2086
        ta+=("$(time_one "$code_a" $a)")
        # shellcheck disable=SC2086
        tb+=("$(time_one "$code_b" $b)")
    done
    MEDIAN_A=$(printf '%s\n' "${ta[@]}" | median)
    MEDIAN_B=$(printf '%s\n' "${tb[@]}" | median)
}
