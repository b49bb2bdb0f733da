/* What the driver refuses at prepare and what it reads back, through
 * the driver manager: literals out of range (22003, 22007, 22008, 22015),
 * function arguments of the wrong class (07006) and numbers and dates read
 * as text where a function takes text, VALUES columns of one common type,
 * timestamp fractions, delimited identifiers, and statements nested too
 * deeply (42000, not a crash).
 * Usage: prepare, with ODBCSYSINI/ODBCINI naming data source "qnodbc". */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Shared by all the checks, which carry on after a failure; main reports the total and turns it
   into the exit status. */
static int failures;

/* The statement is cut to 120 characters in the report because check_depth passes texts of several
   hundred thousand characters. cond is evaluated once, so it may contain the call under test. */
#define CHECK(cond, sql)                                                                           \
  do {                                                                                             \
    if (!(cond)) {                                                                                 \
      fprintf(stderr, "%s:%d: check failed: %s\n  statement: %.120s\n", __FILE__, __LINE__, #cond, \
              (sql));                                                                              \
      failures++;                                                                                  \
    }                                                                                              \
  } while (0)

/* One connection and one statement handle serve every check in turn. A cursor, column binding or
   parameter left behind would reach the next check, so each has to be released before the handle
   is used again. */
static SQLHENV env;
static SQLHDBC dbc;
static SQLHSTMT stmt;

/* Reads the first diagnostic record of a handle. The buffers are emptied first, so a call that
   posted nothing compares as an empty state and not as the previous case's text. It must run
   before the next call on the same handle, which replaces the record. */
static void state_of(SQLSMALLINT type, SQLHANDLE h, char *state, char *message, size_t size) {
  SQLINTEGER native;
  SQLSMALLINT length;
  state[0] = '\0';
  message[0] = '\0';
  SQLGetDiagRec(type, h, 1, (SQLCHAR *)state, &native, (SQLCHAR *)message, (SQLSMALLINT)size,
                &length);
}

/* Statements SQLPrepare refuses, with the state it posts. The same texts go
 * through SQLExecDirect and SQLNativeSql, which parse the same way. */
