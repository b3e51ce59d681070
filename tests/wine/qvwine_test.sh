#!/usr/bin/env bash
# The Wine harness with stand-ins for wine, wineboot and wineserver on PATH: the
# first run says on stderr that it creates the prefix, later runs say nothing,
# and the program's arguments reach wine unchanged.
#   qvwine_test.sh QVWINE WORK_DIR
set -u
qvwine=$1 work=$2
rm -rf "$work" && mkdir -p "$work/bin"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cat >"$work/bin/wineboot" <<'STUB'
#!/bin/sh
touch "$WINEPREFIX/system.reg"
STUB
cat >"$work/bin/wineserver" <<'STUB'
#!/bin/sh
exit 0
STUB
cat >"$work/bin/wine" <<'STUB'
#!/bin/sh
[ "$1" = cmd ] && exit 0
printf '%s\n' "$@" >>"$WINEPREFIX.args"
STUB
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH" QV_WINEPREFIX="$work/prefix" QV_WINEHOME="$work/home"
mkdir -p "$work/prefix"

"$qvwine" prog.exe "a b" -P 2>"$work/err1" || fail "first run failed"
grep -q "qvwine: creating the Wine prefix $work/prefix" "$work/err1" ||
    fail "first run did not say that it creates the prefix: $(cat "$work/err1")"
"$qvwine" prog.exe 2>"$work/err2" || fail "second run failed"
[ ! -s "$work/err2" ] || fail "second run printed: $(cat "$work/err2")"
printf 'prog.exe\na b\n-P\nprog.exe\n' | cmp -s - "$work/prefix.args" ||
    fail "wine got other arguments: $(cat "$work/prefix.args")"

[ "$failures" -eq 0 ] && echo "qvwine: all checks passed"
exit $((failures > 0))
