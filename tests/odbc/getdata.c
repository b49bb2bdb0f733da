/* The driver's result conversions through the driver manager: texts
 * read in pieces with 01004 and the full length, wide texts, exact numerics,
 * intervals, binaries, out-of-range integers (22003), NULL without an
 * indicator (22002), a table of conversions with their states and values,
 * exact decimal parameters, column sizes, and the ODBC 2 states an ODBC 2
 * application sees.
 * Usage: getdata, with ODBCSYSINI/ODBCINI naming data source "qnodbc". */
#include <sql.h>
#include <sqlext.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Runs fixed queries over an ODBC 3 and then an ODBC 2 connection and checks return codes, states,
   indicators and buffers against values written beside each call. connect_as opens the session,
   run leaves a statement on its first row ready for SQLGetData, and state_of reads the error of
   the call just made, so it must come before the next call on that statement. A failed check adds
   to this count and the run continues; main returns non-zero if the count is not 0. */
static int failures;

/* The condition is evaluated once, so it can contain the driver call itself. The do-while makes
   the macro one statement that needs its semicolon. */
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

/* state needs six bytes, five for the code and one for the terminator. It is emptied first, so if
   there is no record the caller compares an empty string and not the state of an earlier call. */
static void state_of(SQLHSTMT stmt, char *state) {
  SQLINTEGER native;
  SQLSMALLINT length;
  char message[256];
  state[0] = '\0';
  SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, (SQLCHAR *)state, &native, (SQLCHAR *)message,
                sizeof message, &length);
}

/* What a C buffer holds, as text: integers in decimal, doubles with 17
 * digits, texts as they are, binaries in hexadecimal (the indicator's bytes),
 * numerics as sign/scale/magnitude, intervals as sign and fields. */
static void render(SQLSMALLINT c_type, const void *buffer, SQLLEN ind, char *out, size_t size) {
  const unsigned char *b = buffer;
  switch (c_type) {
    case SQL_C_STINYINT:
      snprintf(out, size, "%d", *(const signed char *)buffer);
      break;
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
      snprintf(out, size, "%u", *b);
      break;
    case SQL_C_SSHORT:
      snprintf(out, size, "%d", *(const short *)buffer);
      break;
    case SQL_C_USHORT:
      snprintf(out, size, "%u", *(const unsigned short *)buffer);
      break;
    case SQL_C_SLONG:
      snprintf(out, size, "%d", (int)*(const SQLINTEGER *)buffer);
      break;
    case SQL_C_ULONG:
      snprintf(out, size, "%u", (unsigned)*(const SQLUINTEGER *)buffer);
      break;
    case SQL_C_SBIGINT:
      snprintf(out, size, "%lld", (long long)*(const SQLBIGINT *)buffer);
      break;
    case SQL_C_UBIGINT:
      snprintf(out, size, "%llu", (unsigned long long)*(const SQLUBIGINT *)buffer);
      break;
    case SQL_C_DOUBLE:
      snprintf(out, size, "%.17g", *(const double *)buffer);
      break;
    case SQL_C_CHAR:
      snprintf(out, size, "%s", (const char *)buffer);
      break;
    case SQL_C_BINARY: {
      size_t k = 0;
      out[0] = '\0';
      for (SQLLEN i = 0; i < ind && k + 3 <= size; i++)
        k += (size_t)snprintf(out + k, size - k, "%02X", b[i]);
      break;
    }
    case SQL_C_NUMERIC: {
      const SQL_NUMERIC_STRUCT *n = buffer;
      unsigned long long m = 0;
      int high = 0;
      for (int i = 15; i >= 8; i--) high |= n->val[i];
      for (int i = 7; i >= 0; i--) m = m * 256 + n->val[i];
      snprintf(out, size, "%d/%d/%llu%s", n->sign, n->scale, m, high ? "+" : "");
      break;
    }
    default: {
      const SQL_INTERVAL_STRUCT *iv = buffer;
      if (iv->interval_type == SQL_IS_YEAR || iv->interval_type == SQL_IS_MONTH ||
          iv->interval_type == SQL_IS_YEAR_TO_MONTH)
        snprintf(out, size, "%s%u-%u", iv->interval_sign ? "-" : "",
                 (unsigned)iv->intval.year_month.year, (unsigned)iv->intval.year_month.month);
      else
        snprintf(out, size, "%s%u %u:%u:%u.%u", iv->interval_sign ? "-" : "",
                 (unsigned)iv->intval.day_second.day, (unsigned)iv->intval.day_second.hour,
                 (unsigned)iv->intval.day_second.minute, (unsigned)iv->intval.day_second.second,
                 (unsigned)iv->intval.day_second.fraction);
    }
  }
}