static const struct refused {
  const char *sql;
  /* The same state is expected from all three ways in: SQLPrepare, SQLExecDirect and SQLNativeSql. */
  const char *state;
} refused[] = {
    /* datetime fields out of range */
    {"SELECT {d '2024-02-30'}", "22008"},
    {"SELECT {d '2023-02-29'}", "22008"},
    {"SELECT {d '2024-04-31'}", "22008"},
    {"SELECT {d '2024-13-01'}", "22008"},
    {"SELECT {d '2024-00-10'}", "22008"},
    {"SELECT {d '0000-01-01'}", "22008"},
    {"SELECT {d '32768-01-01'}", "22008"},
    {"SELECT {d '1752-09-05'}", "22008"}, /* a day the calendar dropped */
    {"SELECT {t '25:61:61'}", "22008"},
    {"SELECT {t '23:60:00'}", "22008"},
    {"SELECT {t '23:59:60'}", "22008"},
    {"SELECT {ts '2024-01-01 24:00:00'}", "22008"},
    {"SELECT {ts '2023-02-29 10:00:00'}", "22008"},
    {"SELECT {ts '2024-01-01 10:00:00.1234567891'}", "22008"},
    {"SELECT TIMESTAMP '99999999999-01-01 00:00:00'", "22008"},
    /* datetime texts of the wrong shape */
    {"SELECT {d '2024/01/01'}", "22007"},
    {"SELECT {d 'abc'}", "22007"},
    {"SELECT DATE '2024-01-01x'", "22007"},
    {"SELECT {d '-2024-01-01'}", "22007"},
    {"SELECT {ts '2024-01-01'}", "22007"},
    {"SELECT {ts '2024-01-0110:00:00'}", "22007"},
    {"SELECT {ts '2024-01-01 10:00:00.'}", "22007"},
    {"SELECT {t '10:20'}", "22007"},
    {"SELECT {t '10:20:30.5'}", "22007"},
    /* intervals whose fields or total overflow */
    {"SELECT INTERVAL '99999999999' DAY(12)", "22015"},
    {"SELECT INTERVAL '4294967296' HOUR(10)", "22015"},
    {"SELECT INTERVAL '30000' DAY(5)", "22015"},
    {"SELECT INTERVAL '200000000' YEAR(9)", "22015"},
    {"SELECT INTERVAL '99999999999.5' SECOND(12)", "22015"},
    /* numbers no value holds */
    {"SELECT 1e999", "22003"},
    {"SELECT -1E+400", "22003"},
    {"SELECT 123456789012345678901234567890123456789012", "22003"},
    {"SELECT 1234567890123456789012345678901234567890.5", "22003"},
    {"SELECT 1.123456789012345678901234567890123456789", "22003"},
    /* function arguments outside their class */
    {"SELECT YEAR('abc')", "07006"},
    {"SELECT {fn YEAR(5)}", "07006"},
    {"SELECT {fn MONTH({t '10:00:00'})}", "07006"},
    {"SELECT {fn HOUR({d '2024-01-01'})}", "07006"},
    {"SELECT {fn ABS('x')}", "07006"},
    {"SELECT {fn SPACE('3')}", "07006"},
    {"SELECT {fn MOD(7, {d '2024-01-01'})}", "07006"},
    {"SELECT {fn LEFT('abc', 'x')}", "07006"},
    {"SELECT {fn DAYNAME(INTERVAL '1' DAY)}", "07006"},
    {"SELECT 1 + {fn YEAR('2024-01-01')}", "07006"},
    {"SELECT CASE WHEN 1 = 1 THEN {fn SQRT('4')} END", "07006"},
    {"VALUES (1), ({fn MONTH(2)})", "07006"},
    /* VALUES columns whose rows do not combine */
    {"VALUES (1), ('abc')", "07006"},
    {"VALUES ('abc'), (NULL), (2.5)", "07006"},
    {"VALUES ({d '2024-01-01'}), ({t '10:00:00'})", "07006"},
    {"VALUES (X'00'), (1)", "07006"},
    {"VALUES (INTERVAL '1' DAY), (INTERVAL '1' MONTH)", "07006"},
    {"VALUES (1, 'a'), (2, 3)", "07006"},
};

/* Statements that run: the first column of each row read as text,
 * separated by '|' ("NULL" for a null), and the column's SQL type. */
