/* Connect, execute, fetch and disconnect through the driver manager many
 * times: the heap in use after the last cycle must not have grown over what
 * it was once the first cycles warmed up (no handle, tree, record or spill
 * file left behind per cycle).
 * Usage: cycles [CYCLES] with ODBCSYSINI/ODBCINI naming the driver. */
#include <malloc.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int check(SQLRETURN rc, const char *what) {
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return 1;
  fprintf(stderr, "%s failed (%d)\n", what, (int)rc);
  return 0;
}

static int cycle(void) {
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  char text[64];
  SQLLEN length;
  if (!check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), "env")) return 0;
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  if (!check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), "dbc")) return 0;
  if (!check(SQLConnect(dbc, (SQLCHAR *)"qnodbc", SQL_NTS, NULL, 0, NULL, 0), "connect"))
    return 0;
  if (!check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), "stmt")) return 0;
  int ok = check(
      SQLExecDirect(stmt, (SQLCHAR *)"VALUES ({fn REPEAT('ab', 40)}, 1 / 3.0), ('x', 1 / 0.5)",
                    SQL_NTS),
      "execute");
  while (ok && SQLFetch(stmt) == SQL_SUCCESS)
    ok = check(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length), "getdata");
  /* An error leaves its record behind until the next call. */
  SQLExecDirect(stmt, (SQLCHAR *)"SELECT 1 / 0", SQL_NTS);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return ok;
}

int main(int argc, char **argv) {
  long cycles = argc > 1 ? atol(argv[1]) : 10000;
  long warm = cycles / 10;
  size_t warm_heap = 0;
  for (long i = 0; i < cycles; i++) {
    if (!cycle()) return 1;
    if (i + 1 == warm) warm_heap = mallinfo2().uordblks;
  }
  size_t end_heap = mallinfo2().uordblks;
  long growth = (long)end_heap - (long)warm_heap;
  printf("%ld cycles: heap in use %zu bytes after %ld cycles, %zu at the end (growth %ld)\n",
         cycles, warm_heap, warm, end_heap, growth);
  /* A leak of even one small block per cycle would show as kilobytes. */
  if (growth > 16384) {
    fprintf(stderr, "heap grew by %ld bytes over %ld cycles\n", growth, cycles - warm);
    return 1;
  }
  return 0;
}
