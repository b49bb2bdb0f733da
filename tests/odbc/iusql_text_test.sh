#!/usr/bin/env bash
# Runs statements with texts beyond ASCII through iusql (the wide entry
# points of unixODBC's driver manager) against the driver and compares
# what it prints. Usage: iusql_test.sh DRIVER_PATH
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/odbc_env.sh"
command -v iusql >/dev/null || { echo "iusql not found (Debian package unixodbc)" >&2; exit 1; }
qn_odbc_env "$1"
out="$QN_ODBC_DIR/out.txt"
qn_odbc_run iusql qnodbc -b -v -c '-d|' > "$out" 2>&1 <<'SQL' || true
SELECT 'é' AS e, '日本' AS j, '😀' AS g, 'aé日😀z' || '!' AS m
VALUES ('é'), ('日本語のテキスト'), ('😀😀😀')
SELECT 1E300 AS y, -9223372036854775808 AS m, 12345678901234567890.125 AS n
SQL
diff -u - "$out" <<'EXPECTED'
e|j|g|m
é|日本|😀|aé日😀z!
EXPR1
é
日本語のテキスト
😀😀😀
y|m|n
1e+300|-9223372036854775808|12345678901234567890.125
EXPECTED
echo "iusql: output as expected"
