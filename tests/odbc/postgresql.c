/* The PostgreSQL back end through the driver manager: a data source with
 * Backend=postgresql, parameters bound as an application binds them
 * (integers, decimal text for a NUMERIC, binaries with zero bytes), the
 * values read back with SQLGetData, the description, the server's SQLSTATE
 * in SQLGetDiagRec, a catalog function, a transaction rolled back.
 * Usage: postgresql CONNECTION_STRING (postgresql_test.sh starts the server
 * and registers the data source). */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <string.h>

/* Failed checks add up here instead of ending the run, so one run can report several. main turns a
   nonzero count into exit status 1; a missing argument returns 2 and a failed connection returns 1
   before any check has run. */
static int failures;

/* cond is evaluated exactly once, so ODBC calls with side effects can stand inside it. The
   do/while wrapper makes the macro a single statement, and #cond puts the source text of the check
   into the report. */
#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      failures++;                                                              \
    }                                                                          \
  } while (0)

/* Fetches the first diagnostic record only. Both buffers are emptied beforehand, so a handle with
   no record leaves defined, empty strings for the later strcmp and strstr. state needs 6 bytes,
   five characters and the terminator, and size must fit an SQLSMALLINT. */
static void state_of(SQLSMALLINT type, SQLHANDLE handle, char *state, char *message, size_t size) {
  SQLINTEGER native;
  SQLSMALLINT length;
  state[0] = message[0] = '\0';
  SQLGetDiagRec(type, handle, 1, (SQLCHAR *)state, &native, (SQLCHAR *)message, (SQLSMALLINT)size,
                &length);
}

/* For statements whose rows do not matter. The diagnostics are read before SQLFreeStmt, because
   the next call on a handle discards them, and closing leaves stmt ready for another statement
   whether or not this one opened a cursor. */
