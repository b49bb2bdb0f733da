#!/usr/bin/env bash
# Runs a program with the driver registered as data source qnodbc.
# Usage: run_with_driver.sh DRIVER_PATH PROGRAM [ARGS...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/odbc_env.sh"
qn_odbc_env "$1"
shift
qn_odbc_run "$@"
