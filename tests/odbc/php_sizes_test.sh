#!/usr/bin/env bash
# Runs php_sizes_test.php against the driver. Usage: php_sizes_test.sh DRIVER_PATH
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/odbc_env.sh"
command -v php >/dev/null || { echo "php not found (Debian package php-cli)" >&2; exit 1; }
php -m | grep -x odbc >/dev/null || { echo "PHP odbc extension not found (Debian package php-odbc)" >&2; exit 1; }
qn_odbc_env "$1"
# PHP loads every extension with RTLD_DEEPBIND, which a preloaded sanitizer
# runtime refuses: a checked driver is tested through the other clients.
if qn_odbc_checked; then
  echo "skipped: PHP cannot load a driver checked by a preloaded sanitizer runtime"
  exit 77
fi
qn_odbc_run php "$here/php_sizes_test.php"