/* One conversion: the expression, the C type and buffer length it is read
 * with, the return code and state expected, and the value (render's text;
 * null when the value is not looked at). */
typedef struct conversion {
  const char *expr;
  SQLSMALLINT c_type;
  SQLLEN buffer;
  SQLRETURN rc;
  const char *state;
  const char *value;
} conversion;

static const conversion conversions[] = {
    /* tiny integers: the bounds and one past them */
    {"127", SQL_C_STINYINT, 1, SQL_SUCCESS, "", "127"},
    {"-128", SQL_C_STINYINT, 1, SQL_SUCCESS, "", "-128"},
    {"128", SQL_C_STINYINT, 1, SQL_ERROR, "22003", NULL},
    {"-129", SQL_C_STINYINT, 1, SQL_ERROR, "22003", NULL},
    {"255", SQL_C_UTINYINT, 1, SQL_SUCCESS, "", "255"},
    {"-1", SQL_C_UTINYINT, 1, SQL_ERROR, "22003", NULL},
    /* a fraction dropped is 01S07, the whole part kept, toward zero */
    {"2.5e0", SQL_C_SLONG, 4, SQL_SUCCESS_WITH_INFO, "01S07", "2"},
    {"-2.75e0", SQL_C_SSHORT, 2, SQL_SUCCESS_WITH_INFO, "01S07", "-2"},
    {"1234567.891 * 1", SQL_C_SLONG, 4, SQL_SUCCESS_WITH_INFO, "01S07", "1234567"},
    {"'12.5'", SQL_C_SLONG, 4, SQL_SUCCESS_WITH_INFO, "01S07", "12"},
    {"' 42 '", SQL_C_SLONG, 4, SQL_SUCCESS, "", "42"},
    {"'forty'", SQL_C_SLONG, 4, SQL_ERROR, "22018", NULL},
    {"0.5e0", SQL_C_BIT, 1, SQL_SUCCESS_WITH_INFO, "01S07", "0"},
    {"2", SQL_C_BIT, 1, SQL_ERROR, "22003", NULL},
    {"-0.5e0", SQL_C_BIT, 1, SQL_ERROR, "22003", NULL}, /* below 0, though its whole part is 0 */
    {"-0.5e0", SQL_C_UTINYINT, 1, SQL_SUCCESS_WITH_INFO, "01S07", "0"},
    /* exact numerics into 64-bit integers: exact, or 22003 */
    {"1234567890123456789", SQL_C_SBIGINT, 8, SQL_SUCCESS, "", "1234567890123456789"},
    {"9223372036854775807", SQL_C_SBIGINT, 8, SQL_SUCCESS, "", "9223372036854775807"},
    {"-9223372036854775808", SQL_C_SBIGINT, 8, SQL_SUCCESS, "", "-9223372036854775808"},
    {"9223372036854775808", SQL_C_SBIGINT, 8, SQL_ERROR, "22003", NULL},
    {"-9223372036854775809", SQL_C_SBIGINT, 8, SQL_ERROR, "22003", NULL},
    {"9223372036854775808", SQL_C_UBIGINT, 8, SQL_SUCCESS, "", "9223372036854775808"},
    {"18446744073709551615", SQL_C_UBIGINT, 8, SQL_SUCCESS, "", "18446744073709551615"},
    {"18446744073709551616", SQL_C_UBIGINT, 8, SQL_ERROR, "22003", NULL},
    {"-1", SQL_C_UBIGINT, 8, SQL_ERROR, "22003", NULL},
    {"4294967295", SQL_C_ULONG, 4, SQL_SUCCESS, "", "4294967295"},
    {"4294967296", SQL_C_ULONG, 4, SQL_ERROR, "22003", NULL},
    /* doubles beyond the 64-bit range are 22003, not a wrapped value */
    {"1E19", SQL_C_SBIGINT, 8, SQL_ERROR, "22003", NULL},
    {"9.2233720368547758e18", SQL_C_SBIGINT, 8, SQL_ERROR, "22003", NULL},
    {"-9.2233720368547758e18", SQL_C_SBIGINT, 8, SQL_SUCCESS, "", "-9223372036854775808"},
    {"1E19", SQL_C_UBIGINT, 8, SQL_SUCCESS, "", "10000000000000000000"},
    /* SQL_C_BINARY of a fixed-size value is its C form, no more */
    {"7", SQL_C_BINARY, 32, SQL_SUCCESS, "", "07000000"},
    {"7", SQL_C_BINARY, 3, SQL_ERROR, "22003", NULL},
    {"2.5e0", SQL_C_BINARY, 8, SQL_SUCCESS, "", "0000000000000440"},
    {"2.5e0", SQL_C_BINARY, 7, SQL_ERROR, "22003", NULL},
    /* numbers as text: a fraction may be cut (01004), whole digits not */
    {"12345", SQL_C_CHAR, 6, SQL_SUCCESS, "", "12345"},
    {"12345", SQL_C_CHAR, 5, SQL_ERROR, "22003", NULL},
    {"123.25e0", SQL_C_CHAR, 5, SQL_SUCCESS_WITH_INFO, "01004", "123."},
    {"123.25e0", SQL_C_CHAR, 3, SQL_ERROR, "22003", NULL},
    {"-9223372036854775808", SQL_C_CHAR, 21, SQL_SUCCESS, "", "-9223372036854775808"},
    {"-9223372036854775808", SQL_C_CHAR, 20, SQL_ERROR, "22003", NULL},
    {"1E300", SQL_C_CHAR, 25, SQL_SUCCESS, "", "1e+300"},
    {"1E300", SQL_C_CHAR, 6, SQL_ERROR, "22003", NULL},
    {"-1.2345678901234567E-300", SQL_C_CHAR, 25, SQL_SUCCESS, "", "-1.2345678901234568e-300"},
    {"0.1e0", SQL_C_CHAR, 25, SQL_SUCCESS, "", "0.1"},
    {"1E-7", SQL_C_CHAR, 25, SQL_SUCCESS, "", "1e-07"},
    {"100.0e0", SQL_C_CHAR, 25, SQL_SUCCESS, "", "100"},
    /* SQL_C_NUMERIC keeps every digit of the value at its own scale */
    {"'12.5'", SQL_C_NUMERIC, 19, SQL_SUCCESS, "", "1/1/125"},
    {"1234567.891 * 1", SQL_C_NUMERIC, 19, SQL_SUCCESS, "", "1/3/1234567891"},
    {"2.5e0", SQL_C_NUMERIC, 19, SQL_SUCCESS, "", "1/1/25"},
    {"-9223372036854775808", SQL_C_NUMERIC, 19, SQL_SUCCESS, "", "0/0/9223372036854775808"},
    /* SQL_C_DEFAULT of an exact numeric and of a text is SQL_C_CHAR */
    {"1234567.891 * 1", SQL_C_DEFAULT, 32, SQL_SUCCESS, "", "1234567.891"},
    {"'abc'", SQL_C_DEFAULT, 32, SQL_SUCCESS, "", "abc"},
    /* intervals: the sign survives a change of fields; the classes do not mix */
    {"INTERVAL -'5 10:20:30' DAY TO SECOND", SQL_C_INTERVAL_HOUR, 28, SQL_SUCCESS_WITH_INFO,
     "01S07", "-0 130:0:0.0"},
    {"INTERVAL -'5 10:20:30' DAY TO SECOND", SQL_C_INTERVAL_MINUTE_TO_SECOND, 28, SQL_SUCCESS, "",
     "-0 0:7820:30.0"},
    {"INTERVAL '5 10' DAY TO HOUR", SQL_C_INTERVAL_HOUR, 28, SQL_SUCCESS, "", "0 130:0:0.0"},
    {"INTERVAL -'3-4' YEAR TO MONTH", SQL_C_INTERVAL_MONTH, 28, SQL_SUCCESS, "", "-0-40"},
    {"INTERVAL '3-4' YEAR TO MONTH", SQL_C_INTERVAL_DAY, 28, SQL_ERROR, "07006", NULL},
    {"INTERVAL '5' DAY", SQL_C_INTERVAL_YEAR, 28, SQL_ERROR, "07006", NULL},
    {"INTERVAL -'5' DAY", SQL_C_SLONG, 4, SQL_SUCCESS, "", "-5"},
    {"INTERVAL '5 10' DAY TO HOUR", SQL_C_SLONG, 4, SQL_ERROR, "07006", NULL},
};

