/* Every function of the catalogue, called with literal arguments, answers
 * the same through the driver manager and the driver as the library's
 * own execute_function does on the same literals. The ODBC side reads each
 * result back as the C type of the library's result (text, 64-bit integer,
 * double, date, time, timestamp), so no rendering stands between the two.
 * Usage: differential, with ODBCSYSINI/ODBCINI naming the driver's
 * data source "qnodbc" (Database sales, UID report_user). */
#include <math.h>
#include <qnsupp.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Walks a table of calls and turns each row into two things: a SELECT text for the driver and an
   array of argument nodes built by literal. run_direct evaluates the array in the library, then
   compare executes the text and checks the single column of its row against that Value. The nodes
   come from one memory handle, which main creates before the first row and releases after the
   last. A failed row only raises a shared counter and the loop goes on; the counter decides the
   exit status. */
typedef struct call {
  const char *name;
  /* The list ends at the first NULL, which unset entries are. INSERT fills all four and so has no
     terminator, which is why the loop in main tests the count before the entry. */
  const char *args[4]; /* SQL literal texts; a SQL_TSI_ keyword stays a keyword */
} call;

/* The two sides run one after the other, so a row needs an answer that does not depend on the
   moment: RAND has an argument here, and no row asks for the current time. {NULL} means no
   arguments, as in {fn PI()}. */
static const call calls[] = {
    {"ABS", {"-7.25"}},
    {"ACOS", {"0.5"}},
    {"ASCII", {"'Zebra'"}},
    {"ASIN", {"0.5"}},
    {"ATAN", {"2"}},
    {"ATAN2", {"1", "2"}},
    {"BIT_LENGTH", {"'four'"}},
    {"CEILING", {"-2.5"}},
    {"CHAR", {"97"}},
    {"CHARACTER_LENGTH", {"'lengthy'"}},
    {"CHAR_LENGTH", {"'abc  '"}},
    {"CONCAT", {"'con'", "'cat'"}},
    {"COS", {"1"}},
    {"COT", {"0.5"}},
    {"DATABASE", {NULL}},
    {"DAYNAME", {"{d '1969-07-20'}"}},
    {"DAYOFMONTH", {"{ts '2020-02-29 01:02:03'}"}},
    {"DAYOFWEEK", {"{d '1752-09-14'}"}},
    {"DAYOFYEAR", {"{d '2023-03-01'}"}},
    {"DEGREES", {"3.14159"}},
    {"DIFFERENCE", {"'Smith'", "'Jones'"}},
    {"EXP", {"1.5"}},
    {"FLOOR", {"-7.5"}},
    {"HOUR", {"{ts '2020-02-29 21:02:03'}"}},
    {"IFNULL", {"NULL", "'other'"}},
    {"INSERT", {"'abcdefgh'", "3", "2", "'XYZ'"}},
    {"LCASE", {"'LoWeR'"}},
    {"LEFT", {"'leftmost'", "4"}},
    {"LENGTH", {"'trail   '"}},
    {"LOCATE", {"'na'", "'banana'", "4"}},
    {"LOG", {"10"}},
    {"LOG10", {"0.001"}},
    {"LTRIM", {"'   lead'"}},
    {"MINUTE", {"{t '10:59:30'}"}},
    {"MOD", {"-17", "5"}},
    {"MONTH", {"{d '2001-12-25'}"}},
    {"MONTHNAME", {"{d '2001-08-25'}"}},
    {"OCTET_LENGTH", {"'octets'"}},
    {"PI", {NULL}},
    {"POSITION", {"'d'", "'abcdef'"}},
    {"POWER", {"1.5", "3"}},
    {"QUARTER", {"{d '2001-08-25'}"}},
    {"RADIANS", {"45"}},
    {"RAND", {"7"}},
    {"REPEAT", {"'xy'", "4"}},
    {"REPLACE", {"'a-b-c'", "'-'", "'+'"}},
    {"RIGHT", {"'rightmost'", "4"}},
    {"ROUND", {"1234.5678", "-2"}},
    {"RTRIM", {"'tail   '"}},
    {"SECOND", {"{t '10:59:30'}"}},
    {"SIGN", {"-0.001"}},
    {"SIN", {"1"}},
    {"SOUNDEX", {"'Pfister'"}},
    {"SPACE", {"4"}},
    {"SQRT", {"2"}},
    {"SUBSTR", {"'substring'", "4", "3"}},
    {"SUBSTRING", {"'substring'", "1", "3"}},
    {"TAN", {"1"}},
    {"TIMESTAMPADD", {"SQL_TSI_MONTH", "13", "{ts '2024-01-31 10:00:00'}"}},
    {"TIMESTAMPDIFF", {"SQL_TSI_WEEK", "{ts '2024-01-01 00:00:00'}", "{ts '2024-03-01 00:00:00'}"}},
    {"TRUNCATE", {"-3.789", "2"}},
    {"UCASE", {"'upper'"}},
    {"USER", {NULL}},
    {"WEEK", {"{d '2024-12-31'}"}},
    {"YEAR", {"{ts '1999-12-31 23:59:59'}"}},
};

