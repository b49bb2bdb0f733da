/* The SQLite back end through the driver manager, where a client meets it:
 *  - SQLDescribeParam describes a marker that stands for a table's column
 *    (a VALUES row, a SET value, a comparison in a one-table query) as that
 *    column, texts and binaries as the variable-length text, any other
 *    marker as the text too;
 *  - eight threads, each on its own connection, four on one database file
 *    and four on files of their own, insert with a prepared statement and
 *    read every row back with point queries: each must see exactly its rows;
 *  - a writer waiting on another connection's open transaction gets HYT00
 *    after its BusyTimeout, and writes once the other commits.
 * Usage: sqlite_dm, with ODBCSYSINI/ODBCINI registering the driver as
 * QnODBC (run_with_driver.sh); the database files go into the ODBCSYSINI
 * directory, which the script removes. */
#include <pthread.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { THREADS = 8, ROWS = 300 };

static int failures;
static const char *directory;

#define CHECK(cond, what)                                                                   \
  do {                                                                                      \
    if (!(cond)) {                                                                          \
      fprintf(stderr, "%s:%d: check failed: %s (%s)\n", __FILE__, __LINE__, #cond, (what)); \
      __atomic_add_fetch(&failures, 1, __ATOMIC_SEQ_CST);                                   \
    }                                                                                       \
  } while (0)

static SQLHENV env;

static void state_of(SQLSMALLINT type, SQLHANDLE h, char *state, char *message, size_t size) {
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  state[0] = message[0] = '\0';
  SQLGetDiagRec(type, h, 1, (SQLCHAR *)state, &native, (SQLCHAR *)message, (SQLSMALLINT)size,
                &length);
}

/* A connection to file (in the directory) with the given extra settings;
 * null (and a failure counted) when it cannot connect. */
static SQLHDBC connect_to(const char *file, const char *extra) {
  SQLHDBC dbc = NULL;
  char in[1024];
  snprintf(in, sizeof in, "DRIVER={QnODBC};Backend=sqlite;Database=%s/%s;%s", directory, file,
           extra);
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) return NULL;
  SQLRETURN rc =
      SQLDriverConnect(dbc, NULL, (SQLCHAR *)in, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    char state[6], message[512];
    state_of(SQL_HANDLE_DBC, dbc, state, message, sizeof message);
    fprintf(stderr, "connect %s: %s %s\n", in, state, message);
    CHECK(0, "connect");
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return NULL;
  }
  return dbc;
}

static int run(SQLHSTMT stmt, const char *sql) {
  SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS);
  SQLFreeStmt(stmt, SQL_CLOSE);
  return SQL_SUCCEEDED(rc);
}

/* ---- SQLDescribeParam ---------------------------------------------------- */

struct described {
  const char *sql;
  int marker;
  SQLSMALLINT type;
  SQLULEN size;
  SQLSMALLINT digits, nullable;
};