/* Runs every row of the conversion table, each on its own statement. */
static void conversion_table(SQLHDBC dbc) {
  for (size_t i = 0; i < sizeof conversions / sizeof conversions[0]; i++) {
    const conversion *c = &conversions[i];
    char sql[256];
    snprintf(sql, sizeof sql, "SELECT %s AS v", c->expr);
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)sql, SQL_NTS)) ||
        SQLFetch(stmt) != SQL_SUCCESS) {
      fprintf(stderr, "%s: cannot run\n", sql);
      failures++;
      SQLFreeHandle(SQL_HANDLE_STMT, stmt);
      continue;
    }
    unsigned char buffer[64];
    memset(buffer, 0, sizeof buffer);
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(stmt, 1, c->c_type, buffer, c->buffer, &ind);
    char state[6] = "";
    if (rc != SQL_SUCCESS) state_of(stmt, state);
    char got[128] = "";
    if (SQL_SUCCEEDED(rc))
      render(c->c_type == SQL_C_DEFAULT ? SQL_C_CHAR : c->c_type, buffer, ind, got, sizeof got);
    if (rc != c->rc || strcmp(state, c->state) != 0 || (c->value && strcmp(got, c->value) != 0)) {
      fprintf(stderr,
              "%s as C type %d into %ld bytes: rc %d state '%s' value '%s'; expected rc %d state "
              "'%s' value '%s'\n",
              c->expr, c->c_type, (long)c->buffer, rc, state, got, c->rc, c->state,
              c->value ? c->value : "(any)");
      failures++;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
}

