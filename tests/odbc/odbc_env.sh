# Sourced by the ODBC tests: registers the sample driver and a data source in
# a temporary directory and points unixODBC's driver manager at it.
#   qn_odbc_env DRIVER_PATH  -> sets QN_ODBC_DIR, ODBCSYSINI, ODBCINI
qn_odbc_env() {
  local driver="$1"
  QN_ODBC_DIR="$(mktemp -d)"
  trap 'rm -rf "$QN_ODBC_DIR"' EXIT
  cat > "$QN_ODBC_DIR/odbcinst.ini" <<INI
[QnSample]
Description = libqnsupp sample driver
Driver = $driver
Threading = 0
INI
  cat > "$QN_ODBC_DIR/odbc.ini" <<INI
[qnsample]
Driver = QnSample
Database = sales
UID = report_user

[qntrace]
Driver = QnSample
Database = traced
Trace = $QN_ODBC_DIR/trace.log
INI
  export ODBCSYSINI="$QN_ODBC_DIR" ODBCINI="$QN_ODBC_DIR/odbc.ini"
}
