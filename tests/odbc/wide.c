/* The wide (SQLWCHAR) calls through the driver manager: statements with
 * non-ASCII text and characters past U+FFFF in SQLExecDirectW and
 * SQLPrepareW read back exactly (values as UTF-8 bytes, names as UTF-16),
 * a 300,000-character statement, SQLNativeSqlW, diagnostics carrying the
 * statement's text, truncation at a whole character (never half a
 * surrogate pair) with 01004 and the full length, lengths in characters or
 * bytes as each call counts them, unpaired surrogates refused, the
 * completed connection string, information strings, cursor names,
 * attributes, descriptors and catalogs.
 * Usage: wide, with ODBCSYSINI/ODBCINI naming data source "qnodbc". */
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <uchar.h>

static int failures;

#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      failures++;                                                              \
    }                                                                          \
  } while (0)

/* A UTF-16 literal as the calls take it. */
#define W(s) ((SQLWCHAR *)u##s)

_Static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR is a UTF-16 unit");

static SQLHENV env;
static SQLHDBC dbc;

static size_t wlen(const SQLWCHAR *s) {
  size_t n = 0;
  while (s[n]) n++;
  return n;
}

static int weq(const SQLWCHAR *a, const SQLWCHAR *b) {
  size_t n = wlen(b);
  return wlen(a) == n && memcmp(a, b, n * sizeof(SQLWCHAR)) == 0;
}

/* Does haystack contain needle (both terminated)? */
static int wcontains(const SQLWCHAR *haystack, const SQLWCHAR *needle) {
  size_t h = wlen(haystack), n = wlen(needle);
  for (size_t i = 0; i + n <= h; i++)
    if (memcmp(haystack + i, needle, n * sizeof(SQLWCHAR)) == 0) return 1;
  return 0;
}

static SQLHSTMT new_statement(void) {
  SQLHSTMT stmt;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  return stmt;
}

/* The first record's state and message through SQLGetDiagRecW. */
static void diag_w(SQLSMALLINT type, SQLHANDLE h, SQLWCHAR state[6], SQLWCHAR *message,
                   SQLSMALLINT room) {
  SQLINTEGER native;
  SQLSMALLINT length;
  state[0] = 0;
  message[0] = 0;
  SQLGetDiagRecW(type, h, 1, state, &native, message, room, &length);
}

static int has_state(SQLSMALLINT type, SQLHANDLE h, const SQLWCHAR *want) {
  SQLWCHAR state[6], message[512];
  diag_w(type, h, state, message, 512);
  return weq(state, want);
}

/* Column 1 of the one row of stmt, read as SQL_C_CHAR, equals utf8. */
static int value_is(SQLHSTMT stmt, const char *utf8) {
  size_t n = strlen(utf8);
  char *got = malloc(n + 2);
  SQLLEN ind = 0;
  int ok = SQLFetch(stmt) == SQL_SUCCESS &&
           SQLGetData(stmt, 1, SQL_C_CHAR, got, (SQLLEN)n + 2, &ind) == SQL_SUCCESS &&
           ind == (SQLLEN)n && memcmp(got, utf8, n + 1) == 0;
  free(got);
  SQLCloseCursor(stmt);
  return ok;
}

/* Texts in statements and names, direct and prepared: the value comes
 * back as its UTF-8 bytes, the column name as its UTF-16 units. */
