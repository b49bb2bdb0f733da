/*
 * The SQLite back end's type mapping: the one table of declared types,
 * parameters bound from value nodes, and column values read back into value
 * nodes by declared type and storage class.
 */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sqlite_internal.h"

/* The mapping (docs/driver-sqlite.md, "Types"). The DDL forms keep SQLite's
 * column affinity from changing stored values: NUMERIC and DECIMAL print
 * "NUMERIC TEXT(p,s)", whose TEXT affinity keeps '12.30' as written while
 * the declared type still reads NUMERIC(p,s) here. DATE, TIME and
 * TIMESTAMP have NUMERIC affinity, which leaves their ISO texts alone (they
 * are not numbers); BOOLEAN stores the integers 0 and 1. The reader also
 * accepts the plain forms other tools write. Rows with the same SQL type
 * are listed best first (SQLGetTypeInfo order). */
const qn_sqlite_type qn_sqlite_types[] = {
    /* name, ddl, sql type, value type, size, digits, params,
     * prefix, suffix, create params, searchable, case, radix, verbose, sub */
    {"BOOLEAN", "BOOLEAN", SQL_BIT, VT_BIT, 1, 0, 0, NULL, NULL, NULL, SQL_PRED_BASIC, 0, 0,
     SQL_BIT, 0},
    {"TINYINT", "TINYINT", SQL_TINYINT, VT_INTEGER, 3, 0, 0, NULL, NULL, NULL, SQL_PRED_BASIC, 0,
     10, SQL_TINYINT, 0},
    {"BIGINT", "BIGINT", SQL_BIGINT, VT_BIGINT, 19, 0, 0, NULL, NULL, NULL, SQL_PRED_BASIC, 0, 10,
     SQL_BIGINT, 0},
    {"BLOB", "BLOB", SQL_LONGVARBINARY, VT_BINARY, 2147483647, 0, 0, "X'", "'", NULL, SQL_PRED_NONE,
     0, 0, SQL_LONGVARBINARY, 0},
    {"VARBINARY", "VARBINARY(%d)", SQL_VARBINARY, VT_BINARY, 0, 0, 1, "X'", "'", "max length",
     SQL_PRED_BASIC, 0, 0, SQL_VARBINARY, 0},
    {"BINARY", "BINARY(%d)", SQL_BINARY, VT_BINARY, 0, 0, 1, "X'", "'", "length", SQL_PRED_BASIC, 0,
     0, SQL_BINARY, 0},
    {"TEXT", "TEXT", SQL_LONGVARCHAR, VT_CHAR, 2147483647, 0, 0, "'", "'", NULL, SQL_SEARCHABLE, 1,
     0, SQL_LONGVARCHAR, 0},
    {"CLOB", "TEXT", SQL_LONGVARCHAR, VT_CHAR, 2147483647, 0, 0, "'", "'", NULL, SQL_SEARCHABLE, 1,
     0, SQL_LONGVARCHAR, 0},
    {"CHAR", "CHAR(%d)", SQL_CHAR, VT_CHAR, 0, 0, 1, "'", "'", "length", SQL_SEARCHABLE, 1, 0,
     SQL_CHAR, 0},
    {"CHARACTER", "CHAR(%d)", SQL_CHAR, VT_CHAR, 0, 0, 1, "'", "'", "length", SQL_SEARCHABLE, 1, 0,
     SQL_CHAR, 0},
    {"NUMERIC", "NUMERIC TEXT(%d,%d)", SQL_NUMERIC, VT_NUMERIC, 0, 0, 2, NULL, NULL,
     "precision,scale", SQL_PRED_BASIC, 0, 10, SQL_NUMERIC, 0},
    {"DECIMAL", "DECIMAL TEXT(%d,%d)", SQL_DECIMAL, VT_NUMERIC, 0, 0, 2, NULL, NULL,
     "precision,scale", SQL_PRED_BASIC, 0, 10, SQL_DECIMAL, 0},
    {"INTEGER", "INTEGER", SQL_INTEGER, VT_INTEGER, 10, 0, 0, NULL, NULL, NULL, SQL_PRED_BASIC, 0,
     10, SQL_INTEGER, 0},
    {"INT", "INTEGER", SQL_INTEGER, VT_INTEGER, 10, 0, 0, NULL, NULL, NULL, SQL_PRED_BASIC, 0, 10,
     SQL_INTEGER, 0},
    {"SMALLINT", "SMALLINT", SQL_SMALLINT, VT_INTEGER, 5, 0, 0, NULL, NULL, NULL, SQL_PRED_BASIC, 0,
     10, SQL_SMALLINT, 0},
    {"DOUBLE", "DOUBLE", SQL_DOUBLE, VT_DOUBLE, 15, 0, 0, NULL, NULL, NULL, SQL_PRED_BASIC, 0, 10,
     SQL_DOUBLE, 0},
    {"REAL", "DOUBLE", SQL_DOUBLE, VT_DOUBLE, 15, 0, 0, NULL, NULL, NULL, SQL_PRED_BASIC, 0, 10,
     SQL_DOUBLE, 0},
    {"FLOAT", "DOUBLE", SQL_DOUBLE, VT_DOUBLE, 15, 0, 0, NULL, NULL, NULL, SQL_PRED_BASIC, 0, 10,
     SQL_DOUBLE, 0},
    {"VARCHAR", "VARCHAR(%d)", SQL_VARCHAR, VT_CHAR, 0, 0, 1, "'", "'", "max length",
     SQL_SEARCHABLE, 1, 0, SQL_VARCHAR, 0},
    {"DATE", "DATE", SQL_TYPE_DATE, VT_DATE, 10, 0, 0, "'", "'", NULL, SQL_PRED_BASIC, 0, 0,
     SQL_DATETIME, SQL_CODE_DATE},
    {"TIME", "TIME", SQL_TYPE_TIME, VT_TIME, 8, 0, 0, "'", "'", NULL, SQL_PRED_BASIC, 0, 0,
     SQL_DATETIME, SQL_CODE_TIME},
    {"TIMESTAMP", "TIMESTAMP", SQL_TYPE_TIMESTAMP, VT_TIMESTAMP, 29, 9, 0, "'", "'", NULL,
     SQL_PRED_BASIC, 0, 0, SQL_DATETIME, SQL_CODE_TIMESTAMP},
    {"DATETIME", "TIMESTAMP", SQL_TYPE_TIMESTAMP, VT_TIMESTAMP, 29, 9, 0, "'", "'", NULL,
     SQL_PRED_BASIC, 0, 0, SQL_DATETIME, SQL_CODE_TIMESTAMP},
};
/* Derived from the array itself, so a row added to or taken from the table needs no other change
   for the loops over it. */
