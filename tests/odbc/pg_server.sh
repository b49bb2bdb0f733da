#!/usr/bin/env bash
# Runs a command beside a private PostgreSQL server: a cluster made with
# initdb in a temporary directory, listening only on a Unix socket in that
# directory (no TCP port), run by the postgres system user when this script
# runs as root. The command gets the server's coordinates in
#   QN_PG_HOST  the socket directory (libpq's host)
#   QN_PG_PORT  the port number the socket file is named after
#   QN_PG_DB    a database made for the command
#   QN_PG_USER  the cluster's superuser (trust authentication, no password)
# and its exit status is this script's. The server is stopped and the
# directory removed on every exit, a failure or a signal included.
# Usage: pg_server.sh COMMAND [ARGS...]
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: pg_server.sh COMMAND [ARGS...]" >&2; exit 2; }

# The highest version of the Debian package's server programs.
bindir=""
for d in /usr/lib/postgresql/*/bin; do
  [[ -x "$d/initdb" && -x "$d/pg_ctl" && -x "$d/postgres" ]] || continue
  if [[ -z "$bindir" ]] || [[ "$(printf '%s\n%s\n' "$bindir" "$d" | sort -V | tail -n1)" == "$d" ]]; then
    bindir="$d"
  fi
done
[[ -n "$bindir" ]] || { echo "pg_server.sh: no PostgreSQL server programs under /usr/lib/postgresql/*/bin (Debian package postgresql)" >&2; exit 1; }

dir="$(mktemp -d /tmp/qnpgsh.XXXXXX)"
started=0
as_server=()
cleanup() {
  local rc=$?
  if [[ $started == 1 ]]; then
    "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop > /dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

if [[ $(id -u) == 0 ]]; then
  id postgres > /dev/null 2>&1 || { echo "pg_server.sh: running as root but there is no postgres user" >&2; exit 1; }
  chown postgres: "$dir"
  as_server=(runuser -u postgres --)
fi
# The server's own programs run from the cluster's directory, which its user
# can always enter.
cd "$dir"
port=54329 # names the socket file only
user=qn
db=qn
if ! "${as_server[@]}" "$bindir/initdb" -D "$dir/data" -U "$user" --auth=trust --locale=C \
  --encoding=UTF8 --no-sync > "$dir/initdb.log" 2>&1; then
  echo "pg_server.sh: initdb failed:" >&2
  cat "$dir/initdb.log" >&2
  exit 1
fi
started=1
if ! "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 120 \
  -o "-c listen_addresses='' -k $dir -p $port -c fsync=off" start > "$dir/pg_ctl.log" 2>&1; then
  echo "pg_server.sh: the server did not start:" >&2
  cat "$dir/pg_ctl.log" "$dir/server.log" >&2 || true
  exit 1
fi
"${as_server[@]}" "$bindir/createdb" -h "$dir" -p "$port" -U "$user" "$db" > "$dir/createdb.log" 2>&1 || {
  echo "pg_server.sh: createdb failed:" >&2
  cat "$dir/createdb.log" >&2
  exit 1
}
export QN_PG_HOST="$dir" QN_PG_PORT="$port" QN_PG_DB="$db" QN_PG_USER="$user"
cd - > /dev/null
set +e
"$@"
rc=$?
set -e
exit "$rc"
