/* One statement handle used for many statements through the driver manager:
 * the heap in use must not grow with the number of statements it has run,
 * whether they are executed directly, prepared and executed, refused at
 * prepare, or interleaved with catalog results; nor may it grow with the
 * number of statement handles a connection has allocated and freed.
 * Usage: stmt_memory [STATEMENTS] with ODBCSYSINI/ODBCINI naming data source
 * "qnodbc". */
#include <malloc.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>

static SQLHDBC dbc;
static SQLHSTMT stmt;
static long number;

static int ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

static int fetch_all(void) {
  SQLRETURN rc;
  SQLINTEGER v;
  SQLLEN ind;
  while ((rc = SQLFetch(stmt)) == SQL_SUCCESS)
    if (!ok(SQLGetData(stmt, 1, SQL_C_SLONG, &v, 0, &ind))) return 0;
  return rc == SQL_NO_DATA && ok(SQLFreeStmt(stmt, SQL_CLOSE));
}

static int exec_direct(void) {
  return ok(SQLExecDirect(stmt, (SQLCHAR *)"SELECT 1+1", SQL_NTS)) && fetch_all();
}

static int prepare_execute(void) {
  SQLLEN ind = 0;
  if (!ok(SQLPrepare(stmt, (SQLCHAR *)"VALUES (? + 1, 'a' || 'b'), (2.5, {fn CONCAT(1, 2)})",
                     SQL_NTS)) ||
      !ok(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &number, 0,
                           &ind)))
    return 0;
  for (int i = 0; i < 3; i++)
    if (!ok(SQLExecute(stmt)) || !fetch_all()) return 0;
  return 1;
}

/* The refused statements leave their records, which the next call clears. */
static int refused(void) {
  return SQLExecDirect(stmt, (SQLCHAR *)"SELECT {d '2024-02-30'}", SQL_NTS) == SQL_ERROR &&
         SQLPrepare(stmt, (SQLCHAR *)"VALUES (1), ('x')", SQL_NTS) == SQL_ERROR &&
         SQLExecDirect(stmt, (SQLCHAR *)"SELECT (((((1)", SQL_NTS) == SQL_ERROR;
}

static int with_catalog(void) {
  return ok(SQLTables(stmt, NULL, 0, NULL, 0, NULL, 0, NULL, 0)) && fetch_all() &&
         ok(SQLExecDirect(stmt, (SQLCHAR *)"SELECT {ts '2024-02-29 13:14:15.5'}", SQL_NTS)) &&
         ok(SQLFreeStmt(stmt, SQL_CLOSE));
}

/* A handle of its own per statement, freed after it: everything a prepare
 * made goes with the handle. */
static int fresh_handle(void) {
  SQLHSTMT keep = stmt;
  if (!ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) return 0;
  int done = ok(SQLPrepare(stmt, (SQLCHAR *)"VALUES (1), (2.5)", SQL_NTS)) &&
             ok(SQLExecute(stmt)) && fetch_all();
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  stmt = keep;
  return done;
}

int main(int argc, char **argv) {
  long statements = argc > 1 ? atol(argv[1]) : 20000;
  static const struct {
    const char *name;
    int (*run)(void);
  } loops[] = {{"SQLExecDirect", exec_direct},
               {"SQLPrepare and SQLExecute", prepare_execute},
               {"statements refused at prepare", refused},
               {"catalog results between statements", with_catalog},
               {"a fresh handle per statement", fresh_handle}};
  SQLHENV env;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (!ok(SQLConnect(dbc, (SQLCHAR *)"qnodbc", SQL_NTS, NULL, 0, NULL, 0))) {
    fprintf(stderr, "cannot connect\n");
    return 1;
  }
  int failed = 0;
  for (size_t l = 0; l < sizeof loops / sizeof loops[0]; l++) {
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    long warm = statements / 10;
    size_t warm_heap = 0;
    for (number = 0; number < statements; number++) {
      if (!loops[l].run()) {
        fprintf(stderr, "%s: statement %ld failed\n", loops[l].name, number);
        return 1;
      }
      if (number + 1 == warm) warm_heap = mallinfo2().uordblks;
    }
    long growth = (long)mallinfo2().uordblks - (long)warm_heap;
    printf("%s: heap grew by %ld bytes over %ld statements\n", loops[l].name, growth,
           statements - warm);
    /* Keeping even one small block per statement would show as hundreds of
     * kilobytes. */
    if (growth > 16384) {
      fprintf(stderr, "%s: the heap grows with the statements a handle has run\n", loops[l].name);
      failed = 1;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return failed;
}