const int qn_sqlite_type_count = (int)(sizeof qn_sqlite_types / sizeof qn_sqlite_types[0]);

/* Looks a word up by a linear, case-sensitive comparison, so the caller must pass it in upper case
   as the table spells it. The result points into the constant table: it needs no freeing and stays
   valid for the life of the program. NULL means the mapping has no such name. */
static const qn_sqlite_type *find_type(const char *word) {
  for (int i = 0; i < qn_sqlite_type_count; i++)
    if (strcmp(qn_sqlite_types[i].name, word) == 0) return &qn_sqlite_types[i];
  return NULL;
}

/* Reads a declared type: its leading word (DOUBLE PRECISION and the
 * "NUMERIC TEXT" form of the DDL allowed), then "(n)" or "(p,s)". */
void qn_sqlite_parse_decl(const char *decltype, qn_decl *out) {
  /* The defaults are set before anything can return early, so a null, empty or unknown declaration
     still leaves a complete result: no type, length -1 for "not given" and scale 0. */
  out->type = NULL;
  out->length = -1;
  out->scale = 0;
  if (decltype == NULL) return;
  const char *p = decltype;
  while (isspace((unsigned char)*p)) p++;
  char word[32];
  size_t n = 0;
  /* The bound keeps one byte for the terminator, so at most 31 letters are taken. A letter still
     waiting afterwards means the word was cut, and the check below then returns without looking up
     the shortened form. */
  while (isalpha((unsigned char)*p) && n + 1 < sizeof word)
    word[n++] = (char)toupper((unsigned char)*p++);
  word[n] = '\0';
  if (isalpha((unsigned char)*p)) return; /* a word longer than any known one */
  out->type = find_type(word);
  while (isspace((unsigned char)*p)) p++;
  /* The second word has to be stepped over even when it changes nothing, because the parenthesis
     follows it: "NUMERIC TEXT(12,2)" must still give length 12 and scale 2. Only CHARACTER VARYING
     changes the type, from the CHAR row to the VARCHAR row. */
  if (isalpha((unsigned char)*p)) { /* a second word: PRECISION, TEXT, VARYING */
    char second[32];
    size_t k = 0;
    while (isalpha((unsigned char)*p) && k + 1 < sizeof second)
      second[k++] = (char)toupper((unsigned char)*p++);
    second[k] = '\0';
    if (strcmp(word, "CHARACTER") == 0 && strcmp(second, "VARYING") == 0)
      out->type = find_type("VARCHAR");
    while (isspace((unsigned char)*p)) p++;
  }
  if (*p == '(') {
    char *end;
    long a = strtol(p + 1, &end, 10);
    /* The test on end rejects a parenthesis with no number after it, and the range test keeps the
       cast to 32 bits exact. When either fails, length stays -1 and the scale is not read. */
    if (end != p + 1 && a >= 0 && a <= INT32_MAX) {
      out->length = (int32_t)a;
      while (isspace((unsigned char)*end)) end++;
      if (*end == ',') {
        const char *q = end + 1;
        long b = strtol(q, &end, 10);
        /* A scale outside 0 to 127 is ignored and leaves 0. The upper limit is the largest value a
           signed 8-bit scale, as in SQL_NUMERIC_STRUCT, can carry. */
        if (end != q && b >= 0 && b <= 127) out->scale = (int32_t)b;
      }
    }
  }
}

