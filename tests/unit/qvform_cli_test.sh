#!/usr/bin/env bash
# qvform on the command line: the stock pages compile and print back as they
# stand; faults give exit code 1 with a message, misuse exit code 2.
#   qvform_cli_test.sh QVFORM STOCK_PAGES_DIR WORK_DIR
set -u
qvform=$1 forms=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect CODE PATTERN COMMAND...: exit code CODE and PATTERN in stderr.
expect() {
    local code=$1 pattern=$2
    shift 2
    "$@" >"$work/out" 2>"$work/err"
    local got=$?
    [ "$got" -eq "$code" ] || fail "$* gave exit code $got, expected $code"
    grep -q -- "$pattern" "$work/err" || fail "$* printed no '$pattern': $(cat "$work/err")"
}

for page in welcome license destination features progress finish maintenance; do
    "$qvform" compile "$forms/$page.txt" -o "$work/$page.dfm" || fail "compile $page"
    "$qvform" text "$work/$page.dfm" >"$work/$page.txt" || fail "text $page"
    cmp -s "$forms/$page.txt" "$work/$page.txt" || fail "text of $page.dfm differs from $page.txt"
    "$qvform" text "$work/$page.dfm" -o "$work/$page.2.txt" && cmp -s "$work/$page.txt" "$work/$page.2.txt" ||
        fail "text -o of $page"
done

printf 'object Page: TPoolTemplate\n  object Grid: TStringGrid\n  end\nend\n' >"$work/unknown.txt"
expect 1 "class 'TStringGrid' is not a dialog component class" \
    "$qvform" compile "$work/unknown.txt" -o "$work/unknown.dfm"
[ ! -e "$work/unknown.dfm" ] || fail "a dialog file was written for a form with an unknown class"

printf 'object Page: TPoolTemplate\n  Caption = '"'"'open\nend\n' >"$work/broken.txt"
expect 1 "qvform: .*broken.txt:2: unterminated string" "$qvform" compile "$work/broken.txt" -o "$work/broken.dfm"

head -c 40 "$work/welcome.dfm" >"$work/cut.dfm"
expect 1 "Invalid stream format" "$qvform" text "$work/cut.dfm"
expect 1 "cannot open" "$qvform" text "$work/none.dfm"
expect 2 "usage" "$qvform" compile "$work/unknown.txt"
expect 2 "usage" "$qvform" frobnicate "$work/unknown.txt"

[ "$failures" -eq 0 ] && echo "qvform: all checks passed"
exit $((failures > 0))