static mem_handle *memory;

/* The value of one literal, as the driver's parser builds it. */
static void *literal(const char *text) {
  /* A keyword becomes a column-name node around an identifier, not a Value, so this function
     returns void *. */
  if (strncmp(text, "SQL_TSI_", 8) == 0) {
    node_identifier *id = newNode(sizeof *id, NODE_IDENTIFIER, memory);
    id->text = string_duplicate(text, memory);
    node_column_name *c = newNode(sizeof *c, NODE_COLUMN_NAME, memory);
    c->column = (node_header *)id;
    return c;
  }
  if (strcmp(text, "NULL") == 0) return MakeNull(memory);
  if (text[0] == '\'') return MakeLiteral(QN_LIT_CHAR, text, memory);
  if (strncmp(text, "{d", 2) == 0) return MakeLiteral(QN_LIT_DATE, text, memory);
  /* Has to be tested before "{t", which is a prefix of "{ts" too and would take timestamps for
     times. */
  if (strncmp(text, "{ts", 3) == 0) return MakeLiteral(QN_LIT_TIMESTAMP, text, memory);
  if (strncmp(text, "{t", 2) == 0) return MakeLiteral(QN_LIT_TIME, text, memory);
  const char *digits = text[0] == '-' ? text + 1 : text;
  const char *dot = strchr(digits, '.');
  Value *v;
  if (dot == NULL) {
    v = MakeInteger(digits, memory);
  } else {
    char whole[64];
    /* "-7.25" gives whole "7" and the fraction "25"; a side with no digits is passed as NULL. */
    snprintf(whole, sizeof whole, "%.*s", (int)(dot - digits), digits);
    v = MakeNumeric(whole[0] ? whole : NULL, dot[1] ? dot + 1 : NULL, memory);
  }
  if (text[0] != '-') return v;
  /* A minus sign is an operator in SQL: negate as the driver does. */
  Value zero, *r = NewValue(memory, 0);
  /* The left operand of 0 - v: for "-7.25" the numeric branch works out 0 - 7.25. */
  memset(&zero, 0, sizeof zero);
  zero.kind = NODE_VALUE;
  zero.value_type = VT_INTEGER;
  memset(r, 0, sizeof *r);
  r->kind = NODE_VALUE;
  /* Must follow the memset, which would wipe it. */
  r->memory = memory;
  if (v->value_type == VT_NUMERIC)
    numeric_operation(&zero, v, r, NULL, QN_OP_MINUS);
  else if (v->value_type == VT_DOUBLE) {
    r->value_type = VT_DOUBLE;
    r->data.double_value = -v->data.double_value;
  } else {
    /* Reads int_value, so a whole negative literal has to fit that member; the table has -17 and
       -2. */
    r->value_type = VT_INTEGER;
    r->data.int_value = -v->data.int_value;
  }
  return r;
}

/* The arguments are finished nodes, so the evaluation hook hands each back unchanged, keyword
   nodes included. */
static Value *evaluate_as_is(void *node, ExecContext *ctx, intptr_t a, void *b, intptr_t c) {
  (void)ctx, (void)a, (void)b, (void)c;
  return node;
}

/* execute_function with the context's recovery point set. */
static Value *run_direct(ExecContext *ctx, const FunctionInfo *info, int32_t count, Value **args,
                         int *jumped) {
  /* The jump target is valid only while this call is active, so it is set anew for each row.
     Keeping setjmp out of main also means that main's loop variables hold their values after a
     jump. */
  if (setjmp(ctx->jump_buffer) != 0) {
    *jumped = 1;
    return NULL;
  }
  return execute_function(info, ctx, count, args, 0, NULL);
}

static int failures;

static void mismatch(const char *sql, const char *what) {
  fprintf(stderr, "%s: %s\n", sql, what);
  failures++;
}