static void statements(void) {
  static const struct {
    const SQLWCHAR *sql;
    const char *value;       /* UTF-8 */
    const SQLWCHAR *name;    /* UTF-16 */
    SQLSMALLINT name_length; /* characters (UTF-16 units) */
  } cases[] = {
      {W("SELECT 'é' AS \"é\""), u8"é", W("é"), 1},
      {W("SELECT '日本' AS \"日本\""), u8"日本", W("日本"), 2},
      {W("SELECT '😀' AS \"😀\""), u8"😀", W("😀"), 2},
      {W("SELECT 'é日本😀' AS \"名前\""), u8"é日本😀", W("名前"), 2},
      {W("SELECT 'a😀b' AS \"x😀y\""), u8"a😀b", W("x😀y"), 4},
      {W("SELECT LENGTH('😀')"), "4", NULL, 0},
      {W("SELECT OCTET_LENGTH('é日本😀')"), "12", NULL, 0},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    for (int prepared = 0; prepared < 2; prepared++) {
      SQLHSTMT stmt = new_statement();
      SQLRETURN rc = prepared ? SQLPrepareW(stmt, (SQLWCHAR *)cases[i].sql, SQL_NTS)
                              : SQLExecDirectW(stmt, (SQLWCHAR *)cases[i].sql, SQL_NTS);
      if (prepared && rc == SQL_SUCCESS) rc = SQLExecute(stmt);
      if (rc != SQL_SUCCESS) fprintf(stderr, "case %zu (prepared %d): rc %d\n", i, prepared, rc);
      CHECK(rc == SQL_SUCCESS);
      if (cases[i].name) {
        SQLWCHAR name[32];
        SQLSMALLINT length = -1, type, digits, nullable;
        SQLULEN size;
        CHECK(SQLDescribeColW(stmt, 1, name, 32, &length, &type, &size, &digits, &nullable) ==
              SQL_SUCCESS);
        CHECK(weq(name, cases[i].name) && length == cases[i].name_length);
      }
      CHECK(value_is(stmt, cases[i].value));
      SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
  }
  /* A length in characters, not bytes or terminators: the first 11 units
   * of "SELECT '😀'X" are the statement without the X. */
  SQLHSTMT stmt = new_statement();
  CHECK(SQLExecDirectW(stmt, W("SELECT '😀'X"), 11) == SQL_SUCCESS);
  CHECK(value_is(stmt, u8"😀"));
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* A statement of 300,000 characters (100,000 each of é, 日 and 😀):
 * 400,000 UTF-16 units in, 900,000 UTF-8 bytes back, direct and prepared,
 * and through SQLNativeSqlW. */
static void long_statement(void) {
  const size_t reps = 100000;
  const SQLWCHAR head[] = u"SELECT '", tail[] = u"' AS \"名前\"";
  size_t hn = wlen(head), tn = wlen(tail);
  SQLWCHAR *sql = malloc((hn + 4 * reps + tn + 1) * sizeof(SQLWCHAR));
  char *expect = malloc(9 * reps + 1);
  size_t k = 0;
  memcpy(sql, head, hn * sizeof(SQLWCHAR));
  k = hn;
  for (size_t i = 0; i < reps; i++) {
    memcpy(sql + k, u"é日😀", 4 * sizeof(SQLWCHAR));
    k += 4;
    memcpy(expect + 9 * i, u8"é日😀", 9);
  }
  memcpy(sql + k, tail, (tn + 1) * sizeof(SQLWCHAR));
  expect[9 * reps] = '\0';
  for (int prepared = 0; prepared < 2; prepared++) {
    SQLHSTMT stmt = new_statement();
    SQLRETURN rc = prepared ? SQLPrepareW(stmt, sql, SQL_NTS) : SQLExecDirectW(stmt, sql, SQL_NTS);
    if (prepared && rc == SQL_SUCCESS) rc = SQLExecute(stmt);
    CHECK(rc == SQL_SUCCESS);
    CHECK(value_is(stmt, expect));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
  /* The printed statement holds the same text; its length is counted in
   * characters, and a buffer one unit short cuts it. */
  SQLINTEGER total = 0;
  CHECK(SQLNativeSqlW(dbc, sql, SQL_NTS, NULL, 0, &total) == SQL_SUCCESS);
  CHECK(total >= (SQLINTEGER)(4 * reps));
  SQLWCHAR *out = malloc(((size_t)total + 1) * sizeof(SQLWCHAR));
  SQLINTEGER length = 0;
  CHECK(SQLNativeSqlW(dbc, sql, SQL_NTS, out, total + 1, &length) == SQL_SUCCESS);
  CHECK(length == total && wlen(out) == (size_t)total);
  CHECK(memcmp(out + hn, sql + hn, 4 * reps * sizeof(SQLWCHAR)) == 0);
  CHECK(SQLNativeSqlW(dbc, sql, SQL_NTS, out, total, &length) == SQL_SUCCESS_WITH_INFO);
  CHECK(length == total && wlen(out) == (size_t)total - 1);
  free(out);
  free(sql);
  free(expect);
}

/* SQLNativeSqlW of a short statement, and its cuts: one unit short, and a
 * surrogate pair at the cut (never half of it). */
static void native_sql(void) {
  const SQLWCHAR *sql = W("SELECT '日本😀' AS \"名前\"");
  SQLWCHAR out[64];
  SQLINTEGER length = 0;
  CHECK(SQLNativeSqlW(dbc, (SQLWCHAR *)sql, SQL_NTS, out, 64, &length) == SQL_SUCCESS);
  CHECK(wcontains(out, W("'日本😀'")) && wcontains(out, W("名前")));
  CHECK(length == (SQLINTEGER)wlen(out));
  SQLINTEGER full = length;
  /* Find where the pair sits and cut right after its high half. */
  size_t pair = 0;
  while (out[pair] != 0xD83D) pair++;
  SQLWCHAR cut[64];
  for (size_t i = 0; i < 64; i++) cut[i] = 0x7777;
  CHECK(SQLNativeSqlW(dbc, (SQLWCHAR *)sql, SQL_NTS, cut, (SQLINTEGER)pair + 2, &length) ==
        SQL_SUCCESS_WITH_INFO);
  CHECK(length == full && wlen(cut) == pair && memcmp(cut, out, pair * sizeof(SQLWCHAR)) == 0);
  CHECK(has_state(SQL_HANDLE_DBC, dbc, W("01004")));
  CHECK(SQLNativeSqlW(dbc, (SQLWCHAR *)sql, SQL_NTS, cut, (SQLINTEGER)pair + 3, &length) ==
        SQL_SUCCESS_WITH_INFO);
  CHECK(wlen(cut) == pair + 2 && cut[pair + 1] == 0xDE00);
}

/* Names cut to fit: a buffer one character short, and a surrogate pair at
 * the cut. SQLDescribeColW counts characters. */
static void truncation(void) {
  static const struct {
    SQLSMALLINT room; /* units, terminator included */
    SQLRETURN rc;
    const SQLWCHAR *name; /* what the buffer holds */
  } cases[] = {
      {6, SQL_SUCCESS, W("x名😀y")},          /* 5 units and the terminator */
      {5, SQL_SUCCESS_WITH_INFO, W("x名😀")}, /* one short: y goes */
      {4, SQL_SUCCESS_WITH_INFO, W("x名")},  /* the pair would be split: both go */
      {3, SQL_SUCCESS_WITH_INFO, W("x名")},  {2, SQL_SUCCESS_WITH_INFO, W("x")},
      {1, SQL_SUCCESS_WITH_INFO, W("")},
  };
  SQLHSTMT stmt = new_statement();
  CHECK(SQLExecDirectW(stmt, W("SELECT 1 AS \"x名😀y\""), SQL_NTS) == SQL_SUCCESS);
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    SQLWCHAR name[8];
    for (size_t j = 0; j < 8; j++) name[j] = 0x7777;
    SQLSMALLINT length = 0, type, digits, nullable;
    SQLULEN size;
    SQLRETURN rc =
        SQLDescribeColW(stmt, 1, name, cases[i].room, &length, &type, &size, &digits, &nullable);
    if (rc != cases[i].rc || !weq(name, cases[i].name) || length != 5)
      fprintf(stderr, "room %d: rc %d, length %d\n", (int)cases[i].room, rc, (int)length);
    CHECK(rc == cases[i].rc && length == 5 && weq(name, cases[i].name));
    CHECK(name[cases[i].room] == 0x7777); /* nothing past the buffer */
    if (rc == SQL_SUCCESS_WITH_INFO) CHECK(has_state(SQL_HANDLE_STMT, stmt, W("01004")));
  }
  /* SQLColAttributeW counts bytes: 5 units are 10 bytes. */
  SQLWCHAR name[8];
  SQLSMALLINT bytes = 0;
  SQLLEN number = 0;
  CHECK(SQLColAttributeW(stmt, 1, SQL_DESC_NAME, name, sizeof name, &bytes, &number) ==
        SQL_SUCCESS);
  CHECK(bytes == 10 && weq(name, W("x名😀y")));
  CHECK(SQLColAttributeW(stmt, 1, SQL_DESC_LABEL, name, 8, &bytes, &number) ==
        SQL_SUCCESS_WITH_INFO);
  CHECK(bytes == 10 && weq(name, W("x名")));
  CHECK(SQLColAttributeW(stmt, 1, SQL_DESC_TYPE, NULL, 0, NULL, &number) == SQL_SUCCESS);
  CHECK(number == SQL_INTEGER);
  /* The IRD's name: SQLGetDescRecW in characters, SQLGetDescFieldW in bytes. */
  SQLHDESC ird = NULL;
  CHECK(SQLGetStmtAttrW(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, NULL) == SQL_SUCCESS);
  SQLSMALLINT length = 0, type, subtype, precision, scale, nullable;
  SQLLEN octets;
  CHECK(SQLGetDescRecW(ird, 1, name, 8, &length, &type, &subtype, &octets, &precision, &scale,
                       &nullable) == SQL_SUCCESS);
  CHECK(length == 5 && weq(name, W("x名😀y")) && type == SQL_INTEGER);
  CHECK(SQLGetDescRecW(ird, 1, name, 4, &length, &type, &subtype, &octets, &precision, &scale,
                       &nullable) == SQL_SUCCESS_WITH_INFO);
  CHECK(length == 5 && weq(name, W("x名")));
  SQLINTEGER field_bytes = 0;
  CHECK(SQLGetDescFieldW(ird, 1, SQL_DESC_NAME, name, sizeof name, &field_bytes) == SQL_SUCCESS);
  CHECK(field_bytes == 10 && weq(name, W("x名😀y")));
  CHECK(SQLGetDescFieldW(ird, 1, SQL_DESC_NAME, name, 6, &field_bytes) == SQL_SUCCESS_WITH_INFO);
  CHECK(field_bytes == 10 && weq(name, W("x名")));
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Unpaired surrogates are refused before anything runs, wherever a wide
 * text goes in; the same text with the pair whole runs. */
static void unpaired(void) {
  static const SQLWCHAR high_alone[] = {'S', 'E', 'L', 'E', 'C', 'T', ' ', '\'', 0xD83D, '\'', 0};
  static const SQLWCHAR low_alone[] = {'S', 'E', 'L', 'E', 'C', 'T', ' ', '\'', 0xDE00, '\'', 0};
  static const SQLWCHAR reversed[] = {'S', 'E',  'L',    'E',    'C',  'T',
                                      ' ', '\'', 0xDE00, 0xD83D, '\'', 0};
  static const SQLWCHAR high_last[] = {'S', 'E', 'L', 'E', 'C', 'T', ' ', '1', 0xD83D, 0};
  const SQLWCHAR *bad[] = {high_alone, low_alone, reversed, high_last};
  for (size_t i = 0; i < sizeof bad / sizeof bad[0]; i++) {
    for (int prepared = 0; prepared < 2; prepared++) {
      SQLHSTMT stmt = new_statement();
      SQLRETURN rc = prepared ? SQLPrepareW(stmt, (SQLWCHAR *)bad[i], SQL_NTS)
                              : SQLExecDirectW(stmt, (SQLWCHAR *)bad[i], SQL_NTS);
      CHECK(rc == SQL_ERROR);
      SQLWCHAR state[6], message[512];
      diag_w(SQL_HANDLE_STMT, stmt, state, message, 512);
      CHECK(weq(state, W("HY000")) && wcontains(message, W("unpaired surrogate")));
      /* Nothing was prepared. */
      CHECK(SQLExecute(stmt) == SQL_ERROR && has_state(SQL_HANDLE_STMT, stmt, W("HY010")));
      SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
  }
  /* A count that ends between the halves of a pair leaves one alone. */
  SQLHSTMT stmt = new_statement();
  CHECK(SQLExecDirectW(stmt, W("SELECT '😀'"), 9) == SQL_ERROR);
  CHECK(has_state(SQL_HANDLE_STMT, stmt, W("HY000")));
  /* Catalog names, cursor names and connection strings too. */
  CHECK(SQLTablesW(stmt, NULL, 0, NULL, 0, (SQLWCHAR *)low_alone, SQL_NTS, NULL, 0) == SQL_ERROR);
  CHECK(has_state(SQL_HANDLE_STMT, stmt, W("HY000")));
  CHECK(SQLColumnsW(stmt, W("c"), SQL_NTS, W("s"), SQL_NTS, W("t"), SQL_NTS, (SQLWCHAR *)high_alone,
                    SQL_NTS) == SQL_ERROR);
  CHECK(has_state(SQL_HANDLE_STMT, stmt, W("HY000")));
  SQLHDBC c = NULL;
  SQLAllocHandle(SQL_HANDLE_DBC, env, &c);
  CHECK(SQLConnectW(c, W("qnodbc"), SQL_NTS, (SQLWCHAR *)high_last, SQL_NTS, NULL, 0) == SQL_ERROR);
  CHECK(has_state(SQL_HANDLE_DBC, c, W("HY000")));
  SQLFreeHandle(SQL_HANDLE_DBC, c);
  CHECK(SQLSetCursorNameW(stmt, (SQLWCHAR *)high_last, SQL_NTS) == SQL_ERROR);
  CHECK(has_state(SQL_HANDLE_STMT, stmt, W("HY000")));
  /* String-valued fields and attributes are converted (numeric ones are
   * not: the same units as a number pass). The byte count of a value
   * covers the text; the driver takes an IPD record's name and ignores it,
   * and sets no current catalog. */
  SQLHDESC ipd = NULL;
  CHECK(SQLGetStmtAttrW(stmt, SQL_ATTR_IMP_PARAM_DESC, &ipd, 0, NULL) == SQL_SUCCESS);
  CHECK(SQLSetDescFieldW(ipd, 1, SQL_DESC_NAME, W("名前😀"), 8) == SQL_SUCCESS);
  CHECK(SQLSetDescFieldW(ipd, 1, SQL_DESC_NAME, (SQLPOINTER)low_alone, SQL_NTS) == SQL_ERROR);
  CHECK(has_state(SQL_HANDLE_DESC, ipd, W("HY000")));
  CHECK(SQLSetDescFieldW(ipd, 1, SQL_DESC_NAME, W("😀"), 2) == SQL_ERROR); /* half a pair */
  CHECK(has_state(SQL_HANDLE_DESC, ipd, W("HY000")));
  CHECK(SQLSetConnectAttrW(dbc, SQL_ATTR_CURRENT_CATALOG, W("日本"), SQL_NTS) == SQL_ERROR);
  CHECK(has_state(SQL_HANDLE_DBC, dbc, W("HYC00")));
  CHECK(SQLSetConnectAttrW(dbc, SQL_ATTR_CURRENT_CATALOG, (SQLPOINTER)high_last, SQL_NTS) ==
        SQL_ERROR);
  CHECK(has_state(SQL_HANDLE_DBC, dbc, W("HY000")));
  SQLWCHAR out[64];
  CHECK(SQLNativeSqlW(dbc, (SQLWCHAR *)high_alone, SQL_NTS, out, 64, NULL) == SQL_ERROR);
  CHECK(has_state(SQL_HANDLE_DBC, dbc, W("HY000")));
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* An error whose message quotes the statement's text reads back through
 * SQLGetDiagRecW and SQLGetDiagFieldW as the same characters; the message
 * is counted in characters by the one, in bytes by the other. */
static void diagnostics(void) {
  SQLHSTMT stmt = new_statement();
  CHECK(SQLExecDirectW(stmt, W("SELECT DATE '日本😀'"), SQL_NTS) == SQL_ERROR);
  SQLWCHAR state[6], message[512];
  SQLINTEGER native;
  SQLSMALLINT length = 0;
  CHECK(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, message, 512, &length) ==
        SQL_SUCCESS);
  CHECK(wcontains(message, W("'日本😀'")) && length == (SQLSMALLINT)wlen(message));
  SQLSMALLINT full = length;
  /* One character short, then a cut inside the emoji's pair. */
  SQLWCHAR cut[512];
  CHECK(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, cut, full, &length) ==
        SQL_SUCCESS_WITH_INFO);
  CHECK(length == full && wlen(cut) == (size_t)full - 1);
  size_t pair = 0;
  while (message[pair] != 0xD83D) pair++;
  CHECK(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, cut, (SQLSMALLINT)pair + 2,
                       &length) == SQL_SUCCESS_WITH_INFO);
  CHECK(length == full && wlen(cut) == pair);
  /* The diagnostic calls post nothing about themselves. */
  SQLWCHAR none[6];
  CHECK(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 2, none, &native, cut, 512, &length) == SQL_NO_DATA);
  SQLWCHAR field[512];
  SQLSMALLINT bytes = 0;
  CHECK(SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_MESSAGE_TEXT, field, sizeof field,
                         &bytes) == SQL_SUCCESS);
  CHECK(weq(field, message) && bytes == 2 * full);
  CHECK(SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_SQLSTATE, field, sizeof field,
                         &bytes) == SQL_SUCCESS);
  CHECK(weq(field, state) && bytes == 10);
  SQLINTEGER count = 0;
  CHECK(SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &count, 0, NULL) ==
        SQL_SUCCESS);
  CHECK(count == 1);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* String information types in bytes; numeric ones untouched. (The driver
 * manager answers SQL_DATA_SOURCE_NAME itself.) */
