#!/usr/bin/env bash
# Runs dbi_tables_test.pl (Perl DBI with DBD::ODBC) on the SQLite back end: a
# database file in a temporary directory, data source qntables.
# Usage: dbi_tables_test.sh DRIVER_PATH
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/odbc_env.sh"
perl -MDBD::ODBC -e 1 2>/dev/null || { echo "DBD::ODBC not found (Debian package libdbd-odbc-perl)" >&2; exit 1; }
qn_odbc_env "$1"
cat >> "$QN_ODBC_DIR/odbc.ini" <<INI

[qntables]
Driver = QnODBC
Backend = sqlite
Database = $QN_ODBC_DIR/tables.sqlite
INI
qn_odbc_run perl "$here/dbi_tables_test.pl"
