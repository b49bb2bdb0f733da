# Sourced by the ODBC tests that run on the PostgreSQL back end, after
# odbc_env.sh and inside pg_server.sh (which exports QN_PG_HOST, QN_PG_PORT,
# QN_PG_DB and QN_PG_USER):
#   qn_pg_dsn NAME  -> adds a data source NAME for the driver with
#                      Backend=postgresql on that server to $ODBCINI
qn_pg_dsn() {
  cat >> "$QN_ODBC_DIR/odbc.ini" <<INI

[$1]
Driver = QnODBC
Backend = postgresql
Server = $QN_PG_HOST
Port = $QN_PG_PORT
Database = $QN_PG_DB
UID = $QN_PG_USER
PWD =
SSLMode = disable
INI
}
