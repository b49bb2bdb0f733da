#!/usr/bin/env bash
# Runs pyodbc_test.py against the driver. Usage: pyodbc_test.sh DRIVER_PATH
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/odbc_env.sh"
# The system interpreter, which the Debian package's pyodbc belongs to.
py=/usr/bin/python3
[[ -x "$py" ]] || py="$(command -v python3)"
"$py" -c 'import pyodbc' 2>/dev/null || { echo "pyodbc not found (Debian package python3-pyodbc)" >&2; exit 1; }
qn_odbc_env "$1"
# The interpreter keeps much of what it allocates until exit on purpose, so
# leak checking is off for it; the isql and C program runs check the driver
# for leaks.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" qn_odbc_run "$py" "$here/pyodbc_test.py"