/* Exact numerics bound as parameters arrive exactly, as text at any scale
 * and in exponent form, and as SQL_C_NUMERIC structures. */
static void decimal_parameters(SQLHDBC dbc) {
  const struct {
    const char *text;
    SQLULEN size;
    SQLSMALLINT digits;
    const char *back;  /* the value read back as text */
    SQLSMALLINT scale; /* the scale it is described with */
  } cases[] = {
      {"19.99", 10, 2, "19.99", 2},
      {"12.30", 4, 2, "12.30", 2},
      {"19.9", 10, 2, "19.90", 2},
      {"-0.001", 5, 3, "-0.001", 3},
      {"1E-30", 1, 30, "0.000000000000000000000000000001", 30},
      {"1.5e3", 5, 0, "1500", 0},
      {"-2.5E+2", 4, 1, "-250.0", 1},
      {"12345678901234567890123456789012345678", 38, 0, "12345678901234567890123456789012345678",
       0},
      {"0.12345678901234567890123456789012345678", 38, 38,
       "0.12345678901234567890123456789012345678", 38},
      {"  7  ", 1, 0, "7", 0},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLLEN text_ind = SQL_NTS;
    CHECK(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, cases[i].size,
                           cases[i].digits, (SQLPOINTER)cases[i].text, 0,
                           &text_ind) == SQL_SUCCESS);
    char back[64] = "";
    SQLLEN ind = 0;
    SQLSMALLINT scale = -1;
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)"SELECT ? AS d", SQL_NTS)) &&
        SQLFetch(stmt) == SQL_SUCCESS) {
      SQLGetData(stmt, 1, SQL_C_CHAR, back, sizeof back, &ind);
      SQLDescribeCol(stmt, 1, NULL, 0, NULL, NULL, NULL, &scale, NULL);
    }
    if (strcmp(back, cases[i].back) != 0 || scale != cases[i].scale)
      fprintf(stderr, "DECIMAL(%lu,%d) '%s' arrives as '%s' at scale %d\n",
              (unsigned long)cases[i].size, cases[i].digits, cases[i].text, back, scale),
          failures++;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }

  /* Texts that are no number, and numbers beyond any exact numeric. */
  const char *refused[][2] = {{"12,5", "22018"},
                              {"", "22018"},
                              {"1e", "22018"},
                              {"1234567890123456789012345678901234567890", "22003"}};
  for (size_t i = 0; i < sizeof refused / sizeof refused[0]; i++) {
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLLEN text_ind = SQL_NTS;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 10, 2,
                     (SQLPOINTER)refused[i][0], 0, &text_ind);
    char state[6] = "";
    CHECK(SQLExecDirect(stmt, (SQLCHAR *)"SELECT ? AS d", SQL_NTS) == SQL_ERROR);
    state_of(stmt, state);
    if (strcmp(state, refused[i][1]) != 0)
      fprintf(stderr, "'%s' as a NUMERIC parameter: %s, expected %s\n", refused[i][0], state,
              refused[i][1]),
          failures++;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }

  /* A numeric structure: magnitude 1999 at scale 2 is 19.99, and a 64-bit
   * integer read back from an exact 20-digit structure is refused. */
  SQL_NUMERIC_STRUCT num;
  memset(&num, 0, sizeof num);
  num.precision = 10;
  num.scale = 2;
  num.sign = 0;
  num.val[0] = 1999 % 256;
  num.val[1] = 1999 / 256;
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  SQLLEN num_ind = sizeof num;
  CHECK(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_NUMERIC, 10, 2, &num, 0,
                         &num_ind) == SQL_SUCCESS);
  CHECK(SQLExecDirect(stmt, (SQLCHAR *)"SELECT ? AS d, ? * 100 AS h", SQL_NTS) == SQL_ERROR);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  CHECK(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_NUMERIC, 10, 2, &num, 0,
                         &num_ind) == SQL_SUCCESS);
  char back[32] = "";
  SQLLEN ind = 0;
  CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)"SELECT ? AS d", SQL_NTS)));
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  CHECK(SQLGetData(stmt, 1, SQL_C_CHAR, back, sizeof back, &ind) == SQL_SUCCESS);
  if (strcmp(back, "-19.99") != 0)
    fprintf(stderr, "numeric structure arrives as '%s'\n", back), failures++;
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);

  /* SQL_C_DEFAULT for an INTEGER parameter is SQL_C_SLONG, not text. */
  SQLINTEGER forty = 40;
  SQLLEN int_ind = sizeof forty;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  CHECK(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_INTEGER, 10, 0, &forty, 0,
                         &int_ind) == SQL_SUCCESS);
  SQLINTEGER sum = 0;
  CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)"SELECT ? + 2 AS s", SQL_NTS)));
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  CHECK(SQLGetData(stmt, 1, SQL_C_SLONG, &sum, 0, &ind) == SQL_SUCCESS && sum == 42);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Column size, display size and octet length describe what a fetch can
 * return, for every row and without a cap. */
