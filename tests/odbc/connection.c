/* Connections and environments through the driver manager: attributes read
 * back what was set (or the set is refused with ODBC's state), the completed
 * connection string of SQLDriverConnect at any length, SQLCancel with nothing
 * running, and trace entries that a statement text cannot forge.
 * Usage: connection, with ODBCSYSINI/ODBCINI naming data sources "qnodbc"
 * and "qntrace" (whose trace file is $ODBCSYSINI/trace.log). */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures;

#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      failures++;                                                              \
    }                                                                          \
  } while (0)

static void state_of(SQLSMALLINT type, SQLHANDLE h, char *state) {
  SQLINTEGER native;
  SQLSMALLINT length;
  char message[512];
  state[0] = '\0';
  SQLGetDiagRec(type, h, 1, (SQLCHAR *)state, &native, (SQLCHAR *)message, sizeof message, &length);
}

static SQLHDBC connect_dsn(SQLHENV env, const char *dsn) {
  SQLHDBC dbc;
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR *)dsn, SQL_NTS, NULL, 0, NULL, 0))) {
    fprintf(stderr, "cannot connect to %s\n", dsn);
    exit(1);
  }
  return dbc;
}

/* Every settable connection attribute reads back what was set; values ODBC
 * does not define are refused with HY024, attributes without a setting with
 * HYC00 or HY092, and a refused set leaves the old value. */
static void connection_attributes(SQLHENV env) {
  SQLHDBC dbc = connect_dsn(env, "qnodbc");
  static const struct {
    SQLINTEGER attribute;
    SQLULEN value;
  } settable[] = {
      {SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF},
      {SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON},
      {SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_ONLY},
      {SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_WRITE},
      {SQL_ATTR_LOGIN_TIMEOUT, 17},
      {SQL_ATTR_CONNECTION_TIMEOUT, 23},
      {SQL_ATTR_METADATA_ID, SQL_TRUE},
  };
  for (size_t i = 0; i < sizeof settable / sizeof settable[0]; i++) {
    CHECK(SQLSetConnectAttr(dbc, settable[i].attribute, (SQLPOINTER)settable[i].value, 0) ==
          SQL_SUCCESS);
    SQLUINTEGER got = 0xdeadbeef;
    CHECK(SQLGetConnectAttr(dbc, settable[i].attribute, &got, sizeof got, NULL) == SQL_SUCCESS);
    if (got != settable[i].value)
      fprintf(stderr, "attribute %d: set %lu, read %lu\n", (int)settable[i].attribute,
              (unsigned long)settable[i].value, (unsigned long)got);
    CHECK(got == settable[i].value);
  }

  char state[6];
  CHECK(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)7, 0) == SQL_ERROR);
  state_of(SQL_HANDLE_DBC, dbc, state);
  CHECK(strcmp(state, "HY024") == 0);
  SQLUINTEGER got = 0;
  SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &got, sizeof got, NULL);
  CHECK(got == SQL_AUTOCOMMIT_ON);
  CHECK(SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, (SQLPOINTER)9, 0) == SQL_ERROR);
  state_of(SQL_HANDLE_DBC, dbc, state);
  CHECK(strcmp(state, "HY024") == 0);
  CHECK(SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)SQL_TXN_SERIALIZABLE, 0) ==
        SQL_ERROR);
  state_of(SQL_HANDLE_DBC, dbc, state);
  CHECK(strcmp(state, "HYC00") == 0);

  /* With autocommit off, ending the (empty) transaction either way works. */
  SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
  CHECK(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT) == SQL_SUCCESS);
  CHECK(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK) == SQL_SUCCESS);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

static void environment_attributes(void) {
  SQLHENV env;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  CHECK(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0) == SQL_SUCCESS);
  SQLINTEGER v = 0;
  CHECK(SQLGetEnvAttr(env, SQL_ATTR_ODBC_VERSION, &v, sizeof v, NULL) == SQL_SUCCESS);
  CHECK(v == SQL_OV_ODBC3);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

/* The completed connection string comes back whole at every length, and is
 * cut with 01004 only when the application's buffer is short. */
