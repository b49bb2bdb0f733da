#!/usr/bin/env bash
# Runs tests/odbc/isql_script.sql through isql and unixODBC's driver manager
# against the driver and compares the output with isql_expected.txt.
# Usage: isql_test.sh DRIVER_PATH [--update]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/odbc_env.sh"
command -v isql >/dev/null || { echo "isql not found (Debian package unixodbc)" >&2; exit 1; }
qn_odbc_env "$1"
out="$QN_ODBC_DIR/out.txt"
# One statement per line; -b batch, -v verbose errors, -d| delimited, -c names.
qn_odbc_run isql qnodbc -b -v -c '-d|' < "$here/isql_script.sql" > "$out" 2>&1 || true
if [[ "${2:-}" == "--update" ]]; then
  cp "$out" "$here/isql_expected.txt"
  echo "updated $here/isql_expected.txt"
  exit 0
fi
diff -u "$here/isql_expected.txt" "$out"
# The trace data source writes entries of every call to its trace file.
echo "SELECT 1 AS one" | qn_odbc_run isql qntrace -b -v > /dev/null
grep -q 'SQLPrepare(0x[0-9a-f]*, "SELECT 1 AS one"{15}) returns SQL_SUCCESS' "$QN_ODBC_DIR/trace.log"
grep -q 'SQLConnect' "$QN_ODBC_DIR/trace.log"
echo "isql: output and trace as expected"