static void check_describe_param(void) {
  SQLHDBC dbc = connect_to("params.db", "");
  if (dbc == NULL) return;
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  CHECK(run(stmt,
            "CREATE TABLE p (id INTEGER NOT NULL, n NUMERIC TEXT(10,2), d DOUBLE, "
            "dt DATE, ts TIMESTAMP, v VARCHAR(8), b BLOB, g BIGINT)"),
        "create");
  const SQLULEN text = 0; /* the variable-length text: any size the driver gives */
  static const struct described cases[] = {
      /* an INSERT with a column list, by the list */
      {"INSERT INTO p (n, id, v) VALUES (?, ?, ?)", 1, SQL_NUMERIC, 10, 2, SQL_NULLABLE},
      {"INSERT INTO p (n, id, v) VALUES (?, ?, ?)", 2, SQL_INTEGER, 10, 0, SQL_NO_NULLS},
      {"INSERT INTO p (n, id, v) VALUES (?, ?, ?)", 3, SQL_VARCHAR, text, 0, SQL_NULLABLE},
      /* without one, by the table's column order; a literal in between */
      {"INSERT INTO p VALUES (?, 1.5, ?, ?, ?, ?, ?, ?)", 2, SQL_DOUBLE, 15, 0, SQL_NULLABLE},
      {"INSERT INTO p VALUES (?, 1.5, ?, ?, ?, ?, ?, ?)", 3, SQL_TYPE_DATE, 10, 0, SQL_NULLABLE},
      {"INSERT INTO p VALUES (?, 1.5, ?, ?, ?, ?, ?, ?)", 6, SQL_VARCHAR, text, 0, SQL_NULLABLE},
      {"INSERT INTO p VALUES (?, 1.5, ?, ?, ?, ?, ?, ?)", 7, SQL_BIGINT, 19, 0, SQL_NULLABLE},
      /* SET values and comparisons */
      {"UPDATE p SET ts = ? WHERE id = ?", 1, SQL_TYPE_TIMESTAMP, 29, 9, SQL_NULLABLE},
      {"UPDATE p SET ts = ? WHERE id = ?", 2, SQL_INTEGER, 10, 0, SQL_NO_NULLS},
      {"DELETE FROM p WHERE ? < n AND v = 'x'", 1, SQL_NUMERIC, 10, 2, SQL_NULLABLE},
      {"SELECT id FROM p WHERE d = ? OR g > ?", 2, SQL_BIGINT, 19, 0, SQL_NULLABLE},
      /* markers that stand for no column plainly */
      {"SELECT id FROM p WHERE d + ? > 1", 1, SQL_VARCHAR, text, 0, SQL_NULLABLE},
      {"SELECT ? FROM p", 1, SQL_VARCHAR, text, 0, SQL_NULLABLE},
      {"SELECT p.id FROM p, p q WHERE p.id = ?", 1, SQL_VARCHAR, text, 0, SQL_NULLABLE},
      {"INSERT INTO p (nosuch) VALUES (?)", 1, SQL_VARCHAR, text, 0, SQL_NULLABLE},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    const struct described *c = &cases[i];
    SQLSMALLINT type = -1, digits = -1, nullable = -1;
    SQLULEN size = 0;
    int prepared = SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR *)c->sql, SQL_NTS));
    if (!prepared) {
      /* a statement SQLite refuses (the unknown column) has nothing to describe */
      CHECK(strstr(c->sql, "nosuch") != NULL, c->sql);
      continue;
    }
    SQLRETURN rc =
        SQLDescribeParam(stmt, (SQLUSMALLINT)c->marker, &type, &size, &digits, &nullable);
    CHECK(rc == SQL_SUCCESS, c->sql);
    CHECK(type == c->type, c->sql);
    if (c->size != text) CHECK(size == c->size, c->sql);
    CHECK(digits == c->digits, c->sql);
    CHECK(nullable == c->nullable, c->sql);
    if (type != c->type || (c->size != text && size != c->size) || digits != c->digits)
      fprintf(stderr, "  marker %d: type %d size %lu digits %d nullable %d\n", c->marker, (int)type,
              (unsigned long)size, (int)digits, (int)nullable);
    SQLFreeStmt(stmt, SQL_CLOSE);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

/* ---- threads, each on its own connection --------------------------------- */

typedef struct worker {
  int id;
  char file[32];
} worker;