static void info(void) {
  static const struct {
    SQLUSMALLINT type;
    const SQLWCHAR *text;
  } cases[] = {
      {SQL_DRIVER_NAME, W("libqnodbc.so")}, {SQL_DBMS_NAME, W("QnODBC")},
      {SQL_DRIVER_VER, W("01.00.0000")},    {SQL_TABLE_TERM, W("table")},
      {SQL_IDENTIFIER_QUOTE_CHAR, W("\"")},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    SQLWCHAR text[64];
    SQLSMALLINT bytes = 0;
    SQLSMALLINT want = (SQLSMALLINT)(2 * wlen(cases[i].text));
    CHECK(SQLGetInfoW(dbc, cases[i].type, text, sizeof text, &bytes) == SQL_SUCCESS);
    CHECK(weq(text, cases[i].text) && bytes == want);
    /* Room for all but the last character. */
    CHECK(SQLGetInfoW(dbc, cases[i].type, text, want, &bytes) == SQL_SUCCESS_WITH_INFO);
    CHECK(bytes == want && wlen(text) == wlen(cases[i].text) - 1 &&
          memcmp(text, cases[i].text, (size_t)want - 2) == 0);
    CHECK(has_state(SQL_HANDLE_DBC, dbc, W("01004")));
  }
  SQLUSMALLINT max_columns = 9;
  CHECK(SQLGetInfoW(dbc, SQL_MAX_COLUMN_NAME_LEN, &max_columns, sizeof max_columns, NULL) ==
        SQL_SUCCESS);
  CHECK(max_columns == 128);
  /* A string attribute in bytes; a numeric one as it is. */
  SQLWCHAR catalog[16];
  SQLINTEGER bytes = 0;
  CHECK(SQLGetConnectAttrW(dbc, SQL_ATTR_CURRENT_CATALOG, catalog, sizeof catalog, &bytes) ==
        SQL_SUCCESS);
  CHECK(weq(catalog, W("sales")) && bytes == 10);
  CHECK(SQLGetConnectAttrW(dbc, SQL_ATTR_CURRENT_CATALOG, catalog, 4, &bytes) ==
        SQL_SUCCESS_WITH_INFO);
  CHECK(weq(catalog, W("s")) && bytes == 10);
  CHECK(SQLSetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0) ==
        SQL_SUCCESS);
  SQLUINTEGER autocommit = 7;
  CHECK(SQLGetConnectAttrW(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, NULL) == SQL_SUCCESS);
  CHECK(autocommit == SQL_AUTOCOMMIT_ON);
}

