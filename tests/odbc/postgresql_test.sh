#!/usr/bin/env bash
# Starts a private PostgreSQL server (a cluster made with initdb in a
# temporary directory, listening only on a Unix socket there, run as the
# postgres user when the test runs as root), registers the driver with a
# data source of Backend=postgresql and runs the program against it; then
# checks that the trace of the connection holds no password.
# Usage: postgresql_test.sh DRIVER_PATH PROGRAM
# Exits 77 (skipped) when no server programs are installed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/odbc_env.sh"
bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)"
if [[ -z "$bindir" || ! -x "$bindir/initdb" || ! -x "$bindir/pg_ctl" ]]; then
  echo "PostgreSQL server programs not found under /usr/lib/postgresql/*/bin: skipped" >&2
  exit 77
fi
qn_odbc_env "$1"
program="$2"
pgdir="$(mktemp -d /tmp/qnpgdm-XXXXXX)"
as_server=()
if [[ "$(id -u)" -eq 0 ]]; then
  chown postgres: "$pgdir"
  as_server=(setpriv --reuid=postgres --regid=postgres --clear-groups)
fi
stop_server() {
  "${as_server[@]}" "$bindir/pg_ctl" -D "$pgdir/data" -m immediate -w stop > /dev/null 2>&1 || true
  rm -rf "$pgdir" "$QN_ODBC_DIR"
}
trap stop_server EXIT
(cd "$pgdir" && "${as_server[@]}" "$bindir/initdb" -D "$pgdir/data" -U qn --auth=trust \
  --locale=C --encoding=UTF8 --no-sync > "$pgdir/initdb.log" 2>&1) ||
  { cat "$pgdir/initdb.log" >&2; exit 1; }
port=54331
(cd "$pgdir" && "${as_server[@]}" "$bindir/pg_ctl" -D "$pgdir/data" -l "$pgdir/server.log" \
  -o "-c listen_addresses='' -k $pgdir -p $port -c fsync=off" -w -t 120 start > /dev/null) ||
  { cat "$pgdir/server.log" >&2; exit 1; }
cat >> "$QN_ODBC_DIR/odbc.ini" <<INI

[qnpg]
Driver = QnODBC
Backend = postgresql
Server = $pgdir
Port = $port
UID = qn
Database = postgres
Trace = $QN_ODBC_DIR/pg_trace.log
INI
# The server trusts the socket, so the password is not needed: it is given
# to show that the trace never writes it.
qn_odbc_run "$program" "DSN=qnpg;PWD=sekrit-Pa55word"
grep -q 'SQLDriverConnect' "$QN_ODBC_DIR/pg_trace.log"
if grep -q 'sekrit' "$QN_ODBC_DIR/pg_trace.log"; then
  echo "the trace holds the password" >&2
  exit 1
fi