static const struct answered {
  const char *sql;
  const char *rows;
  /* The type belongs to the whole column, not to one row. An integer with 12345678.25 makes
     SQL_NUMERIC, while a further row 0.5 turns the column into SQL_DOUBLE although the first two
     values still read the same. */
  SQLSMALLINT sql_type;
} answered[] = {
    {"VALUES (1), (2.5)", "1|2.5", SQL_DOUBLE},
    {"VALUES (2.5), (1)", "2.5|1", SQL_DOUBLE},
    {"VALUES (NULL), (2), (NULL)", "NULL|2|NULL", SQL_INTEGER},
    {"VALUES (1), (12345678.25)", "1|12345678.25", SQL_NUMERIC},
    {"VALUES (1), (12345678.25), (0.5)", "1|12345678.25|0.5", SQL_DOUBLE},
    {"VALUES (1), (1 = 1), (B'1')", "1|1|1", SQL_INTEGER},
    {"VALUES ({d '2024-01-02'}), ({ts '2024-01-02 03:04:05'})",
     "2024-01-02 00:00:00|2024-01-02 03:04:05", SQL_TYPE_TIMESTAMP},
    {"VALUES ('a'), ('abcdef'), (NULL)", "a|abcdef|NULL", SQL_VARCHAR},
    {"VALUES (?), (2)", "NULL|2", SQL_INTEGER},
    /* text arguments take numbers and dates as their text */
    {"SELECT {fn LENGTH(12345)}", "5", SQL_INTEGER},
    {"SELECT {fn CONCAT(1, 2)}", "12", SQL_VARCHAR},
    {"SELECT 1 || 2", "12", SQL_VARCHAR},
    {"SELECT {fn LENGTH({d '2024-01-02'})}", "10", SQL_INTEGER},
    {"SELECT {fn UCASE(2.5)}", "2.5", SQL_VARCHAR},
    {"SELECT {fn LOCATE(3, 12345)}", "3", SQL_INTEGER},
    {"SELECT {fn REPEAT(7, 3)}", "777", SQL_VARCHAR},
    {"SELECT {fn CONCAT(NULL, 'x')}", "NULL", SQL_VARCHAR},
    {"SELECT {fn YEAR(?)}", "NULL", SQL_INTEGER},
    /* numbers fit both numeric classes; dates and timestamps their own */
    {"SELECT {fn MOD(7.0, 2)}", "1", SQL_INTEGER},
    {"SELECT {fn YEAR({ts '1999-12-31 23:59:59'})}", "1999", SQL_INTEGER},
    {"SELECT {fn HOUR({t '21:02:03'})}", "21", SQL_INTEGER},
    {"SELECT EXTRACT(DAY FROM {d '2024-02-29'})", "29", SQL_INTEGER},
    /* literals at the edges of their ranges */
    {"SELECT {d '2024-02-29'}", "2024-02-29", SQL_TYPE_DATE},
    {"SELECT {d '1700-02-29'}", "1700-02-29", SQL_TYPE_DATE}, /* a Julian leap year */
    {"SELECT {d '9999-12-31'}", "9999-12-31", SQL_TYPE_DATE},
    {"SELECT {d '0001-01-01'}", "0001-01-01", SQL_TYPE_DATE},
    {"SELECT {t '23:59:59'}", "23:59:59", SQL_TYPE_TIME},
    {"SELECT INTERVAL '24855' DAY(5)", "24855", SQL_INTERVAL_DAY},
    {"SELECT INTERVAL '2147483647' SECOND(10)", "2147483647", SQL_INTERVAL_SECOND},
    {"SELECT 12345678901234567890123456789012345678", "12345678901234567890123456789012345678",
     SQL_NUMERIC},
    {"SELECT 1234567890123456789012345678901234567.5", "1234567890123456789012345678901234567.5",
     SQL_NUMERIC},
    {"SELECT 0.12345678901234567890123456789012345678", "0.12345678901234567890123456789012345678",
     SQL_NUMERIC},
    {"SELECT 000000000000000000000000000000000000000001", "1", SQL_NUMERIC},
};

/* Reads every row's first column as text into out ("a|b|NULL"). */
static int read_rows(const char *sql, char *out, size_t size) {
  /* Length of the text gathered so far; it stays below size, so size - used never wraps. */
  size_t used = 0;
  out[0] = '\0';
  SQLRETURN rc;
  /* rc is assigned anew by each fetch, so the value SQLGetData leaves in it inside the loop does
     not decide how the loop ends. */
  while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
    /* A cell longer than 127 characters would be cut and return SQL_SUCCESS_WITH_INFO, which the
       check below counts as a failure. */
    char text[128];
    SQLLEN ind = 0;
    rc = SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &ind);
    CHECK(rc == SQL_SUCCESS, sql);
    /* The indicator decides and not the buffer, because SQLGetData reports a null through the
       indicator alone. */
    const char *cell = ind == SQL_NULL_DATA ? "NULL" : text;
    int n = snprintf(out + used, size - used, "%s%s", used ? "|" : "", cell);
    /* snprintf returns the length it wanted to write, so a result not smaller than the space left
       means the text was cut. The caller then gets 0 and no partial text passes for a full answer. */
    if (n < 0 || (size_t)n >= size - used) return 0;
    used += (size_t)n;
  }
  /* True only if the rows ran out; a fetch that failed part way gives 0. */
  return rc == SQL_NO_DATA;
}