/* Cursor names round trip in characters; statement attributes pass; the
 * catalogs answer for wide names; the type catalog answers. */
static void statement_calls(void) {
  SQLHSTMT stmt = new_statement();
  CHECK(SQLSetCursorNameW(stmt, W("名前😀"), SQL_NTS) == SQL_SUCCESS);
  SQLWCHAR name[16];
  SQLSMALLINT length = 0;
  CHECK(SQLGetCursorNameW(stmt, name, 16, &length) == SQL_SUCCESS);
  CHECK(weq(name, W("名前😀")) && length == 4);
  CHECK(SQLGetCursorNameW(stmt, name, 4, &length) == SQL_SUCCESS_WITH_INFO);
  CHECK(weq(name, W("名前")) && length == 4);
  SQLULEN max_rows = 9;
  CHECK(SQLSetStmtAttrW(stmt, SQL_ATTR_MAX_ROWS, (SQLPOINTER)0, 0) == SQL_SUCCESS);
  CHECK(SQLGetStmtAttrW(stmt, SQL_ATTR_MAX_ROWS, &max_rows, 0, NULL) == SQL_SUCCESS);
  CHECK(max_rows == 0);
  SQLSMALLINT columns = 0;
  CHECK(SQLTablesW(stmt, NULL, 0, NULL, 0, W("日本%"), SQL_NTS, NULL, 0) == SQL_SUCCESS);
  CHECK(SQLNumResultCols(stmt, &columns) == SQL_SUCCESS && columns == 5);
  CHECK(SQLFetch(stmt) == SQL_NO_DATA);
  SQLCloseCursor(stmt);
  CHECK(SQLColumnsW(stmt, NULL, 0, NULL, 0, W("t"), SQL_NTS, W("名%"), SQL_NTS) == SQL_SUCCESS);
  CHECK(SQLFetch(stmt) == SQL_NO_DATA);
  SQLCloseCursor(stmt);
  CHECK(SQLPrimaryKeysW(stmt, NULL, 0, NULL, 0, W("日本"), SQL_NTS) == SQL_SUCCESS);
  CHECK(SQLFetch(stmt) == SQL_NO_DATA);
  SQLCloseCursor(stmt);
  CHECK(SQLProceduresW(stmt, NULL, 0, NULL, 0, W("p😀"), SQL_NTS) == SQL_SUCCESS);
  CHECK(SQLFetch(stmt) == SQL_NO_DATA);
  SQLCloseCursor(stmt);
  CHECK(SQLGetTypeInfoW(stmt, SQL_ALL_TYPES) == SQL_SUCCESS);
  CHECK(SQLFetch(stmt) == SQL_SUCCESS);
  SQLCloseCursor(stmt);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* SQLDriverConnectW: the completed string in characters, with the
 * string's non-ASCII value kept; a buffer one character short cuts it. */
static void driver_connect(void) {
  SQLHDBC c = NULL;
  SQLAllocHandle(SQL_HANDLE_DBC, env, &c);
  const SQLWCHAR *in = W("DSN=qnodbc;UID=名前😀");
  SQLWCHAR out[256];
  SQLSMALLINT length = 0;
  CHECK(SQLDriverConnectW(c, NULL, (SQLWCHAR *)in, SQL_NTS, out, 256, &length,
                          SQL_DRIVER_NOPROMPT) == SQL_SUCCESS);
  CHECK(wcontains(out, W("DSN=qnodbc")) && wcontains(out, W("UID=名前😀")));
  CHECK(length == (SQLSMALLINT)wlen(out));
  SQLWCHAR user[16];
  SQLSMALLINT bytes = 0;
  CHECK(SQLGetInfoW(c, SQL_USER_NAME, user, sizeof user, &bytes) == SQL_SUCCESS);
  CHECK(weq(user, W("名前😀")) && bytes == 8);
  SQLDisconnect(c);
  SQLSMALLINT full = length;
  CHECK(SQLDriverConnectW(c, NULL, (SQLWCHAR *)in, SQL_NTS, out, full, &length,
                          SQL_DRIVER_NOPROMPT) == SQL_SUCCESS_WITH_INFO);
  CHECK(length == full && wlen(out) == (size_t)full - 1);
  CHECK(has_state(SQL_HANDLE_DBC, c, W("01004")));
  SQLDisconnect(c);
  /* SQLConnectW of the data source by a wide name. */
  CHECK(SQLConnectW(c, W("qnodbc"), SQL_NTS, NULL, 0, NULL, 0) == SQL_SUCCESS);
  SQLDisconnect(c);
  SQLFreeHandle(SQL_HANDLE_DBC, c);
}

int main(void) {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (!SQL_SUCCEEDED(SQLConnectW(dbc, W("qnodbc"), SQL_NTS, NULL, 0, NULL, 0))) {
    fprintf(stderr, "cannot connect to qnodbc\n");
    return 1;
  }
  statements();
  long_statement();
  native_sql();
  truncation();
  unpaired();
  diagnostics();
  info();
  statement_calls();
  driver_connect();
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
  return failures ? 1 : 0;
}