static int run(SQLHSTMT stmt, const char *sql) {
  SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS);
  if (!SQL_SUCCEEDED(rc)) {
    char state[6], message[512];
    state_of(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
    fprintf(stderr, "%s: %s %s\n", sql, state, message);
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  return SQL_SUCCEEDED(rc);
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: postgresql CONNECTION_STRING\n");
    return 2;
  }
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  /* The version has to be declared before a connection handle is allocated; the driver manager
     refuses the allocation otherwise. */
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  SQLCHAR out[1024];
  SQLSMALLINT out_length;
  /* NOPROMPT means the string given must be enough to connect, with no dialog to complete it. */
  SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR *)argv[1], SQL_NTS, out, sizeof out,
                                  &out_length, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    char state[6], message[512];
    state_of(SQL_HANDLE_DBC, dbc, state, message, sizeof message);
    fprintf(stderr, "cannot connect: %s %s\n", state, message);
    return 1;
  }
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  /* Removes what an interrupted earlier run may have left; without it CREATE SCHEMA would fail on
     the next run. */
  CHECK(run(stmt, "DROP SCHEMA IF EXISTS dm CASCADE"));
  CHECK(run(stmt, "CREATE SCHEMA dm"));
  CHECK(
      run(stmt,
          "CREATE TABLE dm.t (id int4 PRIMARY KEY, amount numeric(10,2), note text, data bytea)"));

  /* Parameters as an application binds them, one prepared statement run
   * three times. */
  CHECK(
      SQL_SUCCEEDED(SQLPrepare(stmt, (SQLCHAR *)"INSERT INTO dm.t VALUES (?, ?, ?, ?)", SQL_NTS)));
  SQLSMALLINT params = 0;
  CHECK(SQL_SUCCEEDED(SQLNumParams(stmt, &params)) && params == 4);
  SQLINTEGER id;
  char amount[16], note[32];
  /* Zero bytes stand in the middle and at the end, so a length taken as for a C string would send
     1 byte instead of 5. */
  unsigned char data[5] = {0x61, 0x00, 0x62, 0x00, 0x00};
  /* Binding stores the addresses of these variables, and they are read at each SQLExecute, so they
     must stay in scope until the parameters are reset. SQL_NTS lets each text be measured by its
     terminator; the binary needs its explicit 5. */
  SQLLEN id_ind = 0, amount_ind = SQL_NTS, note_ind = SQL_NTS, data_ind = 5;
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &id_ind);
  /* The amount travels as text but is declared NUMERIC with precision 10 and scale 2, which
     matches the column. */
  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 10, 2, amount, sizeof amount,
                   &amount_ind);
  SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 31, 0, note, sizeof note,
                   &note_ind);
  SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 5, 0, data, sizeof data,
                   &data_ind);
  /* The loop variable is itself the buffer bound to parameter 1, so counting up changes the key
     that is sent. For id 2 the row is 2000.30 and "it's row 2", whose apostrophe breaks the
     statement if it is not quoted properly. */
  for (id = 1; id <= 3; id++) {
    snprintf(amount, sizeof amount, "%d.30", (int)id * 1000);
    snprintf(note, sizeof note, "it's row %d", (int)id);
    rc = SQLExecute(stmt);
    if (!SQL_SUCCEEDED(rc)) {
      char state[6], message[512];
      state_of(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
      fprintf(stderr, "insert %d: %s %s\n", (int)id, state, message);
      failures++;
    }
    SQLLEN changed = 0;
    CHECK(SQL_SUCCEEDED(SQLRowCount(stmt, &changed)) && changed == 1);
  }
  /* The same key again: the server's own SQLSTATE. */
  id = 2;
  /* Only the key repeats; amount and note still hold the texts of row 3. Autocommit is on by
     default, so the failure leaves the three rows stored and no aborted transaction blocks the
     statements that follow. */
  CHECK(SQLExecute(stmt) == SQL_ERROR);
  char state[6], message[512];
  state_of(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
  /* 23505 is PostgreSQL's unique_violation; the general ODBC class 23000 in its place would fail
     here. */
  CHECK(strcmp(state, "23505") == 0);
  /* The wording is the server's English message, so the server must run with English messages. */
  CHECK(strstr(message, "duplicate key value") != NULL);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  SQLFreeStmt(stmt, SQL_CLOSE);

  /* Values read back, and their description. */
  CHECK(SQL_SUCCEEDED(SQLExecDirect(
      stmt, (SQLCHAR *)"SELECT id, amount, note, data FROM dm.t ORDER BY id", SQL_NTS)));
  SQLSMALLINT type, digits, nullable;
  SQLULEN size;
  SQLCHAR name[64];
  SQLSMALLINT name_length;
  CHECK(SQL_SUCCEEDED(
      SQLDescribeCol(stmt, 2, name, sizeof name, &name_length, &type, &size, &digits, &nullable)));
  /* For a numeric column, size is the precision and digits the scale, as in numeric(10,2). */
  CHECK(strcmp((char *)name, "amount") == 0 && type == SQL_NUMERIC && size == 10 && digits == 2);
  int rows = 0;
  /* The loop ends on an error as well as at the end of the data; the count of 3 checked afterwards
     tells the two apart. */
  while (SQL_SUCCEEDED(SQLFetch(stmt))) {
    rows++;
    SQLINTEGER got_id = 0;
    char got_amount[32], got_note[64], expected[64];
    unsigned char got_data[16];
    SQLLEN ind;
    /* rows was raised first, so it equals the id expected under ORDER BY id. The columns are read
       in ascending order, which drivers may require of SQLGetData. */
    CHECK(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SLONG, &got_id, 0, &ind)) && got_id == rows);
    CHECK(SQL_SUCCEEDED(SQLGetData(stmt, 2, SQL_C_CHAR, got_amount, sizeof got_amount, &ind)));
    snprintf(expected, sizeof expected, "%d.30", rows * 1000);
    /* The trailing zero matters: a value passed through a double would typically print as 1000.3
       and not 1000.30. */
    CHECK(strcmp(got_amount, expected) == 0);
    CHECK(SQL_SUCCEEDED(SQLGetData(stmt, 3, SQL_C_CHAR, got_note, sizeof got_note, &ind)));
    snprintf(expected, sizeof expected, "it's row %d", rows);
    CHECK(strcmp(got_note, expected) == 0);
    CHECK(SQL_SUCCEEDED(SQLGetData(stmt, 4, SQL_C_BINARY, got_data, sizeof got_data, &ind)));
    CHECK(ind == 5 && memcmp(got_data, data, 5) == 0);
  }
  CHECK(rows == 3);
  SQLFreeStmt(stmt, SQL_CLOSE);

  /* SQLNativeSql shows what is sent: the dialect's text, literals in place,
   * and a call the driver computes at each execution as its marker; a call
   * on a column it cannot send is refused before anything is sent. */
  struct {
    /* shows is a piece the printed text must contain. It is NULL for the refused statement, whose
       branch never reads it. */
    const char *sql, *shows;
    int refused;
  } native[] = {
      {"SELECT {fn UCASE(note)} FROM dm.t WHERE id = 2", "= 2", 0},
      {"SELECT {fn SOUNDEX(?)} FROM dm.t", "?", 0},
      {"SELECT {fn SOUNDEX(note)} FROM dm.t", NULL, 1},
  };
  for (size_t i = 0; i < sizeof native / sizeof native[0]; i++) {
    SQLCHAR shown[512];
    SQLINTEGER shown_length = 0;
    /* This call works on the connection, so its diagnostics are read from dbc and not from stmt. */
    rc = SQLNativeSql(dbc, (SQLCHAR *)native[i].sql, SQL_NTS, shown, sizeof shown, &shown_length);
    if (native[i].refused) {
      CHECK(rc == SQL_ERROR);
      state_of(SQL_HANDLE_DBC, dbc, state, message, sizeof message);
      CHECK(strcmp(state, "0A000") == 0);
    } else {
      /* The function name must be gone in both spellings: SOUNDEX(?) has to come out as a bare
         marker, since the driver computes the value itself. */
      CHECK(SQL_SUCCEEDED(rc) && strstr((char *)shown, native[i].shows) != NULL &&
            strstr((char *)shown, "soundex") == NULL && strstr((char *)shown, "SOUNDEX") == NULL);
    }
  }

  /* A catalog function. */
  CHECK(SQL_SUCCEEDED(
      SQLTables(stmt, NULL, 0, (SQLCHAR *)"dm", SQL_NTS, (SQLCHAR *)"%", SQL_NTS, NULL, 0)));
  rows = 0;
  while (SQL_SUCCEEDED(SQLFetch(stmt))) {
    char table[64], kind[32];
    SQLLEN ind;
    /* Columns 3 and 4 of an SQLTables result are the table name and the table type. */
    SQLGetData(stmt, 3, SQL_C_CHAR, table, sizeof table, &ind);
    SQLGetData(stmt, 4, SQL_C_CHAR, kind, sizeof kind, &ind);
    CHECK(strcmp(table, "t") == 0 && strcmp(kind, "TABLE") == 0);
    rows++;
  }
  /* The "%" pattern matches every name in schema dm, so a row for the primary key's index would be
     counted here too. */
  CHECK(rows == 1);
  SQLFreeStmt(stmt, SQL_CLOSE);

  /* A transaction rolled back. */
  CHECK(SQL_SUCCEEDED(
      SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0)));
  CHECK(run(stmt, "DELETE FROM dm.t"));
  /* The rollback must come before autocommit is switched on again, because switching it on commits
     an open transaction and would make the DELETE permanent. */
  CHECK(SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK)));
  CHECK(
      SQL_SUCCEEDED(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0)));
  CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)"SELECT count(*) FROM dm.t", SQL_NTS)));
  SQLBIGINT count = 0;
  CHECK(SQL_SUCCEEDED(SQLFetch(stmt)));
  /* All three rows are back, so the DELETE was undone. No indicator is needed, as count(*) is
     never null. */
  CHECK(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SBIGINT, &count, 0, NULL)) && count == 3);
  SQLFreeStmt(stmt, SQL_CLOSE);
  CHECK(run(stmt, "DROP SCHEMA dm CASCADE"));

  /* Handles are freed from child to parent, and the connection must be closed before its handle
     can be freed. */
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  if (failures == 0) printf("postgresql: all checks passed\n");
  return failures ? 1 : 0;
}
