# Sourced by the ODBC tests: registers the driver and a data source in
# a temporary directory and points unixODBC's driver manager at it.
#   qn_odbc_env DRIVER_PATH  -> sets QN_ODBC_DIR, ODBCSYSINI, ODBCINI
#   qn_odbc_run PROGRAM ARGS -> runs a program that loads the driver
#
# A checked build of the driver is loaded into programs built without the
# checks (isql, python3) through two variables:
#   QN_ODBC_PRELOAD  sanitizer runtime preloaded into each program that loads
#                    the driver (the scripts themselves run without it);
#   QN_ODBC_WRAPPER  command put in front of each such program (valgrind ...).
# With either set, the driver manager keeps the driver loaded until the
# process ends (DontDLClose), so reports at exit can name the driver's
# functions.
qn_odbc_env() {
  local driver="$1"
  QN_ODBC_DIR="$(mktemp -d)"
  trap 'rm -rf "$QN_ODBC_DIR"' EXIT
  local keep=""
  if [[ -n "${QN_ODBC_PRELOAD:-}${QN_ODBC_WRAPPER:-}" ]]; then
    keep="DontDLClose = 1"
  fi
  cat > "$QN_ODBC_DIR/odbcinst.ini" <<INI
[QnODBC]
Description = libqnsupp driver
Driver = $driver
Threading = 0
$keep
INI
  cat > "$QN_ODBC_DIR/odbc.ini" <<INI
[qnodbc]
Driver = QnODBC
Database = sales
UID = report_user

[qntrace]
Driver = QnODBC
Database = traced
Trace = $QN_ODBC_DIR/trace.log

[qnlite]
Driver = QnODBC
Backend = sqlite
Database = $QN_ODBC_DIR/demo.db
INI
  export ODBCSYSINI="$QN_ODBC_DIR" ODBCINI="$QN_ODBC_DIR/odbc.ini"
}

# qn_odbc_checked: true when the driver is a checked build whose sanitizer
# runtime is preloaded (programs that cannot take a preloaded runtime are
# then skipped).
qn_odbc_checked() { [[ -n "${QN_ODBC_PRELOAD:-}" ]]; }

qn_odbc_run() {
  local wrapper=()
  [[ -n "${QN_ODBC_WRAPPER:-}" ]] && read -r -a wrapper <<< "$QN_ODBC_WRAPPER"
  if [[ -n "${QN_ODBC_PRELOAD:-}" ]]; then
    # Faults of the peers themselves are not the driver's: python3 and perl
    # keep memory at exit by design, and iusql copies a string onto itself and
    # keeps its buffer (the driver's own leaks are caught by the others).
    local peer=""
    case "${1##*/}" in
      python* | perl*) peer="detect_leaks=0" ;;
      iusql)
        peer="detect_leaks=0:replace_str=0:intercept_strlen=0:intercept_strchr=0"
        peer+=":intercept_strndup=0"
        ;;
    esac
    ASAN_OPTIONS="${ASAN_OPTIONS:-}${peer:+${ASAN_OPTIONS:+:}$peer}" \
      LD_PRELOAD="$QN_ODBC_PRELOAD${LD_PRELOAD:+:$LD_PRELOAD}" "${wrapper[@]}" "$@"
  else
    "${wrapper[@]}" "$@"
  fi
}