/* Fills the column description from a declaration that was already parsed. decl->type and decltype
   must both be non-null; qn_sqlite_describe_type ensures this by calling only when a type was
   found, which a null declaration cannot give. */
void qn_sqlite_describe_decl(const qn_decl *decl, const char *decltype, qn_column_info *out) {
  const qn_sqlite_type *t = decl->type;
  out->sql_type = t->sql_type;
  out->column_size = t->column_size;
  out->decimal_digits = t->digits;
  if (t->params == 1) {
    /* The table holds size 0 for types with parameters, so the size comes from the declaration. A
       length of 0 counts as not given: VARCHAR(40) reports 40, while VARCHAR and VARCHAR(0) report
       255. */
    out->column_size = decl->length > 0 ? (SQLULEN)decl->length : 255;
  } else if (t->params == 2) {
    out->column_size = decl->length > 0 ? (SQLULEN)decl->length : 38;
    out->decimal_digits = (SQLSMALLINT)decl->scale;
  }
  /* The type's name as the application sees it: the declared type without
   * the storage word of the DDL form. */
  size_t n = strlen(decltype);
  /* A longer declaration is cut to what type_name holds, with one byte kept for the terminator. */
  if (n >= sizeof out->type_name) n = sizeof out->type_name - 1;
  memcpy(out->type_name, decltype, n);
  out->type_name[n] = '\0';
  if (t->value_type == VT_NUMERIC) {
    char *text = strstr(out->type_name, " TEXT");
    /* Closes the gap over the five characters of " TEXT", turning "NUMERIC TEXT(12,2)" into
       "NUMERIC(12,2)". Source and target overlap, hence memmove, and the extra byte moves the
       terminator along. */
    if (text != NULL) memmove(text, text + 5, strlen(text + 5) + 1);
  }
}

/* Describes a column from its declared type alone, first through the table and then by looking for
   the substrings SQLite uses to pick an affinity. A null decltype, which SQLite gives for an
   expression, ends as VARCHAR of size 255 with an empty type name. */
void qn_sqlite_describe_type(const char *decltype, qn_column_info *out) {
  qn_decl decl;
  qn_sqlite_parse_decl(decltype, &decl);
  if (decl.type != NULL) {
    qn_sqlite_describe_decl(&decl, decltype, out);
    return;
  }
  /* A name the mapping does not hold: SQLite's affinity rules decide. */
  char upper[64];
  size_t i = 0;
  /* Only the first 63 characters are copied and searched. The upper-case copy is for matching
     only; the type name reported keeps the spelling of the declaration. */
  for (; decltype &&decltype[i] && i + 1 < sizeof upper; i++)
    upper[i] = (char)toupper((unsigned char)decltype[i]);
  upper[i] = '\0';
  snprintf(out->type_name, sizeof out->type_name, "%s", decltype ? decltype : "");
  out->decimal_digits = 0;
  /* The order of the tests matters, since a name may contain several of the substrings. INT comes
     first as in SQLite's own rules, so "UNSIGNED BIG INT" is an integer, and a name with both CHAR
     and INT is one too. */
  if (strstr(upper, "INT")) {
    out->sql_type = SQL_INTEGER;
    out->column_size = 10;
  } else if (strstr(upper, "CHAR") || strstr(upper, "CLOB") || strstr(upper, "TEXT")) {
    out->sql_type = SQL_VARCHAR;
    /* The parser fills in the length even when it does not know the type's name, so NVARCHAR(40)
       still reports 40 here. */
    out->column_size = decl.length > 0 ? (SQLULEN)decl.length : 255;
  } else if (strstr(upper, "BLOB")) {
    out->sql_type = SQL_LONGVARBINARY;
    out->column_size = 2147483647;
  } else if (strstr(upper, "REAL") || strstr(upper, "FLOA") || strstr(upper, "DOUB")) {
    out->sql_type = SQL_DOUBLE;
    out->column_size = 15;
  } else {
    out->sql_type = SQL_VARCHAR;
    out->column_size = 255;
  }
}

/* ---- values ------------------------------------------------------------ */

static int digits(const char *p, int n, int *out) {
  int v = 0;
  for (int i = 0; i < n; i++) {
    if (!isdigit((unsigned char)p[i])) return 0;
    v = v * 10 + (p[i] - '0');
  }
  *out = v;
  return 1;
}

/* Reads hh:mm:ss with an optional fraction from the range p to end, which must be used up
   completely: a zone suffix such as "Z" makes it fail. On failure the outputs may already hold
   some of the fields, so callers use them only after a non-zero result. */