/* Takes each refused text through SQLPrepare, an SQLExecute that has to find nothing prepared,
   SQLExecDirect and SQLNativeSql, and reads the state straight after each call, before the next
   one replaces it. */
static void check_refused(void) {
  char state[6], message[512];
  for (size_t i = 0; i < sizeof refused / sizeof refused[0]; i++) {
    const struct refused *c = &refused[i];
    SQLRETURN rc = SQLPrepare(stmt, (SQLCHAR *)c->sql, SQL_NTS);
    state_of(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
    CHECK(rc == SQL_ERROR, c->sql);
    /* The state that was posted is printed first, since CHECK shows only the condition. The CHECK
       inside repeats the comparison just made, so it is certain to fail and is there to count the
       failure. */
    if (strcmp(state, c->state) != 0) {
      fprintf(stderr, "  SQLPrepare posted %s (%s), expected %s\n", state, message, c->state);
      CHECK(strcmp(state, c->state) == 0, c->sql);
    }
    /* A refused prepare leaves nothing to execute. */
    CHECK(SQLExecute(stmt) == SQL_ERROR, c->sql);
    state_of(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
    /* HY010 is the function sequence error: the handle must count as unprepared, and no statement
       of an earlier case may still run. */
    CHECK(strcmp(state, "HY010") == 0, c->sql);

    rc = SQLExecDirect(stmt, (SQLCHAR *)c->sql, SQL_NTS);
    state_of(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
    CHECK(rc == SQL_ERROR && strcmp(state, c->state) == 0, c->sql);

    char printed[256];
    SQLINTEGER length = 0;
    rc = SQLNativeSql(dbc, (SQLCHAR *)c->sql, SQL_NTS, (SQLCHAR *)printed, sizeof printed, &length);
    /* SQLNativeSql takes the connection, so its error is posted on dbc and not on stmt. */
    state_of(SQL_HANDLE_DBC, dbc, state, message, sizeof message);
    CHECK(rc == SQL_ERROR && strcmp(state, c->state) == 0, c->sql);
  }
}

/* Runs each statement, then compares the described type and the joined rows with the table. Only a
   plain SQL_SUCCESS passes, so even a warning is a failure. */
static void check_answered(void) {
  /* With SQL_NULL_DATA the parameter is sent as null and the value of unused does not matter; this
     is why VALUES (?), (2) reads "NULL|2". */
  SQLLEN null_indicator = SQL_NULL_DATA;
  SQLINTEGER unused = 0;
  for (size_t i = 0; i < sizeof answered / sizeof answered[0]; i++) {
    const struct answered *c = &answered[i];
    /* Cleaning up at the top of the loop also covers a previous round that left through continue,
       as well as whatever the check before this one left on the handle. */
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    /* The statements in the table have at most one marker, so binding parameter 1 is enough. A row
       with a second marker would need another binding here. */
    if (strchr(c->sql, '?') != NULL)
      SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &unused, 0,
                       &null_indicator);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR *)c->sql, SQL_NTS);
    if (rc != SQL_SUCCESS) {
      char state[6], message[512];
      state_of(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
      fprintf(stderr, "  %s: %s\n", state, message);
      CHECK(rc == SQL_SUCCESS, c->sql);
      /* A statement that did not run has no result to describe or fetch. */
      continue;
    }
    SQLSMALLINT type = 0;
    CHECK(SQLDescribeCol(stmt, 1, NULL, 0, NULL, &type, NULL, NULL, NULL) == SQL_SUCCESS, c->sql);
    if (type != c->sql_type) fprintf(stderr, "  described as type %d\n", (int)type);
    CHECK(type == c->sql_type, c->sql);
    char rows[512];
    CHECK(read_rows(c->sql, rows, sizeof rows), c->sql);
    if (strcmp(rows, c->rows) != 0) fprintf(stderr, "  read %s, expected %s\n", rows, c->rows);
    CHECK(strcmp(rows, c->rows) == 0, c->sql);
  }
  /* The last round's cursor and parameter are still in place; the bound variables are locals that
     end with this function. */
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
}

/* A column is as wide as its widest row. 1234567.5 is described with
 * precision 10 and scale 1, 1.123456789 with 12 and 9, so their column holds
 * 9 digits before the point and 9 after; a text or binary column is as long
 * as its longest row, wherever that row stands. */
static void check_widths(void) {
  static const struct {
    const char *sql;
    SQLSMALLINT type;
    SQLULEN size;
    /* digits is the scale. nullable is SQL_NULLABLE where a row is NULL and SQL_NULLABLE_UNKNOWN
       where none is. In the last case 38 + 7 = 45 digits would be needed, so the precision stops
       at 38 while the scale stays 7. */
    SQLSMALLINT digits, nullable;
  } cases[] = {
      {"VALUES (1234567.5), (1.123456789), (NULL)", SQL_NUMERIC, 18, 9, SQL_NULLABLE},
      {"VALUES ('a'), ('abcdef')", SQL_VARCHAR, 6, 0, SQL_NULLABLE_UNKNOWN},
      {"VALUES ('abcdef'), (NULL), ('a')", SQL_VARCHAR, 6, 0, SQL_NULLABLE},
      {"VALUES (X'00'), (X'0011223344')", SQL_VARBINARY, 5, 0, SQL_NULLABLE_UNKNOWN},
      {"VALUES (12345678901234567890123456789012345678), (1)", SQL_NUMERIC, 38, 0,
       SQL_NULLABLE_UNKNOWN},
      /* 38 digits before the point and 7 after are more than a numeric holds */
      {"VALUES (12345678901234567890123456789012345678), (0.1234567)", SQL_NUMERIC, 38, 7,
       SQL_NULLABLE_UNKNOWN},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    const char *sql = cases[i].sql;
    CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS)), sql);
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    CHECK(SQLDescribeCol(stmt, 1, NULL, 0, NULL, &type, &size, &digits, &nullable) == SQL_SUCCESS,
          sql);
    /* All four properties are compared together, so a mismatch prints the whole description once. */
    int same = type == cases[i].type && size == cases[i].size && digits == cases[i].digits &&
               nullable == cases[i].nullable;
    if (!same)
      fprintf(stderr, "  described as type %d (%d, %d), nullable %d\n", (int)type, (int)size,
              (int)digits, (int)nullable);
    CHECK(same, sql);
    /* The rows are never fetched; closing discards them so that the next statement can run on the
       handle. */
    SQLFreeStmt(stmt, SQL_CLOSE);
  }
}

