#!/usr/bin/env bash
# Runs pyodbc_tables_test.py on the PostgreSQL back end: a private server
# (pg_server.sh), data source qntables, QN_TABLES_BACKEND=postgresql.
# Usage: pyodbc_tables_pg_test.sh DRIVER_PATH
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[[ "${1:-}" == --beside-server ]] || exec "$here/pg_server.sh" "$0" --beside-server "$@"
shift
source "$here/odbc_env.sh"
source "$here/pg_env.sh"
# The system interpreter, which the Debian package's pyodbc belongs to.
py=/usr/bin/python3
[[ -x "$py" ]] || py="$(command -v python3)"
"$py" -c 'import pyodbc' 2>/dev/null || { echo "pyodbc not found (Debian package python3-pyodbc)" >&2; exit 1; }
qn_odbc_env "$1"
qn_pg_dsn qntables
# Leak checking is off for the interpreter, as in pyodbc_test.sh.
QN_TABLES_BACKEND=postgresql ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  qn_odbc_run "$py" "$here/pyodbc_tables_test.py"
