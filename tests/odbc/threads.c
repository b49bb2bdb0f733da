/* Threads sharing handles through the driver manager, as ODBC allows: eight
 * threads allocating, executing and freeing statements on one connection,
 * and eight connecting and disconnecting on one environment, as connection
 * pools do. Every statement must answer right, and nothing may hang or
 * crash. The data source's driver entry says Threading = 0, so the driver
 * manager serializes nothing and the driver's own locks are what is tested.
 * Usage: threads [ROUNDS], with ODBCSYSINI/ODBCINI naming data source
 * "qnodbc". */
#include <pthread.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>

enum { THREADS = 8 };

static int rounds = 200;
static SQLHENV shared_env;
static SQLHDBC shared_dbc;

typedef struct {
  int id;
  int failures;
} worker;

/* Runs SELECT id * 1000 + round on a new statement of dbc and checks the
 * answer; returns 0 when right. */
static int one_statement(SQLHDBC dbc, int id, int round) {
  SQLHSTMT stmt;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) return 1;
  char sql[64];
  snprintf(sql, sizeof sql, "SELECT %d * 1000 + %d", id, round);
  SQLINTEGER got = -1;
  int bad = !SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS)) ||
            SQLFetch(stmt) != SQL_SUCCESS ||
            !SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &got, 0, NULL)) ||
            got != id * 1000 + round;
  if (SQLFreeHandle(SQL_HANDLE_STMT, stmt) != SQL_SUCCESS) bad = 1;
  return bad;
}

static void *on_one_connection(void *arg) {
  worker *w = arg;
  for (int r = 0; r < rounds; r++) w->failures += one_statement(shared_dbc, w->id, r);
  return NULL;
}

static void *on_one_environment(void *arg) {
  worker *w = arg;
  for (int r = 0; r < rounds / 4 + 1; r++) {
    SQLHDBC dbc;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, shared_env, &dbc))) {
      w->failures++;
      continue;
    }
    if (SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR *)"qnodbc", SQL_NTS, NULL, 0, NULL, 0))) {
      w->failures += one_statement(dbc, w->id, r);
      if (SQLDisconnect(dbc) != SQL_SUCCESS) w->failures++;
    } else {
      w->failures++;
    }
    if (SQLFreeHandle(SQL_HANDLE_DBC, dbc) != SQL_SUCCESS) w->failures++;
  }
  return NULL;
}

static int run(void *(*body)(void *), const char *what) {
  pthread_t threads[THREADS];
  worker workers[THREADS];
  for (int i = 0; i < THREADS; i++) {
    workers[i].id = i + 1;
    workers[i].failures = 0;
    pthread_create(&threads[i], NULL, body, &workers[i]);
  }
  int failures = 0;
  for (int i = 0; i < THREADS; i++) {
    pthread_join(threads[i], NULL);
    failures += workers[i].failures;
  }
  if (failures) fprintf(stderr, "%s: %d statements failed\n", what, failures);
  return failures;
}

int main(int argc, char **argv) {
  if (argc > 1) rounds = atoi(argv[1]);
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &shared_env);
  SQLSetEnvAttr(shared_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, shared_env, &shared_dbc);
  if (!SQL_SUCCEEDED(SQLConnect(shared_dbc, (SQLCHAR *)"qnodbc", SQL_NTS, NULL, 0, NULL, 0))) {
    fprintf(stderr, "cannot connect\n");
    return 1;
  }
  int failures = run(on_one_connection, "one connection");
  SQLDisconnect(shared_dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, shared_dbc);
  failures += run(on_one_environment, "one environment");
  SQLFreeHandle(SQL_HANDLE_ENV, shared_env);
  if (failures) return 1;
  printf("threads: %d threads on one connection and on one environment, all answers right\n",
         THREADS);
  return 0;
}