static int parse_time(const char *p, const char *end, int *h, int *mi, int *s, uint32_t *frac) {
  if (end - p < 8 || p[2] != ':' || p[5] != ':') return 0;
  if (!digits(p, 2, h) || !digits(p + 3, 2, mi) || !digits(p + 6, 2, s)) return 0;
  /* Seconds up to 61 are accepted, which leaves room for leap seconds. */
  if (*h > 23 || *mi > 59 || *s > 61) return 0;
  p += 8;
  *frac = 0;
  if (p < end && *p == '.') {
    p++;
    int n = 0;
    uint32_t f = 0;
    while (p < end && isdigit((unsigned char)*p)) {
      /* Digits after the ninth are read but dropped, so the fraction is truncated to nanoseconds
         and f stays at or below 999999999, which fits 32 bits. */
      if (n < 9) f = f * 10 + (uint32_t)(*p - '0');
      n++;
      p++;
    }
    /* A point with no digit after it, as in "12:30:45.", is refused. */
    if (n == 0) return 0;
    /* Scales a short fraction up to nanoseconds: ".5" arrives with f 5 and n 1, and eight
       multiplications by ten give 500000000. */
    for (; n < 9; n++) f *= 10;
    *frac = f;
  }
  return p == end;
}

/* Recognises a date, a timestamp or a time by the shape of the text and returns the matching VT_
   code, or 0 when none fits. It fills only the member of out->data for that code and leaves
   out->value_type alone, so the caller must go by the result. Blanks around the text are ignored. */
int qn_sqlite_parse_datetime(const char *text, size_t length, Value *out) {
  const char *p = text, *end = text + length;
  while (p < end && isspace((unsigned char)*p)) p++;
  while (end > p && isspace((unsigned char)end[-1])) end--;
  int y, m, d, h, mi, s;
  uint32_t frac;
  /* The length test comes first because it makes the fixed positions up to p[9] readable. A text
     without this shape falls through to the time form below. */
  if (end - p >= 10 && p[4] == '-' && p[7] == '-' && digits(p, 4, &y) && digits(p + 5, 2, &m) &&
      digits(p + 8, 2, &d)) {
    if (m < 1 || m > 12 || d < 1 || d > 31) return 0;
    if (end - p == 10) {
      out->data.date_value.year = (SQLSMALLINT)y;
      out->data.date_value.month = (SQLUSMALLINT)m;
      out->data.date_value.day = (SQLUSMALLINT)d;
      return VT_DATE;
    }
    /* Both the SQL form with a blank and the ISO form with a T may separate date and time. The
       index is in range here because a text of exactly ten characters has already returned. */
    if (p[10] != ' ' && p[10] != 'T') return 0;
    if (!parse_time(p + 11, end, &h, &mi, &s, &frac)) return 0;
    SQL_TIMESTAMP_STRUCT *t = &out->data.timestamp_value;
    t->year = (SQLSMALLINT)y;
    t->month = (SQLUSMALLINT)m;
    t->day = (SQLUSMALLINT)d;
    t->hour = (SQLUSMALLINT)h;
    t->minute = (SQLUSMALLINT)mi;
    t->second = (SQLUSMALLINT)s;
    t->fraction = frac;
    return VT_TIMESTAMP;
  }
  if (parse_time(p, end, &h, &mi, &s, &frac)) {
    /* SQL_TIME_STRUCT has no field for a fraction, so "12:30:45.5" is accepted and read as
       12:30:45. */
    out->data.time_value.hour = (SQLUSMALLINT)h;
    out->data.time_value.minute = (SQLUSMALLINT)mi;
    out->data.time_value.second = (SQLUSMALLINT)s;
    return VT_TIME;
  }
  return 0;
}

/* Writes the ISO text that qn_sqlite_parse_datetime reads back, and returns its length as snprintf
   counts it. A value of another type gives an empty text and 0, which needs a buffer of at least
   one byte. */
int qn_sqlite_datetime_text(const Value *v, char *buffer, size_t size) {
  switch (v->value_type) {
    case VT_DATE: {
      const SQL_DATE_STRUCT *d = &v->data.date_value;
      return snprintf(buffer, size, "%04d-%02u-%02u", d->year, d->month, d->day);
    }
    case VT_TIME: {
      const SQL_TIME_STRUCT *t = &v->data.time_value;
      return snprintf(buffer, size, "%02u:%02u:%02u", t->hour, t->minute, t->second);
    }
    case VT_TIMESTAMP: {
      const SQL_TIMESTAMP_STRUCT *t = &v->data.timestamp_value;
      int n = snprintf(buffer, size, "%04d-%02u-%02u %02u:%02u:%02u", t->year, t->month, t->day,
                       t->hour, t->minute, t->second);
      /* The fraction is added only when the first part fitted whole; otherwise buffer + n would
         lie past the end. A fraction of 500000000 is printed as ".500000000" and then trimmed to
         ".5". */
      if (t->fraction != 0 && n > 0 && (size_t)n < size) {
        char f[16];
        snprintf(f, sizeof f, ".%09u", (unsigned)(t->fraction % 1000000000u));
        /* Trailing zeros go; the point and at least one digit stay (the
         * fraction is not 0). */
        for (size_t k = strlen(f); k > 2 && f[k - 1] == '0'; k--) f[k - 1] = '\0';
        n += snprintf(buffer + n, size - (size_t)n, "%s", f);
      }
      return n;
    }
    default:
      buffer[0] = '\0';
      return 0;
  }
}

