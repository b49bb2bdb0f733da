#!/usr/bin/env bash
# Runs the connect/execute/fetch/disconnect cycles under the driver manager.
# Usage: cycles_test.sh DRIVER_PATH CYCLES_BINARY [CYCLES]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/odbc_env.sh"
qn_odbc_env "$1"
# QN_ODBC_CYCLES overrides the count (a shorter run under valgrind).
qn_odbc_run "$2" "${QN_ODBC_CYCLES:-${3:-10000}}"
