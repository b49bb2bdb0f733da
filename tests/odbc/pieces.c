/* Long values read with SQLGetData in pieces of random sizes through the
 * driver manager: texts as SQL_C_CHAR (bytes of UTF-8) and SQL_C_WCHAR
 * (UTF-16), binaries as SQL_C_BINARY and as hex in both, long ones from
 * spill files and short ones from memory. Every byte arrives exactly once,
 * each piece reports what is still to come, a buffer without room for a unit
 * moves nothing, and a cut piece is full: a surrogate pair split between two
 * wide pieces when one unit of room is left, a byte's two hex digits when
 * one digit of room is.
 * Usage: pieces [SEED], with ODBCSYSINI/ODBCINI naming data source
 * "qnodbc"; the seed is printed when a check fails. */
#include <sql.h>
#include <sqlext.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures;
static long pieces; /* SQLGetData calls made */
static unsigned long seed = 20270101;

#define CHECK(cond)                                                                             \
  do {                                                                                          \
    if (!(cond)) {                                                                              \
      fprintf(stderr, "%s:%d (seed %lu): check failed: %s\n", __FILE__, __LINE__, seed, #cond); \
      failures++;                                                                               \
    }                                                                                           \
  } while (0)

/* A small generator of its own, so that a seed gives the same run anywhere. */
static uint64_t state;
static uint32_t next_random(void) {
  state = state * 6364136223846793005ULL + 1442695040888963407ULL;
  return (uint32_t)(state >> 33);
}
static uint32_t below(uint32_t n) { return next_random() % n; }

/* A text of random characters (ASCII, é, 日, 本 and emoji; never U+0000) in
 * both encodings, written by this test's own encoder. */
typedef struct text {
  unsigned char *utf8;
  size_t bytes;
  SQLWCHAR *utf16;
  size_t units;
} text;

static void make_text(text *t, size_t min_bytes) {
  size_t cap = min_bytes + 16;
  t->utf8 = malloc(cap);
  t->utf16 = malloc(cap * sizeof(SQLWCHAR));
  t->bytes = t->units = 0;
  while (t->bytes < min_bytes) {
    uint32_t c;
    switch (below(8)) {
      case 0:
        c = 0xE9;
        break;
      case 1:
        c = below(2) ? 0x65E5 : 0x672C;
        break;
      case 2:
        c = 0x1F600 + below(0x50);
        break;
      default:
        c = 'a' + below(26);
    }
    unsigned char *o = t->utf8 + t->bytes;
    if (c < 0x80) {
      o[0] = (unsigned char)c;
      t->bytes += 1;
    } else if (c < 0x800) {
      o[0] = (unsigned char)(0xC0 | (c >> 6));
      o[1] = (unsigned char)(0x80 | (c & 0x3F));
      t->bytes += 2;
    } else if (c < 0x10000) {
      o[0] = (unsigned char)(0xE0 | (c >> 12));
      o[1] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      o[2] = (unsigned char)(0x80 | (c & 0x3F));
      t->bytes += 3;
    } else {
      o[0] = (unsigned char)(0xF0 | (c >> 18));
      o[1] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
      o[2] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
      o[3] = (unsigned char)(0x80 | (c & 0x3F));
      t->bytes += 4;
    }
    if (c < 0x10000) {
      t->utf16[t->units++] = (SQLWCHAR)c;
    } else {
      t->utf16[t->units++] = (SQLWCHAR)(0xD800 + ((c - 0x10000) >> 10));
      t->utf16[t->units++] = (SQLWCHAR)(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
}

/* A buffer length: now and then one with no room for a unit, or one just
 * short of or just past the bytes still to come (rest), mostly a few
 * hundred bytes, sometimes a few thousand. */
static SQLLEN piece_size(SQLLEN rest) {
  switch (below(7)) {
    case 0:
      return (SQLLEN)below(4);
    case 6:
      if (rest <= 9000) return rest >= 2 ? rest + (SQLLEN)below(3) * 2 - 2 : rest;
      return (SQLLEN)below(4);
    case 1:
      return 4 + (SQLLEN)below(12);
    case 2:
      return 1000 + (SQLLEN)below(9000);
    default:
      return 16 + (SQLLEN)below(600);
  }
}

#define MAX_CALLS 200000

/* Reads column in pieces as c_type and compares what arrived with the
 * expected bytes (SQL_C_CHAR, SQL_C_BINARY) or units (SQL_C_WCHAR). */
static void read_in_pieces(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type,
                           const void *expected, size_t count) {
  size_t unit = c_type == SQL_C_WCHAR ? sizeof(SQLWCHAR) : 1;
  unsigned char *got = malloc(count * unit + 1);
  unsigned char *piece = malloc(10000 + sizeof(SQLWCHAR));
  size_t have = 0; /* units received */
  int calls = 0, done = 0;
  while (!done && calls++ < MAX_CALLS) {
    SQLLEN size = piece_size((SQLLEN)((count - have) * unit)), ind = -12345;
    memset(piece, 0x5A, (size_t)size + sizeof(SQLWCHAR));
    SQLRETURN rc = SQLGetData(stmt, column, c_type, piece, size, &ind);
    pieces++;
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
      fprintf(stderr, "column %u type %d: rc %d after %zu of %zu units (seed %lu)\n", column,
              c_type, rc, have, count, seed);
      failures++;
      break;
    }
    /* what is still to come, in bytes, before this piece */
    if (ind != (SQLLEN)((count - have) * unit)) {
      fprintf(stderr, "column %u type %d: indicator %ld with %zu of %zu units read (seed %lu)\n",
              column, c_type, (long)ind, have, count, seed);
      failures++;
      break;
    }
    size_t n; /* units in this piece */
    if (c_type == SQL_C_BINARY) {
      n = rc == SQL_SUCCESS ? (size_t)ind : (size_t)size;
      CHECK(rc == SQL_SUCCESS ? (SQLLEN)n <= size : (SQLLEN)n < ind);
    } else if (c_type == SQL_C_CHAR) {
      n = size > 0 ? strlen((const char *)piece) : 0;
      CHECK(rc == SQL_SUCCESS ? (SQLLEN)n == ind : (size_t)size == (size > 0 ? n + 1 : 0));
    } else {
      const SQLWCHAR *w = (const SQLWCHAR *)piece;
      n = 0;
      if (size >= (SQLLEN)sizeof(SQLWCHAR))
        while (w[n] != 0) n++;
      CHECK(n * unit + sizeof(SQLWCHAR) <= (size_t)(size < 2 ? 2 : size));
      if (rc == SQL_SUCCESS) CHECK((SQLLEN)(n * unit) == ind);
      /* a cut piece is full (a pair facing one unit of room is split
       * between two pieces: applications join pieces unit by unit) */
      if (rc == SQL_SUCCESS_WITH_INFO && size >= 4) CHECK(n == (size_t)size / unit - 1);
    }
    if (have + n > count) {
      fprintf(stderr, "column %u type %d: more units than the value has (seed %lu)\n", column,
              c_type, seed);
      failures++;
      break;
    }
    memcpy(got + have * unit, piece, n * unit);
    have += n;
    done = rc == SQL_SUCCESS;
  }
  CHECK(done);
  CHECK(have == count);
  if (have == count && memcmp(got, expected, count * unit) != 0) {
    size_t at = 0;
    while (at < count * unit && got[at] == ((const unsigned char *)expected)[at]) at++;
    fprintf(stderr, "column %u type %d: byte %zu differs (seed %lu)\n", column, c_type, at, seed);
    failures++;
  }
  SQLLEN ind = 0;
  CHECK(SQLGetData(stmt, column, c_type, piece, 100, &ind) == SQL_NO_DATA);
  free(got);
  free(piece);
}

/* One round: a long text sent as UTF-8 and as UTF-16, a long binary, and a
 * short text, each read back in pieces. */
static void round_trip(SQLHDBC dbc, size_t long_bytes, size_t short_bytes) {
  text big, small;
  make_text(&big, long_bytes);
  make_text(&small, short_bytes);
  size_t binary_length = long_bytes + below(1000);
  unsigned char *binary = malloc(binary_length);
  for (size_t i = 0; i < binary_length; i++) binary[i] = (unsigned char)below(256);
  /* the binary as the hex text SQL_C_CHAR and SQL_C_WCHAR read it as */
  char *hex = malloc(2 * binary_length);
  SQLWCHAR *hex_wide = malloc(2 * binary_length * sizeof(SQLWCHAR));
  for (size_t i = 0; i < 2 * binary_length; i++) {
    hex[i] = "0123456789ABCDEF"[i % 2 ? binary[i / 2] & 15 : binary[i / 2] >> 4];
    hex_wide[i] = (SQLWCHAR)hex[i];
  }

  SQLLEN big_ind = (SQLLEN)big.bytes, wide_ind = (SQLLEN)(big.units * sizeof(SQLWCHAR));
  SQLLEN binary_ind = (SQLLEN)binary_length, small_ind = (SQLLEN)small.bytes;
  /* Pass 0 reads each value in the form it was sent in, pass 1 the texts in
   * the other form and the binary as hex, pass 2 the binary as wide hex. */
  const struct {
    SQLUSMALLINT column;
    SQLSMALLINT c_type;
    const void *expected;
    size_t count;
  } reads[3][4] = {
      {{1, SQL_C_CHAR, big.utf8, big.bytes},
       {2, SQL_C_WCHAR, big.utf16, big.units},
       {3, SQL_C_BINARY, binary, binary_length},
       {4, SQL_C_WCHAR, small.utf16, small.units}},
      {{1, SQL_C_WCHAR, big.utf16, big.units},
       {2, SQL_C_CHAR, big.utf8, big.bytes},
       {3, SQL_C_CHAR, hex, 2 * binary_length},
       {4, SQL_C_CHAR, small.utf8, small.bytes}},
      {{3, SQL_C_WCHAR, hex_wide, 2 * binary_length}},
  };
  for (int pass = 0; pass < 3; pass++) {
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, big.bytes, 0, big.utf8,
                     0, &big_ind);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WLONGVARCHAR, big.units, 0,
                     big.utf16, 0, &wide_ind);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, binary_length, 0,
                     binary, 0, &binary_ind);
    SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, small.bytes, 0, small.utf8,
                     0, &small_ind);
    CHECK(SQL_SUCCEEDED(
        SQLExecDirect(stmt, (SQLCHAR *)"SELECT ? AS a, ? AS b, ? AS c, ? AS d", SQL_NTS)));
    CHECK(SQLFetch(stmt) == SQL_SUCCESS);
    for (size_t i = 0; i < 4 && reads[pass][i].column != 0; i++)
      read_in_pieces(stmt, reads[pass][i].column, reads[pass][i].c_type, reads[pass][i].expected,
                     reads[pass][i].count);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  }
  free(big.utf8);
  free(big.utf16);
  free(small.utf8);
  free(small.utf16);
  free(binary);
  free(hex);
  free(hex_wide);
}

int main(int argc, char **argv) {
  if (argc > 1) seed = strtoul(argv[1], NULL, 10);
  state = seed;
  SQLHENV env;
  SQLHDBC dbc;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (!SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR *)"qnodbc", SQL_NTS, NULL, 0, NULL, 0))) {
    fprintf(stderr, "cannot connect\n");
    return 1;
  }
  /* long values just past the spill threshold and well beyond it */
  const size_t sizes[][2] = {{65537, 10}, {70000, 900}, {150000, 3000}, {66000, 40000}};
  for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; i++)
    round_trip(dbc, sizes[i][0], sizes[i][1]);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  printf("%ld pieces read, %d failed checks (seed %lu)\n", pieces, failures, seed);
  return failures != 0;
}