/* The largest double runs; the smallest rounds to zero. */
static void check_double_edges(void) {
  const char *sql = "SELECT 1e308, -1.7976931348623157e308, 1e-999";
  /* The third slot starts at 1 because its expected result is 0; a call that wrote nothing would
     otherwise pass. */
  double d[3] = {0, 0, 1};
  CHECK(SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS) == SQL_SUCCESS, sql);
  CHECK(SQLFetch(stmt) == SQL_SUCCESS, sql);
  for (SQLUSMALLINT c = 0; c < 3; c++)
    CHECK(SQLGetData(stmt, c + 1, SQL_C_DOUBLE, &d[c], 0, NULL) == SQL_SUCCESS, sql);
  /* Exact equality is intended: the driver's reading of each literal must give the same double as
     the C constant, down to the largest finite one. */
  CHECK(d[0] == 1e308 && d[1] == -1.7976931348623157e308 && d[2] == 0.0, sql);
  SQLFreeStmt(stmt, SQL_CLOSE);
}

/* Fractions of timestamp literals reach the application in nanoseconds. */
static void check_fractions(void) {
  static const struct {
    const char *sql;
    /* The digits after the point are scaled to nine places: .123 gives 123000000, .5 gives
       500000000 and .000000001 gives 1. */
    SQLUINTEGER fraction;
  } cases[] = {
      {"SELECT {ts '2024-02-29 13:14:15.123'}", 123000000},
      {"SELECT TIMESTAMP '2024-02-29 13:14:15.000000001'", 1},
      {"SELECT {ts '2024-02-29 13:14:15.999999999'}", 999999999},
      {"SELECT {ts '2024-02-29  13:14:15'}", 0},
      {"VALUES ({ts '2024-02-29 13:14:15.5'}), ({d '2024-03-01'})", 500000000},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    const char *sql = cases[i].sql;
    SQL_TIMESTAMP_STRUCT ts;
    /* Cleared for each case, so fields left from the previous one, which expects the same date and
       time, cannot satisfy the comparison. */
    memset(&ts, 0, sizeof ts);
    SQLLEN ind = 0;
    CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS)), sql);
    /* Only the first row is read. In the VALUES case the date in the second row is there to make
       the column combine both types without losing the fraction of the first. */
    CHECK(SQLFetch(stmt) == SQL_SUCCESS, sql);
    CHECK(SQLGetData(stmt, 1, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind) == SQL_SUCCESS, sql);
    CHECK(ts.year == 2024 && ts.month == 2 && ts.day == 29 && ts.hour == 13 && ts.minute == 14 &&
              ts.second == 15 && ts.fraction == cases[i].fraction,
          sql);
    SQLFreeStmt(stmt, SQL_CLOSE);
  }
}

