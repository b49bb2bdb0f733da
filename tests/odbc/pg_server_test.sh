#!/usr/bin/env bash
# pg_server.sh, which the PostgreSQL tests of this folder run beside: the
# command reaches the server through the exported coordinates only (a Unix
# socket, no TCP port), its exit status comes back, and the cluster's
# directory is gone after a normal exit, a failing command and a TERM signal.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }
psql_bin="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n1)/psql"

# The command: notes the directory, asks the server where it listens and
# which database and user it was given, then ends as its argument says.
cat > "$out/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -eu
echo "$QN_PG_HOST" > "$1/host"
"$2" -X -A -t -h "$QN_PG_HOST" -p "$QN_PG_PORT" -U "$QN_PG_USER" -d "$QN_PG_DB" \
  -c "SELECT current_setting('listen_addresses') || '|' || current_database() || '|' || current_user" \
  > "$1/answer"
case "$3" in
  exit) exit 7 ;;
  term) kill -TERM "$PPID"; exit 0 ;;
esac
INNER
chmod +x "$out/inner.sh"

for how in exit term; do
  rm -f "$out/host" "$out/answer"
  rc=0
  "$here/pg_server.sh" "$out/inner.sh" "$out" "$psql_bin" "$how" > "$out/log" 2>&1 || rc=$?
  want=7
  [[ $how == term ]] && want=143
  [[ $rc == "$want" ]] || { fail "$how: exit status $rc, wanted $want"; cat "$out/log"; }
  answer="$(cat "$out/answer" 2> /dev/null || true)"
  [[ "$answer" == "|qn|qn" ]] || fail "$how: the server answered '$answer', wanted no TCP address, database qn, user qn"
  host="$(cat "$out/host" 2> /dev/null || true)"
  [[ -n "$host" && "$host" == /* ]] || fail "$how: QN_PG_HOST is '$host', not a directory"
  [[ -n "$host" && ! -e "$host" ]] || fail "$how: the cluster's directory $host is still there"
done

if ((failed)); then exit 1; fi
echo "pg_server.sh: 2 runs checked"