/* Reads a long value whole into memory SQLite frees. */
static SQLRETURN bind_long(sqlite3_stmt *stmt, int index, const Value *v, ErrorHeader *error) {
  long_buffer *lb = v->long_buffer;
  if (lb == NULL || lb->is_null)
    return sqlite3_bind_null(stmt, index) == SQLITE_OK
               ? SQL_SUCCESS
               : qn_sqlite_post(error, "HY000", 0, "cannot bind");
  int binary = v->value_type == VT_LONG_BINARY;
  int32_t length = long_buffer_length(lb);
  /* SQLite's own allocator is needed because sqlite3_free is given as the destructor below. The
     extra byte holds a text's terminator and also keeps the request above zero, for which
     sqlite3_malloc64 would return null. */
  char *data = sqlite3_malloc64((sqlite3_uint64)length + 1);
  if (data == NULL) return qn_sqlite_post(error, "HY001", 0, "Memory allocation error");
  /* Reading starts from the beginning whatever was read before, and the second rewind leaves the
     buffer ready for another bind of the same value. */
  rewind_long_buffer(lb);
  int32_t total = 0;
  int rc = extract_from_long_buffer(lb, data, binary ? length : length + 1, &total, binary);
  rewind_long_buffer(lb);
  /* An empty binary value asks for zero bytes, so whatever code that read returns is accepted and
     an empty blob is bound. */
  if (rc != QN_OK && !(binary && length == 0)) {
    sqlite3_free(data);
    return qn_sqlite_post(error, "HY000", 0, "a long parameter could not be read back");
  }
  /* SQLite calls the destructor even when the bind fails, so data must not be freed after this
     point. The length given leaves out the terminator. */
  rc = binary ? sqlite3_bind_blob64(stmt, index, data, (sqlite3_uint64)length, sqlite3_free)
              : sqlite3_bind_text64(stmt, index, data, (sqlite3_uint64)length, sqlite3_free,
                                    SQLITE_UTF8);
  return rc == SQLITE_OK
             ? SQL_SUCCESS
             : qn_sqlite_post(error, "HY001", rc, "cannot bind: %s", sqlite3_errstr(rc));
}

/* Binds one value to the parameter at index, which SQLite counts from 1. A missing node, a null
   indicator and VT_NULL all become SQL NULL. A failure is posted on error before SQL_ERROR-style
   results go back to the caller. */
