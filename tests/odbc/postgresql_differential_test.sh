#!/usr/bin/env bash
# Runs postgresql_differential_test.py: the driver with Backend=postgresql and
# the peer PostgreSQL ODBC driver (Debian package odbc-postgresql) on one
# database of a private server (pg_server.sh).
# Usage: postgresql_differential_test.sh DRIVER_PATH
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ "${1:-}" != --beside-server ]]; then
  exec "$here/pg_server.sh" "$0" --beside-server "$@"
fi
shift
source "$here/odbc_env.sh"
py=/usr/bin/python3
[[ -x "$py" ]] || py="$(command -v python3)"
"$py" -c 'import pyodbc' 2>/dev/null || { echo "pyodbc not found (Debian package python3-pyodbc)" >&2; exit 1; }
peer="$(dpkg -L odbc-postgresql 2>/dev/null | grep -m1 '/psqlodbcw\.so$' || true)"
[[ -n "$peer" && -f "$peer" ]] || { echo "peer driver not found (Debian package odbc-postgresql)" >&2; exit 1; }
qn_odbc_env "$1"
cat >> "$QN_ODBC_DIR/odbcinst.ini" <<INI

[PgPeer]
Description = peer PostgreSQL driver
Driver = $peer
Threading = 0
INI
# Leak checking is off for the interpreter, as in pyodbc_test.sh.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  qn_odbc_run "$py" "$here/postgresql_differential_test.py" \
  "$here/../../docs/driver-postgresql-differences.md"