static void column_sizes(SQLHDBC dbc) {
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  CHECK(SQL_SUCCEEDED(SQLExecDirect(
      stmt,
      (SQLCHAR
           *)"VALUES (-9223372036854775808, 1E300, 'a', {fn REPEAT('x', 5000)}, 123456789.5), "
             "(1, -1.2345678901234567E-300, '\xc3\xa9\xf0\x9f\x98\x80xyz', 'y', 1234567.891 * 1)",
      SQL_NTS)));
  /* Exact sizes, or (exact 0) lower bounds: an exact numeric may be
   * described with the precision it was declared with. */
  const struct {
    SQLUSMALLINT column;
    SQLULEN size;
    SQLLEN display, octets;
    SQLSMALLINT digits;
    int exact;
  } want[] = {
      {1, 19, 21, 21, 0, 0}, /* a 19-digit exact numeric with its sign */
      {2, 15, 24, 8, 0, 1},  /* a double: its text never passes 24 */
      {3, 6, 9, 9, 0, 1},    /* e, an emoji (2 UTF-16 units) and xyz: 9 bytes of UTF-8 */
      {4, 5000, 5000, 5000, 0, 1},
      {5, 12, 14, 14, 3, 0}, /* 9 whole digits and 3 fraction digits across the rows */
  };
  for (size_t i = 0; i < sizeof want / sizeof want[0]; i++) {
    SQLULEN size = 0;
    SQLSMALLINT digits = -1;
    SQLLEN display = 0, octets = 0;
    SQLDescribeCol(stmt, want[i].column, NULL, 0, NULL, NULL, &size, &digits, NULL);
    SQLColAttribute(stmt, want[i].column, SQL_DESC_DISPLAY_SIZE, NULL, 0, NULL, &display);
    SQLColAttribute(stmt, want[i].column, SQL_DESC_OCTET_LENGTH, NULL, 0, NULL, &octets);
    int ok = want[i].exact
                 ? size == want[i].size && display == want[i].display && octets == want[i].octets
                 : size >= want[i].size && display >= (SQLLEN)size + 2 && octets >= want[i].octets;
    if (!ok || digits != want[i].digits)
      fprintf(stderr, "column %u: size %lu display %ld octets %ld digits %d\n", want[i].column,
              (unsigned long)size, (long)display, (long)octets, digits),
          failures++;
  }
  /* Every row's text fits a buffer of the display size and a terminator. */
  for (int row = 0; row < 2; row++) {
    CHECK(SQLFetch(stmt) == SQL_SUCCESS);
    for (SQLUSMALLINT c = 1; c <= 5; c++) {
      SQLLEN display = 0, ind = 0;
      SQLColAttribute(stmt, c, SQL_DESC_DISPLAY_SIZE, NULL, 0, NULL, &display);
      char text[6000];
      SQLRETURN rc = SQLGetData(stmt, c, SQL_C_CHAR, text, display + 1, &ind);
      if (rc != SQL_SUCCESS || ind > display)
        fprintf(stderr, "row %d column %u: rc %d, %ld bytes for display size %ld\n", row + 1, c, rc,
                (long)ind, (long)display),
            failures++;
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* A long text read after probes that have no room for a byte: every byte
 * arrives, the last one too. */
static void long_text_after_probes(SQLHDBC dbc) {
  SQLHSTMT stmt = NULL;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  CHECK(SQL_SUCCEEDED(
      SQLExecDirect(stmt, (SQLCHAR *)"SELECT {fn REPEAT('abcdefg', 10000)} AS t", SQL_NTS)));
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  static char text[70001];
  char probe[1];
  SQLLEN ind = 0;
  CHECK(SQLGetData(stmt, 1, SQL_C_CHAR, probe, 0, &ind) == SQL_SUCCESS_WITH_INFO && ind == 70000);
  CHECK(SQLGetData(stmt, 1, SQL_C_CHAR, probe, 1, &ind) == SQL_SUCCESS_WITH_INFO && ind == 70000);
  CHECK(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &ind) == SQL_SUCCESS);
  CHECK(ind == 70000 && strlen(text) == 70000 && text[69999] == 'g' && text[69993] == 'a');
  CHECK(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &ind) == SQL_NO_DATA);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);

  /* A probe, then a buffer one byte short of the rest: the last byte still
   * comes, in a piece of its own. */
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  CHECK(SQL_SUCCEEDED(
      SQLExecDirect(stmt, (SQLCHAR *)"SELECT {fn REPEAT('abcdefg', 10000)} AS t", SQL_NTS)));
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  CHECK(SQLGetData(stmt, 1, SQL_C_CHAR, probe, 0, &ind) == SQL_SUCCESS_WITH_INFO && ind == 70000);
  CHECK(SQLGetData(stmt, 1, SQL_C_CHAR, text, 70000, &ind) == SQL_SUCCESS_WITH_INFO);
  CHECK(ind == 70000 && strlen(text) == 69999);
  CHECK(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &ind) == SQL_SUCCESS);
  CHECK(ind == 1 && strcmp(text, "g") == 0);
  CHECK(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &ind) == SQL_NO_DATA);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);

  /* The same as UTF-16: a probe of 2 or 3 bytes has no room for a unit. */
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  CHECK(SQL_SUCCEEDED(
      SQLExecDirect(stmt, (SQLCHAR *)"SELECT {fn REPEAT('abcdefg', 10000)} AS t", SQL_NTS)));
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  static SQLWCHAR wide[70001];
  SQLWCHAR wprobe[1];
  CHECK(SQLGetData(stmt, 1, SQL_C_WCHAR, wprobe, 3, &ind) == SQL_SUCCESS_WITH_INFO &&
        ind == 140000);
  CHECK(SQLGetData(stmt, 1, SQL_C_WCHAR, wide, sizeof wide, &ind) == SQL_SUCCESS);
  CHECK(ind == 140000 && wide[69999] == 'g' && wide[70000] == 0);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Text is UTF-8 inside and UTF-16 at SQL_C_WCHAR, both ways: surrogate
 * pairs become one character, lengths count bytes of the buffer's form, a
 * wide piece holds whole characters, and UTF-16 that is not valid is refused
 * (22018), never stored as other text. */