static void completed_string(SQLHENV env) {
  static const size_t lengths[] = {100, 1023, 1024, 1025, 1500, 5000};
  for (size_t i = 0; i < sizeof lengths / sizeof lengths[0]; i++) {
    /* "DSN=qnodbc;EXTRA=xxx...;" padded to the wanted total length. */
    size_t total = lengths[i];
    const char *head = "DSN=qnodbc;EXTRA=";
    size_t pad = total - strlen(head) - 1;
    char *in = malloc(total + 1);
    memcpy(in, head, strlen(head));
    memset(in + strlen(head), 'x', pad);
    strcpy(in + strlen(head) + pad, ";");
    CHECK(strlen(in) == total);

    SQLHDBC dbc;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLCHAR *out = malloc(total * 2 + 64);
    SQLSMALLINT out_length = -1;
    SQLRETURN rc =
        SQLDriverConnect(dbc, NULL, (SQLCHAR *)in, SQL_NTS, out, (SQLSMALLINT)(total * 2 + 64),
                         &out_length, SQL_DRIVER_NOPROMPT);
    CHECK(rc == SQL_SUCCESS);
    /* Every pair the application gave comes back in full. */
    char *extra = strstr((char *)out, "EXTRA=");
    CHECK(extra != NULL && strncmp(extra + 6, in + strlen(head), pad) == 0 &&
          extra[6 + pad] == ';');
    CHECK(out_length == (SQLSMALLINT)strlen((char *)out));
    SQLDisconnect(dbc);

    /* A buffer one byte short of the text and its terminator: 01004, the
     * full length, and the text cut at the buffer. */
    SQLSMALLINT full = out_length;
    SQLCHAR *shortbuf = malloc((size_t)full);
    rc = SQLDriverConnect(dbc, NULL, (SQLCHAR *)in, SQL_NTS, shortbuf, full, &out_length,
                          SQL_DRIVER_NOPROMPT);
    CHECK(rc == SQL_SUCCESS_WITH_INFO);
    char state[6];
    state_of(SQL_HANDLE_DBC, dbc, state);
    CHECK(strcmp(state, "01004") == 0);
    CHECK(out_length == full);
    CHECK(strlen((char *)shortbuf) == (size_t)full - 1);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    free(shortbuf);
    free(out);
    free(in);
  }
}

/* SQLCancel with nothing running has no effect on this or a later
 * statement. */
static void cancel_when_idle(SQLHENV env) {
  SQLHDBC dbc = connect_dsn(env, "qnodbc");
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  CHECK(SQLCancel(stmt) == SQL_SUCCESS);
  CHECK(SQLExecDirect(stmt, (SQLCHAR *)"SELECT 1", SQL_NTS) == SQL_SUCCESS);
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  SQLCloseCursor(stmt);
  CHECK(SQLCancel(stmt) == SQL_SUCCESS);
  CHECK(SQLPrepare(stmt, (SQLCHAR *)"SELECT 2", SQL_NTS) == SQL_SUCCESS);
  CHECK(SQLExecute(stmt) == SQL_SUCCESS);
  SQLINTEGER x = 0;
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  CHECK(SQLGetData(stmt, 1, SQL_C_SLONG, &x, 0, NULL) == SQL_SUCCESS && x == 2);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

/* A statement text with line breaks and other control characters is traced
 * on the entry's own line, escaped: it cannot forge an entry. */
static void trace_escapes(SQLHENV env) {
  SQLHDBC dbc = connect_dsn(env, "qntrace");
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  const char *forged = "SELECT 1\n[000000.000]entry.c 1 SQLFake(0x1) returns SQL_SUCCESS\r\t\x01";
  SQLExecDirect(stmt, (SQLCHAR *)forged, SQL_NTS);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);

  char path[4096];
  snprintf(path, sizeof path, "%s/trace.log", getenv("ODBCSYSINI"));
  FILE *f = fopen(path, "r");
  CHECK(f != NULL);
  if (f == NULL) return;
  char line[8192];
  int escaped = 0;
  while (fgets(line, sizeof line, f)) {
    /* No line of the trace starts with the forged text or holds a raw
     * control character. */
    CHECK(strstr(line, "SQLFake") == NULL || strstr(line, "SQLExecDirect") != NULL);
    for (const char *c = line; *c; c++) CHECK((unsigned char)*c >= 0x20 || *c == '\n');
    if (strstr(line, "SQLExecDirect") && strstr(line, "SELECT 1\\n[000000.000]entry.c 1 SQLFake") &&
        strstr(line, "\\r\\t\\x01"))
      escaped = 1;
  }
  fclose(f);
  CHECK(escaped);
}

int main(void) {
  SQLHENV env;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  connection_attributes(env);
  environment_attributes();
  completed_string(env);
  cancel_when_idle(env);
  trace_escapes(env);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  if (failures) {
    fprintf(stderr, "%d checks failed\n", failures);
    return 1;
  }
  puts("connection: all checks passed");
  return 0;
}
