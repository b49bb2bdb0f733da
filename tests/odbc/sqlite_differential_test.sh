#!/usr/bin/env bash
# Runs sqlite_differential_test.py: the driver with Backend=sqlite and a peer
# SQLite ODBC driver (Debian package libsqliteodbc) on one database file.
# Usage: sqlite_differential_test.sh DRIVER_PATH
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/odbc_env.sh"
py=/usr/bin/python3
[[ -x "$py" ]] || py="$(command -v python3)"
"$py" -c 'import pyodbc' 2>/dev/null || { echo "pyodbc not found (Debian package python3-pyodbc)" >&2; exit 1; }
peer="$(dpkg -L libsqliteodbc 2>/dev/null | grep -m1 '/libsqlite3odbc[^/]*\.so$' || true)"
[[ -n "$peer" && -f "$peer" ]] || { echo "peer driver not found (Debian package libsqliteodbc)" >&2; exit 1; }
qn_odbc_env "$1"
db="$QN_ODBC_DIR/differential.sqlite"
cat >> "$QN_ODBC_DIR/odbcinst.ini" <<INI

[Peer]
Description = peer SQLite driver
Driver = $peer
Threading = 0
INI
cat >> "$QN_ODBC_DIR/odbc.ini" <<INI

[qnsqlite]
Driver = QnODBC
Backend = sqlite
Database = $db

[peer]
Driver = Peer
Database = $db
INI
# Leak checking is off for the interpreter, as in pyodbc_test.sh.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  qn_odbc_run "$py" "$here/sqlite_differential_test.py" "$db" "$here/../../docs/driver-sqlite.md"