/* A delimited identifier names its column with each doubled quote read as
 * one, and prints back as it was written. */
static void check_identifiers(void) {
  static const struct {
    /* Without the C escapes, the first statement ends in "a""b" and its column is named a"b, 3
       characters long. The second ends in four quotes, an identifier that consists of a single
       quote. */
    const char *sql, *name, *printed;
  } cases[] = {
      {"SELECT 1 AS \"a\"\"b\"", "a\"b", " AS \"a\"\"b\""},
      {"SELECT 1 AS \"\"\"\"", "\"", " AS \"\"\"\""},
      {"SELECT 1 AS \"x y\"", "x y", " AS \"x y\""},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    const char *sql = cases[i].sql;
    char name[64];
    SQLSMALLINT length = 0;
    CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS)), sql);
    CHECK(SQLDescribeCol(stmt, 1, (SQLCHAR *)name, sizeof name, &length, NULL, NULL, NULL, NULL) ==
              SQL_SUCCESS,
          sql);
    /* The length reported is that of the name after unquoting, without the terminator. */
    CHECK(strcmp(name, cases[i].name) == 0 && length == (SQLSMALLINT)strlen(cases[i].name), sql);
    SQLFreeStmt(stmt, SQL_CLOSE);
    char printed[128];
    SQLINTEGER plen = 0;
    CHECK(SQL_SUCCEEDED(SQLNativeSql(dbc, (SQLCHAR *)sql, SQL_NTS, (SQLCHAR *)printed,
                                     sizeof printed, &plen)),
          sql);
    /* The name ends the printed text, quoted as it was written. */
    size_t n = strlen(printed), want = strlen(cases[i].printed);
    /* Only the end of the text is compared, so the rest may be printed in another form. Testing n
       >= want first keeps the pointer from starting before the buffer. */
    int ends = n >= want && strcmp(printed + n - want, cases[i].printed) == 0;
    if (!ends) fprintf(stderr, "  printed %s\n", printed);
    CHECK(ends, sql);
  }
}

/* text = prefix, then unit repeated n times, then middle, then close
 * repeated n times. */
static char *repeated(const char *prefix, const char *unit, long n, const char *middle,
                      const char *close) {
  /* One byte more than the text for the terminator: prefix "SELECT ", unit "(", n 3, middle "1"
     and close ")" need 7 + 2 * 3 + 1 + 1 = 15 bytes for "SELECT (((1)))". */
  size_t size = strlen(prefix) + (strlen(unit) + strlen(close)) * (size_t)n + strlen(middle) + 1;
  /* w stays at the end of the text, so each piece is appended without scanning what is already
     there; with 100000 units that matters. */
  char *t = malloc(size), *w = t;
  /* Running out of memory ends the program with status 2, distinct from the 1 of failed checks. */
  if (t == NULL) exit(2);
  w += sprintf(w, "%s", prefix);
  for (long i = 0; i < n; i++) w += sprintf(w, "%s", unit);
  w += sprintf(w, "%s", middle);
  for (long i = 0; i < n; i++) w += sprintf(w, "%s", close);
  /* The caller owns the text and frees it. */
  return t;
}

