#!/usr/bin/env bash
# Runs dbi_tables_test.pl (Perl DBI with DBD::ODBC) on the PostgreSQL back
# end: a private server (pg_server.sh), data source qntables,
# QN_TABLES_BACKEND=postgresql. Usage: dbi_tables_pg_test.sh DRIVER_PATH
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[[ "${1:-}" == --beside-server ]] || exec "$here/pg_server.sh" "$0" --beside-server "$@"
shift
source "$here/odbc_env.sh"
source "$here/pg_env.sh"
perl -MDBD::ODBC -e 1 2>/dev/null || { echo "DBD::ODBC not found (Debian package libdbd-odbc-perl)" >&2; exit 1; }
qn_odbc_env "$1"
qn_pg_dsn qntables
QN_TABLES_BACKEND=postgresql qn_odbc_run perl "$here/dbi_tables_test.pl"
