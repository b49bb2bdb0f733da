#!/usr/bin/env bash
# iusql, the driver manager's wide-character client, against the driver: it
# connects with SQLDriverConnectW, prepares with SQLPrepareW, names columns
# with SQLColAttributeW and reads errors with SQLGetDiagRecW.
# Usage: iusql_test.sh DRIVER_PATH
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/odbc_env.sh"
command -v iusql >/dev/null || { echo "iusql not found (Debian package unixodbc)" >&2; exit 1; }
qn_odbc_env "$1"
# iusql copies its own input line onto itself with strncpy and keeps its
# line buffer to the end, which the address sanitizer stops at when the
# checked driver is preloaded: its string and leak checks are left out for
# iusql (the C test, tests/odbc/wide.c, checks the driver's wide calls with
# both on).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}replace_str=0:detect_leaks=0"
out="$QN_ODBC_DIR/iusql.txt"
fail() { echo "iusql: $1" >&2; cat "$out" >&2; exit 1; }
# iusql widens each byte of its input to one unit by itself (and narrows
# what it reads back the same way), so non-ASCII text reaches the driver as
# other characters; the names and messages it reads back survive the round
# trip through the driver's conversions both ways.
printf '%s\n' "SELECT 1 AS \"名前😀\", 'ok' AS plain" "SELECT DATE '名前'" |
  qn_odbc_run iusql qnodbc -b -v > "$out" 2>&1 || true
grep -q '名前😀' "$out" || fail "the column name did not come back"
grep -q 'ok' "$out" || fail "the value did not come back"
grep -q '1 rows fetched' "$out" || fail "the statement did not run"
grep -q 'unterminated' "$out" && fail "a statement was cut"
grep -q "Invalid datetime format at position 13: '名前'" "$out" ||
  fail "the error message did not come back"
# The trace shows the wide calls by their own names.
echo "SELECT 1 AS one" | qn_odbc_run iusql qntrace -b -v > /dev/null
grep -q 'SQLPrepareW(0x[0-9a-f]*, "SELECT 1 AS one"{SQL_NTS}) returns SQL_SUCCESS' \
  "$QN_ODBC_DIR/trace.log" || { cat "$QN_ODBC_DIR/trace.log" >&2; fail "no SQLPrepareW entry"; }
grep -q 'SQLDriverConnectW' "$QN_ODBC_DIR/trace.log" || fail "no SQLDriverConnectW entry"
echo "iusql: wide calls as expected"
