#!/usr/bin/env bash
# Runs php_tables_test.php (PHP's odbc_* functions and PDO_ODBC) on the
# PostgreSQL back end: a private server (pg_server.sh), data source qntables,
# QN_TABLES_BACKEND=postgresql. Usage: php_tables_pg_test.sh DRIVER_PATH
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[[ "${1:-}" == --beside-server ]] || exec "$here/pg_server.sh" "$0" --beside-server "$@"
shift
source "$here/odbc_env.sh"
source "$here/pg_env.sh"
command -v php >/dev/null || { echo "php not found (Debian package php-cli)" >&2; exit 1; }
modules="$(php -m)"
for module in odbc PDO_ODBC; do
  grep -qx "$module" <<<"$modules" || { echo "PHP module $module not found (Debian package php-odbc)" >&2; exit 1; }
done
qn_odbc_env "$1"
if qn_odbc_checked; then
  echo "skipped: PHP cannot load a driver checked by a preloaded sanitizer runtime"
  exit 77
fi
qn_pg_dsn qntables
QN_TABLES_BACKEND=postgresql qn_odbc_run php "$here/php_tables_test.php"