/* The wanted value's type picks the C type to read, and at most one mismatch is reported per call. */
static void compare(SQLHSTMT stmt, const char *sql, const Value *want) {
  if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS)) ||
      !SQL_SUCCEEDED(SQLFetch(stmt))) {
    mismatch(sql, "the driver gave no row");
    return;
  }
  SQLLEN ind = 0;
  if (want->null_indicator != 0) {
    char text[8];
    SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &ind);
    if (ind != SQL_NULL_DATA) mismatch(sql, "NULL expected");
  } else if (want->value_type == VT_CHAR) {
    char text[256];
    SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &ind);
    /* The indicator is the full length in bytes, so trailing blanks count: SPACE(4) must give 4.
       Wanted texts have to stay under 256 bytes to fit the buffer with its terminator. */
    if (ind != want->length || memcmp(text, want->data.string_value, (size_t)want->length) != 0)
      mismatch(sql, "text differs");
  } else if (want->value_type == VT_INTEGER || want->value_type == VT_BIGINT) {
    SQLBIGINT n = 0;
    SQLGetData(stmt, 1, SQL_C_SBIGINT, &n, 0, &ind);
    if (n != get_bigint_from_value(want)) mismatch(sql, "integer differs");
  } else if (want->value_type == VT_DOUBLE) {
    double d = 0;
    SQLGetData(stmt, 1, SQL_C_DOUBLE, &d, 0, &ind);
    /* Compares bits, with no tolerance: a difference in the last digit fails, and so does 0.0
       against -0.0. */
    if (memcmp(&d, &want->data.double_value, sizeof d) != 0) mismatch(sql, "double differs");
  } else if (want->value_type == VT_DATE || want->value_type == VT_TIMESTAMP ||
             want->value_type == VT_TIME) {
    SQL_TIMESTAMP_STRUCT ts, w;
    /* Both structures start as zeros because memcmp looks at every field: a wanted date thus
       demands midnight and no fraction. */
    memset(&ts, 0, sizeof ts);
    memset(&w, 0, sizeof w);
    SQLGetData(stmt, 1, SQL_C_TYPE_TIMESTAMP, &ts, 0, &ind);
    if (want->value_type == VT_TIMESTAMP)
      w = want->data.timestamp_value;
    else if (want->value_type == VT_DATE) {
      w.year = want->data.date_value.year;
      w.month = want->data.date_value.month;
      w.day = want->data.date_value.day;
    } else {
      w.hour = want->data.time_value.hour;
      w.minute = want->data.time_value.minute;
      w.second = want->data.time_value.second;
    }
    if (memcmp(&ts, &w, sizeof ts) != 0) mismatch(sql, "datetime differs");
  } else {
    /* A type without a branch above, VT_NUMERIC among them, is reported instead of passing
       unnoticed. */
    mismatch(sql, "unexpected result type");
  }
  /* The statement is reused for the next row, and an open cursor would make that SQLExecDirect
     fail. */
  SQLCloseCursor(stmt);
}

int main(void) {
  SQLHENV env;
  SQLHDBC dbc;
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  /* The driver manager wants the version set before a connection handle is allocated. */
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR *)"qnodbc", SQL_NTS, NULL, 0, NULL, 0))) {
    fprintf(stderr, "cannot connect to qnodbc\n");
    return 1;
  }
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);

  memory = qn_mem_alloc_handle(NULL);
  driver_connection conn;
  driver_statement st;
  memset(&conn, 0, sizeof conn);
  memset(&st, 0, sizeof st);
  conn.memory = memory;
  /* This name and the UID below have to agree with the data source, or the DATABASE and USER rows
     differ. */
  conn.database_name = "sales";
  init_con_str(&conn.connect_attributes);
  append_pair(&conn.connect_attributes, "UID", "report_user", memory);
  st.connection = &conn;
  st.error_header = CreateErrorHeader(memory, NULL);
  st.clock = time(NULL);
  /* Static storage starts zeroed, so the copy leaves every member not set below at zero or null. */
  static ExecContext zero;
  ExecContext ctx = zero;
  ctx.statement = &st;
  ctx.memory = memory;
  ctx.evaluate = evaluate_as_is;

  int covered = 0;
  for (size_t i = 0; i < sizeof calls / sizeof calls[0]; i++) {
    const call *c = &calls[i];
    char sql[512];
    int n = snprintf(sql, sizeof sql, "SELECT {fn %s(", c->name);
    Value *args[4];
    int32_t count = 0;
    for (; count < 4 && c->args[count] != NULL; count++) {
      /* One literal text feeds both sides. MOD builds "SELECT {fn MOD(-17, 5)} AS r"; n is the
         offset of the next piece, so the whole text must stay within the buffer. */
      n += snprintf(sql + n, sizeof sql - (size_t)n, "%s%s", count ? ", " : "", c->args[count]);
      args[count] = literal(c->args[count]);
    }
    snprintf(sql + n, sizeof sql - (size_t)n, ")} AS r");
    int32_t id = sql92_get_function_id(c->name, 0);
    const FunctionInfo *info = sql92_get_function_info(id);
    if (info == NULL) {
      mismatch(sql, "not in the catalogue");
      continue;
    }
    /* run_direct only ever sets this to 1, so it is cleared for each row. */
    int jumped = 0;
    Value *want = run_direct(&ctx, info, count, args, &jumped);
    if (jumped || want == NULL) {
      mismatch(sql, jumped ? "the library took the error exit" : "the library gave no result");
      continue;
    }
    compare(stmt, sql, want);
    /* Counts rows that reached the comparison, whether or not they matched. */
    covered++;
  }
  printf("%d functions compared, %d mismatches\n", covered, failures);
  qn_mem_release_handle(memory);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  /* Reduced to 0 or 1, since an exit status keeps only eight bits on POSIX systems and a count of
     256 would read as success. */
  return failures != 0;
}