/* Deep statements are refused with 42000 (the application lives on);
 * nesting within the limit still runs. */
static void check_depth(void) {
  static const struct {
    const char *prefix, *unit, *middle, *close;
    /* For accepted statements n also fixes the answer: 900 times "+1" after 0 gives 900, and 901
       minus signs, an odd number, turn 3 into -3. */
    long n;
    int refused;
    /* Expected text of the single row; NULL for refused cases, whose branch does not read it. */
    const char *value;
  } cases[] = {
      {"SELECT ", "(", "1", ")", 25000, 1, NULL},
      {"SELECT ", "- ", "1", "", 100000, 1, NULL}, /* "--" would open a comment */
      {"SELECT ", "+", "1", "", 100000, 1, NULL},
      {"SELECT ", "NOT ", "1", "", 100000, 1, NULL},
      {"SELECT 1", "+1", "", "", 100000, 1, NULL}, /* a left-deep chain of operators */
      {"SELECT 1", " OR 1", "", "", 5000, 1, NULL},
      {"SELECT ", "{fn ABS(", "1", ")}", 5000, 1, NULL},
      {"SELECT ", "CASE WHEN 1 = 1 THEN ", "1", " END", 5000, 1, NULL},
      {"SELECT ", "(", "7", ")", 900, 0, "7"},
      {"SELECT 0", "+1", "", "", 900, 0, "900"},
      {"SELECT ", "- ", "3", "", 901, 0, "-3"},
  };
  char state[6], message[512];
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    char *sql =
        repeated(cases[i].prefix, cases[i].unit, cases[i].n, cases[i].middle, cases[i].close);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS);
    if (cases[i].refused) {
      state_of(SQL_HANDLE_STMT, stmt, state, message, sizeof message);
      /* 42000 is also the state of an ordinary syntax error, so the message has to mention nesting
         to show that the depth limit was what refused the statement. */
      CHECK(rc == SQL_ERROR && strcmp(state, "42000") == 0 && strstr(message, "nested") != NULL,
            sql);
      SQLINTEGER length = 0;
      char printed[64];
      /* SQLNativeSql has to stop at the limit as well. The short buffer is no obstacle, since the
         call is expected to fail. */
      rc = SQLNativeSql(dbc, (SQLCHAR *)sql, SQL_NTS, (SQLCHAR *)printed, sizeof printed, &length);
      state_of(SQL_HANDLE_DBC, dbc, state, message, sizeof message);
      CHECK(rc == SQL_ERROR && strcmp(state, "42000") == 0, sql);
    } else {
      char rows[64];
      CHECK(rc == SQL_SUCCESS, sql);
      CHECK(read_rows(sql, rows, sizeof rows) && strcmp(rows, cases[i].value) == 0, sql);
      /* The printed form may be longer than the source, so it gets four times the length plus 64:
         the 1808 characters of the 900 parentheses case make 7296 bytes. The call below repeats
         this sum as its buffer length, so both must change together. */
      char *printed = malloc(strlen(sql) * 4 + 64);
      SQLINTEGER length = 0;
      CHECK(SQL_SUCCEEDED(SQLNativeSql(dbc, (SQLCHAR *)sql, SQL_NTS, (SQLCHAR *)printed,
                                       (SQLINTEGER)strlen(sql) * 4 + 64, &length)),
            sql);
      free(printed);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    /* Freed last, because the checks above still print from sql when they fail. */
    free(sql);
  }
}

