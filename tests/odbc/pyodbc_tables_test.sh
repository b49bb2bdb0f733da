#!/usr/bin/env bash
# Runs pyodbc_tables_test.py on the SQLite back end: a database file in a
# temporary directory, data source qntables. Usage: pyodbc_tables_test.sh DRIVER_PATH
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/odbc_env.sh"
# The system interpreter, which the Debian package's pyodbc belongs to.
py=/usr/bin/python3
[[ -x "$py" ]] || py="$(command -v python3)"
"$py" -c 'import pyodbc' 2>/dev/null || { echo "pyodbc not found (Debian package python3-pyodbc)" >&2; exit 1; }
qn_odbc_env "$1"
cat >> "$QN_ODBC_DIR/odbc.ini" <<INI

[qntables]
Driver = QnODBC
Backend = sqlite
Database = $QN_ODBC_DIR/tables.sqlite
INI
# Leak checking is off for the interpreter, as in pyodbc_test.sh.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" qn_odbc_run "$py" "$here/pyodbc_tables_test.py"