static void *work(void *arg) {
  worker *w = arg;
  SQLHDBC dbc = connect_to(w->file, "BusyTimeout=30000");
  if (dbc == NULL) return NULL;
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  char sql[160];
  /* The table may be made by another thread on the shared file. */
  CHECK(run(stmt, "CREATE TABLE IF NOT EXISTS rows (owner INTEGER, k INTEGER, v VARCHAR(20))"),
        "create");
  SQLINTEGER k = 0;
  char v[21];
  SQLLEN v_length = SQL_NTS;
  CHECK(SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR *)"INSERT INTO rows (owner, k, v) VALUES (?, ?, ?)",
                                 SQL_NTS)),
        "prepare insert");
  SQLINTEGER owner = w->id;
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &owner, 0, NULL);
  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, NULL);
  SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, v, sizeof v,
                   &v_length);
  for (k = 0; k < ROWS; k++) {
    snprintf(v, sizeof v, "t%d-%d", w->id, (int)k);
    SQLRETURN rc = SQLExecute(stmt);
    if (!SQL_SUCCEEDED(rc)) {
      char state[6], message[512];
      state_of(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
      fprintf(stderr, "thread %d insert %d: %s %s\n", w->id, (int)k, state, message);
      CHECK(0, "insert");
      break;
    }
  }
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  /* Point queries with the keys as literals: one compiled statement serves
   * them all, and each must still answer for its own key. */
  for (int i = 0; i < ROWS; i++) {
    int key = (i * 7919) % ROWS;
    snprintf(sql, sizeof sql, "SELECT v FROM rows WHERE owner = %d AND k = %d", w->id, key);
    char got[32] = "", want[32];
    SQLLEN got_length = 0;
    snprintf(want, sizeof want, "t%d-%d", w->id, key);
    int ok = SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS)) &&
             SQLFetch(stmt) == SQL_SUCCESS &&
             SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, got, sizeof got, &got_length)) &&
             strcmp(got, want) == 0 && SQLFetch(stmt) == SQL_NO_DATA;
    CHECK(ok, sql);
    SQLFreeStmt(stmt, SQL_CLOSE);
  }
  snprintf(sql, sizeof sql, "SELECT COUNT(*) FROM rows WHERE owner = %d", w->id);
  SQLINTEGER count = -1;
  CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS)) &&
            SQLFetch(stmt) == SQL_SUCCESS &&
            SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &count, 0, NULL)) && count == ROWS,
        sql);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  return NULL;
}

static void check_threads(void) {
  pthread_t threads[THREADS];
  worker workers[THREADS];
  for (int i = 0; i < THREADS; i++) {
    workers[i].id = i + 1;
    if (i < THREADS / 2)
      snprintf(workers[i].file, sizeof workers[i].file, "shared.db");
    else
      snprintf(workers[i].file, sizeof workers[i].file, "own%d.db", i);
    pthread_create(&threads[i], NULL, work, &workers[i]);
  }
  for (int i = 0; i < THREADS; i++) pthread_join(threads[i], NULL);
}

/* ---- a busy database ------------------------------------------------------ */

static void check_busy(void) {
  SQLHDBC holder = connect_to("busy.db", "");
  SQLHDBC waiter = connect_to("busy.db", "BusyTimeout=200");
  if (holder == NULL || waiter == NULL) return;
  SQLHSTMT hs, ws;
  SQLAllocHandle(SQL_HANDLE_STMT, holder, &hs);
  SQLAllocHandle(SQL_HANDLE_STMT, waiter, &ws);
  CHECK(run(hs, "CREATE TABLE b (x INTEGER)"), "create");
  SQLSetConnectAttr(holder, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
  CHECK(run(hs, "INSERT INTO b VALUES (1)"), "holder writes");
  SQLRETURN rc = SQLExecDirect(ws, (SQLCHAR *)"INSERT INTO b VALUES (2)", SQL_NTS);
  char state[6], message[512];
  state_of(SQL_HANDLE_STMT, ws, state, message, sizeof message);
  CHECK(rc == SQL_ERROR && strcmp(state, "HYT00") == 0, state);
  SQLFreeStmt(ws, SQL_CLOSE);
  CHECK(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, holder, SQL_COMMIT)), "commit");
  CHECK(run(ws, "INSERT INTO b VALUES (2)"), "waiter writes after the commit");
  SQLINTEGER count = -1;
  CHECK(SQL_SUCCEEDED(SQLExecDirect(ws, (SQLCHAR *)"SELECT COUNT(*) FROM b", SQL_NTS)) &&
            SQLFetch(ws) == SQL_SUCCESS &&
            SQL_SUCCEEDED(SQLGetData(ws, 1, SQL_C_SLONG, &count, 0, NULL)) && count == 2,
        "both rows");
  SQLFreeHandle(SQL_HANDLE_STMT, hs);
  SQLFreeHandle(SQL_HANDLE_STMT, ws);
  SQLDisconnect(holder);
  SQLDisconnect(waiter);
  SQLFreeHandle(SQL_HANDLE_DBC, holder);
  SQLFreeHandle(SQL_HANDLE_DBC, waiter);
}

int main(void) {
  directory = getenv("ODBCSYSINI");
  if (directory == NULL) {
    fprintf(stderr, "ODBCSYSINI is not set: run through run_with_driver.sh\n");
    return 2;
  }
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  check_describe_param();
  check_threads();
  check_busy();
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  return failures ? 1 : 0;
}
