#!/usr/bin/env bash
# Runs dbi_test.pl (Perl DBI with DBD::ODBC) against the driver through
# unixODBC's driver manager. Usage: dbi_test.sh DRIVER_PATH
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/odbc_env.sh"
perl -MDBD::ODBC -e 1 2>/dev/null || { echo "DBD::ODBC not found (Debian package libdbd-odbc-perl)" >&2; exit 1; }
qn_odbc_env "$1"
qn_odbc_run perl "$here/dbi_test.pl" "$1"
