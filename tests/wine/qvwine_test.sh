#!/usr/bin/env bash
# The Wine harness with stand-ins for wine, wineboot and wineserver on PATH: the
# first run says on stderr that it creates the prefix, later runs say nothing,
# and the program's arguments reach wine unchanged; a prefix with a template is a
# copy of it (nothing booted), and a template that is not a prefix is refused.
#   qvwine_test.sh QVWINE WORK_DIR
set -u
qvwine=$1 work=$2
rm -rf "$work" && mkdir -p "$work/bin"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cat >"$work/bin/wineboot" <<'STUB'
#!/bin/sh
touch "$WINEPREFIX/system.reg" "$WINEPREFIX/boot"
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

mkdir -p "$work/template/drive_c"
touch "$work/template/system.reg" "$work/template/drive_c/marker"
QV_WINEPREFIX="$work/copy" QV_WINEPREFIX_TEMPLATE="$work/template" "$qvwine" 2>"$work/err3" ||
    fail "the copy failed"
grep -q "qvwine: creating the Wine prefix $work/copy as a copy of $work/template" "$work/err3" ||
    fail "the copy did not say so: $(cat "$work/err3")"
[ -f "$work/copy/drive_c/marker" ] && [ -f "$work/copy/system.reg" ] ||
    fail "the copy lacks the template's files"
[ ! -e "$work/copy/boot" ] || fail "the copy was booted"
if QV_WINEPREFIX="$work/other" QV_WINEPREFIX_TEMPLATE="$work/none" "$qvwine" 2>"$work/err4"; then
    fail "a missing template was taken"
fi
[ ! -e "$work/other/system.reg" ] || fail "a prefix was made without its template"

[ "$failures" -eq 0 ] && echo "qvwine: all checks passed"
exit $((failures > 0))