static void wide_texts(SQLHDBC dbc) {
  /* e-acute, two CJK characters and an emoji (a surrogate pair) */
  static const SQLWCHAR sent[] = {0x00E9, 0x65E5, 0x672C, 0xD83D, 0xDE00, 0};
  static const char utf8[] = "\xc3\xa9\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80";
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  SQLLEN sent_ind = 5 * sizeof(SQLWCHAR);
  CHECK(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 5, 0,
                         (SQLPOINTER)sent, 0, &sent_ind) == SQL_SUCCESS);
  /* (A column of a marker alone is described as any marker's text; an
   * expression of it is described by its value.) */
  CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)"SELECT ? || '' AS t", SQL_NTS)));
  SQLULEN size = 0;
  SQLDescribeCol(stmt, 1, NULL, 0, NULL, NULL, &size, NULL, NULL);
  CHECK(size == 5); /* characters as the wide interface counts them */
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  char narrow[32];
  SQLLEN ind = 0;
  CHECK(SQLGetData(stmt, 1, SQL_C_CHAR, narrow, sizeof narrow, &ind) == SQL_SUCCESS);
  CHECK(ind == 12 && strcmp(narrow, utf8) == 0);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);

  /* Read back as UTF-16 in pieces of two units: every cut piece is full, so
   * the pair is split between two pieces (joined unit by unit). */
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  CHECK(SQL_SUCCEEDED(SQLExecDirect(
      stmt, (SQLCHAR *)"SELECT '\xc3\xa9\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80' AS t", SQL_NTS)));
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  SQLWCHAR piece[3];
  const struct {
    SQLRETURN rc;
    SQLLEN ind;
    SQLWCHAR first, second;
  } pieces[] = {{SQL_SUCCESS_WITH_INFO, 10, 0x00E9, 0x65E5},
                {SQL_SUCCESS_WITH_INFO, 6, 0x672C, 0xD83D}, /* the pair's high half */
                {SQL_SUCCESS, 2, 0xDE00, 0}};
  for (size_t i = 0; i < sizeof pieces / sizeof pieces[0]; i++) {
    memset(piece, 0xFF, sizeof piece);
    SQLRETURN rc = SQLGetData(stmt, 1, SQL_C_WCHAR, piece, sizeof piece, &ind);
    if (rc != pieces[i].rc || ind != pieces[i].ind || piece[0] != pieces[i].first ||
        piece[1] != pieces[i].second)
      fprintf(stderr, "wide piece %zu: rc %d ind %ld units %04X %04X\n", i, rc, (long)ind, piece[0],
              piece[1]),
          failures++;
  }
  CHECK(SQLGetData(stmt, 1, SQL_C_WCHAR, piece, sizeof piece, &ind) == SQL_NO_DATA);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);

  /* Lone surrogates in a parameter are refused. */
  static const SQLWCHAR lone[][4] = {
      {0xD800, 0}, {0xDC00, 'a', 0}, {'a', 0xD83D, 'b', 0}, {'a', 0xDE00, 0xD83D, 0}};
  for (size_t i = 0; i < sizeof lone / sizeof lone[0]; i++) {
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLLEN nts = SQL_NTS;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 3, 0, (SQLPOINTER)lone[i],
                     0, &nts);
    char state[6] = "";
    CHECK(SQLExecDirect(stmt, (SQLCHAR *)"SELECT ? AS t", SQL_NTS) == SQL_ERROR);
    state_of(stmt, state);
    if (strcmp(state, "22018") != 0)
      fprintf(stderr, "lone surrogate %zu: state '%s'\n", i, state), failures++;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }

  /* Statement text through the wide entry point, with its length in
   * characters, and refused when it is not valid UTF-16. */
  static const SQLWCHAR statement[] = {'S',    'E',    'L',  'E', 'C', 'T', ' ', '\'', 0x00E9,
                                       0xD83D, 0xDE00, '\'', ' ', 'A', 'S', ' ', 't',  0};
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  CHECK(SQL_SUCCEEDED(SQLExecDirectW(stmt, (SQLWCHAR *)statement, 17)));
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  CHECK(SQLGetData(stmt, 1, SQL_C_CHAR, narrow, sizeof narrow, &ind) == SQL_SUCCESS);
  CHECK(ind == 6 && strcmp(narrow, "\xc3\xa9\xf0\x9f\x98\x80") == 0);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  static const SQLWCHAR broken[] = {'S', 'E', 'L', 'E', 'C', 'T', ' ', '\'', 0xDE00, '\'', 0};
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  CHECK(SQLExecDirectW(stmt, (SQLWCHAR *)broken, SQL_NTS) == SQL_ERROR);
  char state[6] = "";
  state_of(stmt, state);
  CHECK(strcmp(state, "HY000") == 0);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);

  /* A byte that is no UTF-8 (a narrow parameter in another encoding) reads
   * as U+FFFD at the wide interface, and its neighbours are kept. */
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  SQLLEN latin_ind = 3;
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 3, 0, (SQLPOINTER) "a\xe9z",
                   0, &latin_ind);
  CHECK(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)"SELECT ? AS t", SQL_NTS)));
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  SQLWCHAR wide[8];
  CHECK(SQLGetData(stmt, 1, SQL_C_WCHAR, wide, sizeof wide, &ind) == SQL_SUCCESS);
  CHECK(ind == 6 && wide[0] == 'a' && wide[1] == 0xFFFD && wide[2] == 'z' && wide[3] == 0);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* No column is bound, so the caller reads the row with SQLGetData. The caller also frees the
   statement. */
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
  /* the 20:30 below the hour are dropped: 01S07 */
  CHECK(SQLGetData(stmt, 9, SQL_C_INTERVAL_HOUR, &iv, sizeof iv, &ind) == SQL_SUCCESS_WITH_INFO);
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

  conversion_table(dbc);
  decimal_parameters(dbc);
  column_sizes(dbc);
  long_text_after_probes(dbc);
  wide_texts(dbc);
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
