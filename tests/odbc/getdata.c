/* The driver's result conversions through the driver manager: texts
 * read in pieces with 01004 and the full length, wide texts, exact numerics,
 * intervals, binaries, out-of-range integers (22003), NULL without an
 * indicator (22002), and the ODBC 2 states an ODBC 2 application sees.
 * Usage: getdata, with ODBCSYSINI/ODBCINI naming data source "qnodbc". */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <string.h>

static int failures;

#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      failures++;                                                              \
    }                                                                          \
  } while (0)

static SQLHDBC connect_as(SQLHENV *env, long version) {
  SQLHDBC dbc;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, env);
  SQLSetEnvAttr(*env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)version, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, *env, &dbc);
  if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR *)"qnodbc", SQL_NTS, NULL, 0, NULL, 0)))
    fprintf(stderr, "cannot connect\n"), failures++;
  return dbc;
}

static void state_of(SQLHSTMT stmt, char *state) {
  SQLINTEGER native;
  SQLSMALLINT length;
  char message[256];
  state[0] = '\0';
  SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, (SQLCHAR *)state, &native, (SQLCHAR *)message,
                sizeof message, &length);
}

static SQLHSTMT run(SQLHDBC dbc, const char *sql) {
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS)));
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  return stmt;
}

int main(void) {
  SQLHENV env;
  SQLHDBC dbc = connect_as(&env, SQL_OV_ODBC3);
  char state[6];
  SQLLEN ind;

  /* A text in pieces: each piece reports what is left, the last SQL_SUCCESS,
   * then SQL_NO_DATA. */
  SQLHSTMT stmt =
      run(dbc,
          "SELECT 'abcdefgh' AS t, NULL AS n, 300 AS big, X'00FF' AS b, "
          "INTERVAL '5 10:20:30' DAY TO SECOND AS iv, 1234567.891 * 1 AS num, "
          "'abcdefgh' AS t2, X'00FF' AS b2, INTERVAL '5 10:20:30' DAY TO SECOND AS iv2");
  char piece[4];
  CHECK(SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &ind) == SQL_SUCCESS_WITH_INFO);
  state_of(stmt, state);
  CHECK(strcmp(state, "01004") == 0);
  CHECK(ind == 8 && strcmp(piece, "abc") == 0);
  CHECK(SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &ind) == SQL_SUCCESS_WITH_INFO);
  CHECK(ind == 5 && strcmp(piece, "def") == 0);
  CHECK(SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &ind) == SQL_SUCCESS);
  CHECK(ind == 2 && strcmp(piece, "gh") == 0);
  CHECK(SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &ind) == SQL_NO_DATA);

  SQLWCHAR wide[16];
  CHECK(SQLGetData(stmt, 7, SQL_C_WCHAR, wide, sizeof wide, &ind) == SQL_SUCCESS);
  CHECK(ind == 8 * (SQLLEN)sizeof(SQLWCHAR) && wide[0] == 'a' && wide[7] == 'h' && wide[8] == 0);

  /* NULL needs an indicator. */
  SQLINTEGER number = 7;
  CHECK(SQLGetData(stmt, 2, SQL_C_SLONG, &number, 0, NULL) == SQL_ERROR);
  state_of(stmt, state);
  CHECK(strcmp(state, "22002") == 0);
  CHECK(SQLGetData(stmt, 2, SQL_C_SLONG, &number, 0, &ind) == SQL_SUCCESS && ind == SQL_NULL_DATA);

  /* 300 does not fit a tiny integer; it fits a short. */
  signed char tiny = 0;
  CHECK(SQLGetData(stmt, 3, SQL_C_STINYINT, &tiny, 0, &ind) == SQL_ERROR);
  state_of(stmt, state);
  CHECK(strcmp(state, "22003") == 0);
  SQLSMALLINT small = 0;
  CHECK(SQLGetData(stmt, 3, SQL_C_SSHORT, &small, 0, &ind) == SQL_SUCCESS && small == 300);

  unsigned char bytes[4] = {9, 9, 9, 9};
  CHECK(SQLGetData(stmt, 4, SQL_C_BINARY, bytes, sizeof bytes, &ind) == SQL_SUCCESS);
  CHECK(ind == 2 && bytes[0] == 0x00 && bytes[1] == 0xFF && bytes[2] == 9);
  char hex[8];
  CHECK(SQLGetData(stmt, 8, SQL_C_CHAR, hex, sizeof hex, &ind) == SQL_SUCCESS);
  CHECK(strcmp(hex, "00FF") == 0);

  SQL_INTERVAL_STRUCT iv;
  CHECK(SQLGetData(stmt, 5, SQL_C_INTERVAL_DAY_TO_SECOND, &iv, sizeof iv, &ind) == SQL_SUCCESS);
  CHECK(iv.interval_type == SQL_IS_DAY_TO_SECOND && iv.intval.day_second.day == 5 &&
        iv.intval.day_second.hour == 10 && iv.intval.day_second.minute == 20 &&
        iv.intval.day_second.second == 30);
  CHECK(SQLGetData(stmt, 9, SQL_C_INTERVAL_HOUR, &iv, sizeof iv, &ind) == SQL_SUCCESS);
  CHECK(iv.interval_type == SQL_IS_HOUR && iv.intval.day_second.hour == 130);

  SQL_NUMERIC_STRUCT num;
  CHECK(SQLGetData(stmt, 6, SQL_C_NUMERIC, &num, sizeof num, &ind) == SQL_SUCCESS);
  unsigned long magnitude = 0;
  for (int i = 7; i >= 0; i--) magnitude = magnitude * 256 + num.val[i];
  CHECK(num.sign == 1 && num.scale == 3 && magnitude == 1234567891);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);

  /* Bound columns are filled at the fetch, with the same rules. */
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  char bound[3];
  SQLLEN bound_ind;
  SQLINTEGER second;
  CHECK(SQLBindCol(stmt, 1, SQL_C_CHAR, bound, sizeof bound, &bound_ind) == SQL_SUCCESS);
  CHECK(SQLBindCol(stmt, 2, SQL_C_SLONG, &second, 0, NULL) == SQL_SUCCESS);
  CHECK(SQLExecDirect(stmt, (SQLCHAR *)"VALUES ('xyz', 1), ('q', 2)", SQL_NTS) == SQL_SUCCESS);
  CHECK(SQLFetch(stmt) == SQL_SUCCESS_WITH_INFO && bound_ind == 3 && strcmp(bound, "xy") == 0);
  CHECK(SQLFetch(stmt) == SQL_SUCCESS && strcmp(bound, "q") == 0 && second == 2);
  CHECK(SQLFetch(stmt) == SQL_NO_DATA);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);

  /* An ODBC 2 application reads ODBC 2 states: 42000 is 37000, HY000 S1000. */
  SQLHENV env2;
  SQLHDBC dbc2 = connect_as(&env2, SQL_OV_ODBC2);
  const struct {
    const char *sql, *state;
  } errors[] = {
      {"SELECT 1 +", "37000"}, {"SELECT {fn LOG(0)}", "S1000"}, {"SELECT 1 / 0", "22012"}};
  for (size_t i = 0; i < sizeof errors / sizeof errors[0]; i++) {
    SQLAllocHandle(SQL_HANDLE_STMT, dbc2, &stmt);
    CHECK(SQLExecDirect(stmt, (SQLCHAR *)errors[i].sql, SQL_NTS) == SQL_ERROR);
    state_of(stmt, state);
    if (strcmp(state, errors[i].state) != 0)
      fprintf(stderr, "%s: state %s, expected %s\n", errors[i].sql, state, errors[i].state),
          failures++;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
  SQLDisconnect(dbc2);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc2);
  SQLFreeHandle(SQL_HANDLE_ENV, env2);
  printf("%d failed checks\n", failures);
  return failures != 0;
}