SQLRETURN qn_sqlite_bind(sqlite3_stmt *stmt, int index, const Value *v, ErrorHeader *error) {
  char text[QN_TEXT_SIZE_FIXED];
  int rc;
  if (v == NULL || v->null_indicator != 0 || v->value_type == VT_NULL) {
    rc = sqlite3_bind_null(stmt, index);
  } else {
    switch (v->value_type) {
      case VT_INTEGER:
      case VT_BIT:
        rc = sqlite3_bind_int64(stmt, index, v->data.int_value);
        break;
      case VT_BIGINT:
        rc = sqlite3_bind_int64(stmt, index, v->data.bigint_value);
        break;
      case VT_DOUBLE:
        rc = sqlite3_bind_double(stmt, index, v->data.double_value);
        break;
      case VT_NUMERIC: {
        /* Exact numerics are bound as text rather than as a double, which could not hold all their
           digits. */
        numeric_to_string(&v->data.numeric_value, text, (int32_t)sizeof text, NULL);
        /* The text keeps the value's scale ('12.30' stays '12.30'; the
         * library's text drops trailing zeros). */
        int scale = (int8_t)v->data.numeric_value.scale;
        size_t n = strlen(text);
        const char *point = strchr(text, '.');
        /* Counts the digits after the point: for "12.3", n is 4 and the point is at offset 2,
           which gives 1. With scale 2 one zero is then added, making "12.30", while "12" first
           gets a point and becomes "12.00". */
        int have = point ? (int)(n - (size_t)(point - text) - 1) : 0;
        /* The 2 covers the point and the terminator. When the padded text would not fit, the
           shorter text is bound as it is. */
        if (scale > have && n + (size_t)(scale - have) + 2 < sizeof text) {
          if (point == NULL) text[n++] = '.';
          while (have++ < scale) text[n++] = '0';
          text[n] = '\0';
        }
        /* The text lives on this function's stack, so SQLITE_TRANSIENT makes SQLite take its own
           copy before the call returns. */
        rc = sqlite3_bind_text(stmt, index, text, -1, SQLITE_TRANSIENT);
        break;
      }
      case VT_CHAR:
        /* A null pointer would make SQLite bind NULL, so a value without a string is passed as ""
           with length 0 and stays an empty text. The blob case below does the same for an empty
           binary. */
        rc = sqlite3_bind_text64(stmt, index, v->data.string_value ? v->data.string_value : "",
                                 v->data.string_value ? (sqlite3_uint64)v->length : 0,
                                 SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      case VT_BINARY:
        rc = sqlite3_bind_blob64(stmt, index, v->data.string_value ? v->data.string_value : "",
                                 v->data.string_value ? (sqlite3_uint64)v->length : 0,
                                 SQLITE_TRANSIENT);
        break;
      case VT_DATE:
      case VT_TIME:
      case VT_TIMESTAMP:
        qn_sqlite_datetime_text(v, text, sizeof text);
        rc = sqlite3_bind_text(stmt, index, text, -1, SQLITE_TRANSIENT);
        break;
      case VT_INTERVAL_YM:
      case VT_INTERVAL_DS:
        interval_as_text(v, text, 1);
        rc = sqlite3_bind_text(stmt, index, text, -1, SQLITE_TRANSIENT);
        break;
      case VT_LONG_CHAR:
      case VT_LONG_BINARY:
        /* Returns directly because bind_long posts its own errors, so the shared check after the
           switch does not apply. */
        return bind_long(stmt, index, v, error);
      default:
        return qn_sqlite_post(error, "07006", 0,
                              "parameter %d has a value type (%d) the engine cannot take", index,
                              (int)v->value_type);
    }
  }
  if (rc != SQLITE_OK)
    return qn_sqlite_post(error, qn_sqlite_state_of(rc, NULL, 0), rc,
                          "cannot bind parameter %d: %s", index, sqlite3_errstr(rc));
  return SQL_SUCCESS;
}

/* A text or binary of n bytes, as a long value above the threshold. */
static SQLRETURN text_value(qn_bstmt *st, mem_handle *memory, const void *data, int n, int binary,
                            Value **out, ErrorHeader *error) {
  /* A value of exactly the threshold still goes into an ordinary node; only a larger one takes a
     long buffer. */
  if (n > QN_SQLITE_LONG_THRESHOLD) {
    Value *v = qn_new_value(memory, binary ? VT_LONG_BINARY : VT_LONG_CHAR, 0);
    long_buffer *lb = v ? allocate_long_buffer(memory, 0, 0, st->conn->profile,
                                               binary ? SQL_LONGVARBINARY : SQL_LONGVARCHAR)
                        : NULL;
    if (lb == NULL) return qn_sqlite_post(error, "HY001", 0, "Memory allocation error");
    v->long_buffer = lb;
    *out = v;
    /* *out is already set at this point, so after a failed append it refers to an incomplete
       value. Callers must go by the return code. */
    if (append_to_long_buffer(lb, data, n) != QN_OK)
      return qn_sqlite_post(error, "HY000", 0,
                            "a long value could not be written to its spill file");
    rewind_long_buffer(lb);
    return SQL_SUCCESS;
  }
  /* One byte more than the data is requested for the terminator, which is written for binary
     values too but not counted in length. */
  Value *v = qn_new_value(memory, binary ? VT_BINARY : VT_CHAR, n + 1);
  if (v == NULL) return qn_sqlite_post(error, "HY001", 0, "Memory allocation error");
  /* SQLite returns a null pointer for an empty blob, and memcpy must not be given one even for
     zero bytes. */
  if (n > 0) memcpy(v->data.string_value, data, (size_t)n);
  v->data.string_value[n] = '\0';
  v->length = n;
  if (binary) v->data_size = n;
  *out = v;
  return SQL_SUCCESS;
}

/* Counts the fraction digits of a decimal text. */
static int fraction_digits(const char *t) {
  const char *dot = strchr(t, '.');
  if (dot == NULL) return 0;
  int n = 0;
  for (const char *p = dot + 1; isdigit((unsigned char)*p); p++) n++;
  return n;
}

/* Turns a stored integer, real or text into an exact numeric under the declared precision and
   scale. Real values go through a decimal text first, so they share create_numeric with stored
   texts. The caller has already dealt with NULL and blobs. */
static SQLRETURN numeric_value(sqlite3_stmt *s, int column, const qn_decl *decl, Value *v,
                               ErrorHeader *error) {
  int precision = decl->length > 0 ? decl->length : 38;
  int scale = decl->scale;
  SQL_NUMERIC_STRUCT *num = &v->data.numeric_value;
  char text[400];
  int rc;
  /* The storage class must be read before sqlite3_column_text, which may convert the value; SQLite
     leaves the result of sqlite3_column_type undefined after a conversion. */
  int storage = sqlite3_column_type(s, column);
  const char *t = (const char *)sqlite3_column_text(s, column);
  if (t == NULL) t = "";
  double d = 0;
  if (storage == SQLITE_TEXT && strpbrk(t, "eE") != NULL) {
    /* Exponent form: how TEXT affinity stores a large or small REAL. */
    char *end;
    d = strtod(t, &end);
    while (isspace((unsigned char)*end)) end++;
    /* strtod must have read something and left nothing but blanks. A word that merely contains an
       e, such as "hello", is refused here. */
    if (end == t || *end != '\0')
      return qn_sqlite_post(error, "22018", 0, "Invalid character value for cast: '%.64s'", t);
    /* From here on the text is handled like a stored real, so it is rounded to the declared scale
       in the same way. */
    storage = SQLITE_FLOAT;
  } else if (storage == SQLITE_FLOAT) {
    d = sqlite3_column_double(s, column);
  }
  switch (storage) {
    case SQLITE_INTEGER:
      rc = bigint_to_numeric(sqlite3_column_int64(s, column), num, precision, scale);
      break;
    case SQLITE_FLOAT: {
      if (decl->length > 0) { /* rounded to the declared scale */
        snprintf(text, sizeof text, "%.*f", scale, d);
      } else { /* no precision declared: the double's own 15 digits */
        snprintf(text, sizeof text, "%.15g", d);
        /* From 1e15 upward %.15g switches to exponent form, so the value is printed again in full:
           1e20 becomes 100000000000000000000. */
        if (strpbrk(text, "eEnN") != NULL) snprintf(text, sizeof text, "%.0f", d);
      }
      int f = fraction_digits(text);
      rc = create_numeric(text, num, precision, f > scale ? f : scale);
      break;
    }
    default: {
      int f = fraction_digits(t);
      /* The larger of the two scales is used, so digits stored beyond the declared scale are kept:
         under NUMERIC(5,2), '1.234' gets scale 3 and '1.5' gets scale 2. */
      rc = create_numeric(t, num, precision, f > scale ? f : scale);
      /* A result of -1 is reported as a text that is no number; other non-zero results fall
         through to the out-of-range error below. */
      if (rc == -1)
        return qn_sqlite_post(error, "22018", 0, "Invalid character value for cast: '%.64s'", t);
      break;
    }
  }
  if (rc != 0) return qn_sqlite_post(error, "22003", 0, "Numeric value out of range");
  v->precision = precision;
  /* Reports the scale the numeric really carries, which may be larger than the declared one. */
  v->scale = num->scale;
  return SQL_SUCCESS;
}

/* Fills the statement's cache of parsed declarations, which qn_sqlite_column_value reads for each
   value. The entries point into the constant type table and not into SQLite's declaration texts,
   so they do not depend on how long those texts live. */
int qn_sqlite_column_types(qn_bstmt *st) {
  qn_bconn *c = st->conn;
  /* The count read before the declared types: a re-preparation between the
   * two reads leaves the cache stale, to be read again next time. */
  int reprepares = sqlite3_stmt_status(st->stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
  int32_t count = sqlite3_column_count(st->stmt);
  /* Marked invalid first, so that a return for lack of memory cannot leave the old entries looking
     current. */
  st->decls_valid = 0;
  if (count > st->decl_room) {
    /* The new array is obtained before the old one is released, so a failure keeps the old one
       intact. Nothing is copied over because the loop below parses all the columns again. */
    qn_decl *grown = qn_mem_alloc(c->memory, sizeof(qn_decl) * (size_t)count);
    if (grown == NULL) return SQLITE_NOMEM;
    if (st->decls) qn_mem_free(c->memory, st->decls);
    st->decls = grown;
    st->decl_room = count;
  }
  for (int32_t i = 0; i < count; i++)
    qn_sqlite_parse_decl(sqlite3_column_decltype(st->stmt, i), &st->decls[i]);
  st->columns = count;
  st->reprepares = reprepares;
  st->decls_valid = 1;
  return SQLITE_OK;
}

/* Reads one column of the current row, counted from 0, into a new node from memory. The declared
   type decides the node's type where the stored value allows it, and the storage class decides
   otherwise. *out may be set even when an error is returned. */
SQLRETURN qn_sqlite_column_value(qn_bstmt *st, int32_t column, mem_handle *memory, Value **out,
                                 ErrorHeader *error) {
  sqlite3_stmt *s = st->stmt;
  int storage = sqlite3_column_type(s, column);
  const qn_decl decl = st->decls[column]; /* kept current by the caller */
  int32_t vt = decl.type ? decl.type->value_type : 0;
  if (storage == SQLITE_NULL) {
    /* A NULL keeps the declared type, so only a column of unknown type gives VT_NULL. */
    Value *v = qn_new_value(memory, vt ? vt : VT_NULL, 0);
    if (v == NULL) return qn_sqlite_post(error, "HY001", 0, "Memory allocation error");
    v->null_indicator = SQL_NULL_DATA;
    *out = v;
    return SQL_SUCCESS;
  }
  /* A stored class the declared type cannot hold is handed out by its
   * storage class (SQLite does not enforce declared types). */
  if ((vt == VT_INTEGER || vt == VT_BIGINT || vt == VT_BIT) && storage != SQLITE_INTEGER) vt = 0;
  /* An integer is accepted in a DOUBLE column because sqlite3_column_double converts it. */
  if (vt == VT_DOUBLE && storage != SQLITE_FLOAT && storage != SQLITE_INTEGER) vt = 0;
  if (vt == VT_NUMERIC && storage == SQLITE_BLOB) vt = 0;
  if ((vt == VT_DATE || vt == VT_TIME || vt == VT_TIMESTAMP) && storage == SQLITE_BLOB) vt = 0;
  /* Text or a number stored in a binary column is handed out as text instead of being passed off
     as bytes. */
  if (vt == VT_BINARY && storage != SQLITE_BLOB) vt = VT_CHAR;
  if (vt == 0) {
    switch (storage) {
      case SQLITE_INTEGER:
        vt = VT_INTEGER;
        break;
      case SQLITE_FLOAT:
        vt = VT_DOUBLE;
        break;
      case SQLITE_BLOB:
        vt = VT_BINARY;
        break;
      default:
        vt = VT_CHAR;
        break;
    }
  }
  if (vt == VT_CHAR) {
    /* The text is fetched in a statement of its own before its length is asked for: the conversion
       to UTF-8 can change the byte count, and C does not fix the order in which arguments are
       evaluated. */
    const unsigned char *t = sqlite3_column_text(s, column);
    return text_value(st, memory, t, sqlite3_column_bytes(s, column), 0, out, error);
  }
  if (vt == VT_BINARY) {
    const void *b = sqlite3_column_blob(s, column);
    return text_value(st, memory, b, sqlite3_column_bytes(s, column), 1, out, error);
  }
  Value *v = qn_new_value(memory, vt, 0);
  if (v == NULL) return qn_sqlite_post(error, "HY001", 0, "Memory allocation error");
  *out = v;
  switch (vt) {
    case VT_INTEGER:
    case VT_BIGINT: {
      sqlite3_int64 i = sqlite3_column_int64(s, column);
      /* For INTEGER-class and undeclared columns the value picks the width: 5000000000 does not
         fit 32 bits and becomes a VT_BIGINT. A column declared BIGINT stays VT_BIGINT even for 1. */
      if (decl.type == NULL || decl.type->value_type == VT_INTEGER) {
        v->value_type = i >= INT32_MIN && i <= INT32_MAX ? VT_INTEGER : VT_BIGINT;
      }
      if (v->value_type == VT_INTEGER)
        v->data.int_value = (int32_t)i;
      else
        v->data.bigint_value = i;
      return SQL_SUCCESS;
    }
    case VT_BIT:
      /* Any non-zero integer reads as 1, so a stored 2 is also true. */
      v->data.int_value = sqlite3_column_int64(s, column) != 0;
      return SQL_SUCCESS;
    case VT_DOUBLE:
      v->data.double_value = sqlite3_column_double(s, column);
      return SQL_SUCCESS;
    case VT_NUMERIC:
      return numeric_value(s, column, &decl, v, error);
    default: { /* VT_DATE, VT_TIME, VT_TIMESTAMP */
      const char *t = (const char *)sqlite3_column_text(s, column);
      int n = sqlite3_column_bytes(s, column);
      Value parsed;
      /* Cleared because the whole of data is copied at the end, including bytes the parser did not
         set. */
      memset(&parsed, 0, sizeof parsed);
      int got = t ? qn_sqlite_parse_datetime(t, (size_t)n, &parsed) : 0;
      /* A DATE column holding '2024-01-31 10:20:30' gives the date alone. The source fields are
         copied out first, so writing the target member cannot disturb them. */
      if (got == VT_TIMESTAMP && vt == VT_DATE) {
        SQL_TIMESTAMP_STRUCT ts = parsed.data.timestamp_value;
        got = VT_DATE;
        parsed.data.date_value.year = ts.year;
        parsed.data.date_value.month = ts.month;
        parsed.data.date_value.day = ts.day;
      } else if (got == VT_DATE && vt == VT_TIMESTAMP) {
        SQL_DATE_STRUCT d = parsed.data.date_value;
        got = VT_TIMESTAMP;
        /* Clearing the structure sets the time to midnight, so '2024-01-31' in a TIMESTAMP column
           reads as 2024-01-31 00:00:00. */
        memset(&parsed.data.timestamp_value, 0, sizeof parsed.data.timestamp_value);
        parsed.data.timestamp_value.year = d.year;
        parsed.data.timestamp_value.month = d.month;
        parsed.data.timestamp_value.day = d.day;
      }
      /* Other mismatches are refused, such as a time in a DATE column or the integer 20240131,
         whose text has none of the accepted shapes. The message counts columns from 1, as ODBC
         does. */
      if (got != vt)
        return qn_sqlite_post(error, "22007", 0, "Invalid datetime format: '%.64s' in column %d",
                              t ? t : "", (int)column + 1);
      memcpy(&v->data, &parsed.data, sizeof v->data);
      return SQL_SUCCESS;
    }
  }
}