/* VALUES with many rows: every row arrives, in order. */
static void check_many_rows(void) {
  const long n = 80000;
  /* A row takes at most ", (79999)", 9 characters, within the 12 allowed; that leaves room for
     numbers of up to 8 digits. The 16 covers "VALUES " and the terminator. */
  char *sql = malloc(16 + (size_t)n * 12), *w = sql;
  if (sql == NULL) exit(2);
  w += sprintf(w, "VALUES ");
  for (long i = 0; i < n; i++) w += sprintf(w, "%s(%ld)", i ? ", " : "", i);
  /* A short label stands in for the statement in the reports. */
  CHECK(SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS) == SQL_SUCCESS, "VALUES (0), ... (79999)");
  /* The loop compares each value with the number of rows read before it, so the first must be 0,
     the next 1 and so on, and wrong counts the mismatches. An error ends the loop early and shows
     as too few rows. */
  long rows = 0, wrong = 0;
  SQLINTEGER v = 0;
  SQLLEN ind = 0;
  /* Binding once lets each fetch store straight into v, with no SQLGetData call for each of the
     80000 rows. */
  SQLBindCol(stmt, 1, SQL_C_SLONG, &v, 0, &ind);
  while (SQLFetch(stmt) == SQL_SUCCESS) wrong += v != rows++;
  CHECK(rows == n && wrong == 0, "VALUES (0), ... (79999)");
  /* v and ind are locals, so a binding that outlived this function would let a later fetch write
     to memory no longer theirs. */
  SQLFreeStmt(stmt, SQL_UNBIND);
  SQLFreeStmt(stmt, SQL_CLOSE);
  free(sql);
}

/* A catalog function replaces the prepared statement: its parameters and
 * columns are gone with it. */
static void check_catalog_replaces_statement(void) {
  const char *sql = "SELECT ? AS x, 2 AS y";
  /* Both start at -1, so a call that succeeds without storing a count is not taken for a 0. */
  SQLSMALLINT params = -1, columns = -1;
  CHECK(SQLPrepare(stmt, (SQLCHAR *)sql, SQL_NTS) == SQL_SUCCESS, sql);
  /* Shows that the prepared statement had its parameter, which gives the 0 after SQLTables its
     meaning. */
  CHECK(SQLNumParams(stmt, &params) == SQL_SUCCESS && params == 1, sql);
  CHECK(SQLTables(stmt, NULL, 0, NULL, 0, NULL, 0, NULL, 0) == SQL_SUCCESS, "SQLTables");
  CHECK(SQLNumParams(stmt, &params) == SQL_SUCCESS && params == 0, "SQLTables");
  /* Five is the standard SQLTables layout, whereas the prepared SELECT had 2 columns, so the old
     description cannot pass for the new one. */
  CHECK(SQLNumResultCols(stmt, &columns) == SQL_SUCCESS && columns == 5, "SQLTables");
  /* The catalog result is expected to be empty on this data source. */
  CHECK(SQLFetch(stmt) == SQL_NO_DATA, "SQLTables");
  SQLFreeStmt(stmt, SQL_CLOSE);
}

int main(void) {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  /* Set before the connection handle is allocated, as the driver manager requires. Version 3 also
     selects the states compared here, such as HY010, which ODBC 2 spells S1010. */
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  /* The driver manager looks this name up in its configuration, without a user name or password. */
  if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR *)"qnodbc", SQL_NTS, NULL, 0, NULL, 0))) {
    fprintf(stderr, "cannot connect\n");
    return 1;
  }
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  /* All the checks use the same stmt. check_refused leaves it without closing it, which
     check_answered makes up for at the start of each round. */
  check_refused();
  check_answered();
  check_widths();
  check_double_edges();
  check_fractions();
  check_identifiers();
  check_depth();
  check_many_rows();
  check_catalog_replaces_statement();
  /* Released from child to parent; the connection has to be closed before its handle is freed. */
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  if (failures) fprintf(stderr, "%d checks failed\n", failures);
  return failures ? 1 : 0;
}
