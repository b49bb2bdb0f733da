/*
 * Values to application buffers and bound parameters to values.
 *
 * Results: each column of the current row is a value node. SQLGetData and
 * bound columns copy it into the application's C type with ODBC's rules:
 * texts are cut to the buffer with SQL_SUCCESS_WITH_INFO and 01004 and the
 * length still to come reported, read on in pieces by later SQLGetData
 * calls; a number whose whole digits do not fit (a text buffer, an integer
 * type) gives 22003, one whose fraction is lost gives 01S07 (01004 when the
 * fraction is cut from its text); exact numerics convert exactly; a NULL
 * needs an indicator (22002). Long texts and binaries live in long buffers
 * and are read from their spill files.
 *
 * Text is UTF-8 inside the driver and UTF-16 at SQL_C_WCHAR; both ways go
 * through the conversions of unicode.c. SQL_C_CHAR lengths count
 * bytes, SQL_C_WCHAR lengths count bytes of UTF-16, column sizes count
 * characters as the wide interface counts them (UTF-16 units).
 */
#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "driver.h"

/* Texts and binaries longer than this become long buffers when first read. */
#define QS_LONG_THRESHOLD 65536
/* The most digits of a numeric structure's magnitude (2^128 - 1). */
#define QS_NUMERIC_DIGITS 39
/* The widest scale the numeric structure holds. */
#define QS_NUMERIC_MAX_SCALE 127

__extension__ typedef unsigned __int128 qs_u128;

/* The bytes of a VT_CHAR value's text (none when it has no text). */
static size_t text_bytes(const Value *v) {
  return v->data.string_value != NULL && v->length > 0 ? (size_t)v->length : 0;
}

/* ---- exact decimal text ------------------------------------------------ */

/* Results of text_to_numeric. */
enum {
  QS_TEXT_EXACT = 0,
  QS_TEXT_FRACTION_LOST = 1,
  QS_TEXT_NOT_NUMBER = -1,
  QS_TEXT_TOO_BIG = -2
};

/* Reads decimal text, with an optional exponent (12.30, -1E-30, 5e+3) and
 * spaces around it, into an exact numeric whose scale counts the fraction
 * digits as written (12.30 has magnitude 1230 and scale 2). A value whose
 * digits exceed the structure keeps its whole digits and as many fraction
 * digits as fit, and reports QS_TEXT_FRACTION_LOST when a non-zero digit
 * went; whole digits that do not fit are QS_TEXT_TOO_BIG. */
static int text_to_numeric(const char *text, size_t length, SQL_NUMERIC_STRUCT *out) {
  size_t i = 0;
  while (i < length && text[i] == ' ') i++;
  int negative = 0;
  if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  char digits[QS_NUMERIC_DIGITS + 2];
  size_t count = 0; /* significant digits kept */
  long scale = 0;   /* fraction digits (before the exponent) */
  long dropped = 0; /* whole digits beyond the structure, as a power of ten */
  int seen = 0, point = 0, lost = 0;
  for (; i < length; i++) {
    char ch = text[i];
    if (ch == '.' && !point) {
      point = 1;
      continue;
    }
    if (ch < '0' || ch > '9') break;
    seen = 1;
    if (count == 0 && ch == '0') {
      if (point) scale++;
      continue;
    }
    if (count < sizeof digits - 1) {
      digits[count++] = ch;
      if (point) scale++;
    } else if (point) {
      if (ch != '0') lost = 1; /* a fraction digit beyond every digit kept */
    } else {
      dropped++;
    }
  }
  if (!seen) return QS_TEXT_NOT_NUMBER;
  long exponent = 0;
  if (i < length && (text[i] == 'e' || text[i] == 'E')) {
    i++;
    int eneg = 0;
    if (i < length && (text[i] == '-' || text[i] == '+')) eneg = text[i++] == '-';
    if (i >= length || text[i] < '0' || text[i] > '9') return QS_TEXT_NOT_NUMBER;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; i++)
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    if (eneg) exponent = -exponent;
  }
  while (i < length && text[i] == ' ') i++;
  if (i != length) return QS_TEXT_NOT_NUMBER;
  scale = scale - exponent - dropped;
  if (count == 0) { /* zero: keep the scale it was written with, as far as it goes */
    digits[count++] = '0';
    if (scale < 0) scale = 0;
    if (scale > QS_NUMERIC_MAX_SCALE) scale = QS_NUMERIC_MAX_SCALE;
  }
  /* Fraction digits beyond the structure: zeros go exactly, others are lost. */
  while ((count > QS_NUMERIC_DIGITS || scale > QS_NUMERIC_MAX_SCALE) && scale > 0 && count > 0) {
    if (digits[count - 1] != '0') lost = 1;
    count--;
    scale--;
  }
  if (count == 0) { /* every digit was a lost fraction digit */
    digits[count++] = '0';
  }
  if (count > QS_NUMERIC_DIGITS || scale > QS_NUMERIC_MAX_SCALE) return QS_TEXT_TOO_BIG;
  /* A negative scale becomes whole zeros while the magnitude has room. */
  while (scale < 0 && count < QS_NUMERIC_DIGITS && !(count == 1 && digits[0] == '0')) {
    digits[count++] = '0';
    scale++;
  }
  if (count == 1 && digits[0] == '0' && scale < 0) scale = 0;
  if (scale < -128) return QS_TEXT_TOO_BIG;
  digits[count] = '\0';
  long precision = scale >= 0 ? ((long)count > scale ? (long)count : scale) : (long)count - scale;
  if (precision > 255) precision = 255;
  SQL_NUMERIC_STRUCT n;
  if (string_to_numeric(digits, &n, (int)precision, (int)scale) != 0) return QS_TEXT_TOO_BIG;
  n.sign = negative && !numeric_is_zero(&n) ? 0 : 1;
  *out = n;
  return lost ? QS_TEXT_FRACTION_LOST : QS_TEXT_EXACT;
}

/* The magnitude of a numeric structure as one 128-bit number. */
static qs_u128 numeric_magnitude(const SQL_NUMERIC_STRUCT *n) {
  qs_u128 m = 0;
  for (int i = SQL_MAX_NUMERIC_LEN - 1; i >= 0; i--) m = (m << 8) | n->val[i];
  return m;
}

static void set_numeric_magnitude(SQL_NUMERIC_STRUCT *n, qs_u128 m) {
  for (int i = 0; i < SQL_MAX_NUMERIC_LEN; i++, m >>= 8) n->val[i] = (SQLCHAR)(m & 0xFF);
}

/* Decimal digits of a magnitude (1 for zero). */
static int magnitude_digits(qs_u128 m) {
  int d = 1;
  while (m >= 10) m /= 10, d++;
  return d;
}

/* Raises the scale of n to scale by appending zeros, when the magnitude has
 * room for them; the value is unchanged. */
static void widen_scale(SQL_NUMERIC_STRUCT *n, int scale) {
  qs_u128 m = numeric_magnitude(n);
  const qs_u128 limit = ~(qs_u128)0 / 10;
  int s = n->scale;
  while (s < scale && m <= limit) m *= 10, s++;
  if (s != scale) return;
  set_numeric_magnitude(n, m);
  n->scale = (SQLSCHAR)s;
}

/* The precision a numeric value reports: its significant digits, at least
 * its fraction digits, at least the precision it was declared with. */
static int numeric_precision(const Value *v) {
  const SQL_NUMERIC_STRUCT *n = &v->data.numeric_value;
  int digits = magnitude_digits(numeric_magnitude(n));
  int scale = n->scale;
  int p = scale >= 0 ? (digits > scale ? digits : scale) : digits - scale;
  return v->precision > p ? v->precision : p;
}

/* ---- text forms ---------------------------------------------------------- */

/* The shortest text that reads back as the same double, at most 24
 * characters (the display size of a double): plain digits between 1e-5 and
 * 1e15, the exponent form outside. */
static void double_text(double d, char *out, size_t size) {
  if (!isfinite(d)) {
    snprintf(out, size, "%s", isnan(d) ? "NaN" : d > 0 ? "Infinity" : "-Infinity");
    return;
  }
  char e[40];
  int p;
  for (p = 1; p < 17; p++) {
    snprintf(e, sizeof e, "%.*e", p - 1, d);
    if (strtod(e, NULL) == d) break;
  }
  snprintf(e, sizeof e, "%.*e", p - 1, d);
  const char *mark = strchr(e, 'e');
  int exp10 = mark ? atoi(mark + 1) : 0;
  if (exp10 >= -5 && exp10 < 15) {
    int decimals = p - 1 - exp10;
    snprintf(out, size, "%.*f", decimals > 0 ? decimals : 0, d);
  } else {
    snprintf(out, size, "%s", e);
  }
}

void qs_value_text(const Value *v, char *buffer, size_t size) {
  char fixed[QN_TEXT_SIZE_FIXED + QN_TEXT_SIZE_NUMERIC];
  buffer[0] = '\0';
  if (v->null_indicator != 0 || v->value_type == VT_NULL) return;
  switch (v->value_type) {
    case VT_CHAR:
      snprintf(buffer, size, "%.*s", (int)v->length, get_string_from_value(v));
      return;
    case VT_BINARY: {
      size_t k = 0;
      for (int32_t i = 0; i < v->length && k + 3 <= size; i++)
        k += (size_t)snprintf(buffer + k, size - k, "%02X", (unsigned char)v->data.string_value[i]);
      return;
    }
    case VT_NUMERIC: {
      numeric_to_string(&v->data.numeric_value, fixed, (int32_t)sizeof fixed, NULL);
      /* The text keeps the value's scale: NUMERIC(10,2) 12.30 reads "12.30",
       * as it was stored (the library's text drops trailing zeros). */
      int scale = (int8_t)v->data.numeric_value.scale;
      size_t n = strlen(fixed);
      const char *point = strchr(fixed, '.');
      int have = point ? (int)(n - (size_t)(point - fixed) - 1) : 0;
      if (scale > have && n + (size_t)(scale - have) + 2 < sizeof fixed) {
        if (point == NULL) fixed[n++] = '.';
        while (have++ < scale) fixed[n++] = '0';
        fixed[n] = '\0';
      }
      break;
    }
    case VT_DOUBLE:
      double_text(v->data.double_value, fixed, sizeof fixed);
      break;
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
      interval_as_text(v, fixed, 0);
      break;
    case VT_TIMESTAMP: {
      const SQL_TIMESTAMP_STRUCT *t = &v->data.timestamp_value;
      int n = snprintf(fixed, sizeof fixed, "%04d-%02d-%02d %02d:%02d:%02d", t->year, t->month,
                       t->day, t->hour, t->minute, t->second);
      if (t->fraction != 0 && n > 0) {
        char frac[16];
        snprintf(frac, sizeof frac, "%09u", (unsigned)t->fraction);
        for (int e = 8; e > 0 && frac[e] == '0'; e--) frac[e] = '\0';
        snprintf(fixed + n, sizeof fixed - (size_t)n, ".%s", frac);
      }
      break;
    }
    case VT_DATE:
    case VT_TIME:
      value_as_text_ex(v, fixed, "", "", "", "", "", "", "", "", 0);
      break;
    default:
      value_as_text(v, fixed);
  }
  snprintf(buffer, size, "%s", fixed);
}

/* ---- describing result columns ------------------------------------------ */

static SQLSMALLINT interval_sql_type(const Value *v) {
  return (SQLSMALLINT)(100 + v->data.interval_value.interval_type);
}

/* Characters of the value's text at the narrow interface (bytes). */
static SQLLEN text_length(const Value *v) {
  char text[QN_TEXT_SIZE_FIXED + QN_TEXT_SIZE_NUMERIC];
  qs_value_text(v, text, sizeof text);
  return (SQLLEN)strlen(text);
}

void qs_describe_value(const Value *v, qs_column *col) {
  col->nullable = SQL_NULLABLE_UNKNOWN;
  col->decimal_digits = 0;
  col->octet_length = 0;
  col->display_size = 0;
  switch (v->value_type) {
    case VT_INTEGER:
      col->sql_type = SQL_INTEGER;
      col->column_size = 10;
      col->octet_length = 4;
      col->display_size = 11;
      break;
    case VT_BIT:
      col->sql_type = SQL_BIT;
      col->column_size = 1;
      col->octet_length = 1;
      col->display_size = 1;
      break;
    case VT_BIGINT:
      col->sql_type = SQL_BIGINT;
      col->column_size = 19;
      col->octet_length = 8;
      col->display_size = 20;
      break;
    case VT_DOUBLE:
      col->sql_type = SQL_DOUBLE;
      col->column_size = 15;
      col->octet_length = 8;
      col->display_size = 24;
      break;
    case VT_NUMERIC: {
      int scale = v->data.numeric_value.scale;
      col->sql_type = SQL_NUMERIC;
      col->column_size = (SQLULEN)numeric_precision(v);
      col->decimal_digits = (SQLSMALLINT)(scale > 0 ? scale : 0);
      if (col->column_size < (SQLULEN)col->decimal_digits)
        col->column_size = (SQLULEN)col->decimal_digits;
      /* a sign, the digits and a point, and a 0 before the point when
       * every digit is a fraction digit */
      col->display_size =
          (SQLLEN)col->column_size + 2 + (col->decimal_digits >= (SQLSMALLINT)col->column_size);
      col->octet_length = col->display_size;
      break;
    }
    case VT_DATE:
      col->sql_type = SQL_TYPE_DATE;
      col->column_size = 10;
      col->octet_length = sizeof(SQL_DATE_STRUCT);
      col->display_size = 10;
      break;
    case VT_TIME:
      col->sql_type = SQL_TYPE_TIME;
      col->column_size = 8;
      col->octet_length = sizeof(SQL_TIME_STRUCT);
      col->display_size = 8;
      break;
    case VT_TIMESTAMP:
      col->sql_type = SQL_TYPE_TIMESTAMP;
      col->column_size = 29;
      col->decimal_digits = 9;
      col->octet_length = sizeof(SQL_TIMESTAMP_STRUCT);
      col->display_size = 29;
      break;
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
      col->sql_type = interval_sql_type(v);
      col->column_size = 32;
      col->decimal_digits = (SQLSMALLINT)v->seconds_precision;
      col->octet_length = sizeof(SQL_INTERVAL_STRUCT);
      col->display_size = 40;
      break;
    case VT_BINARY:
      /* Longer than the VARBINARY type holds: a long binary. */
      col->sql_type = v->length > QS_PARAM_TEXT_SIZE ? SQL_LONGVARBINARY : SQL_VARBINARY;
      col->column_size = v->length > 0 ? (SQLULEN)v->length : 1;
      col->octet_length = (SQLLEN)col->column_size;
      col->display_size = 2 * (SQLLEN)col->column_size;
      break;
    case VT_LONG_BINARY:
      col->sql_type = SQL_LONGVARBINARY;
      col->column_size = (SQLULEN)long_buffer_length(v->long_buffer);
      col->octet_length = (SQLLEN)col->column_size;
      col->display_size = 2 * (SQLLEN)col->column_size;
      break;
    case VT_LONG_CHAR:
      /* UTF-16 units never outnumber UTF-8 bytes */
      col->sql_type = SQL_LONGVARCHAR;
      col->column_size = (SQLULEN)long_buffer_length(v->long_buffer);
      col->octet_length = (SQLLEN)col->column_size;
      col->display_size = (SQLLEN)col->column_size;
      break;
    case VT_CHAR: {
      int32_t units =
          qs_utf8_units(get_string_from_value(v), (int32_t)text_bytes(v), 1, NULL, INT32_MAX, NULL);
      /* Longer than the VARCHAR type holds (SQLGetTypeInfo): a long text,
       * which clients read in pieces. */
      col->sql_type = units > QS_PARAM_TEXT_SIZE ? SQL_LONGVARCHAR : SQL_VARCHAR;
      col->column_size = units > 0 ? (SQLULEN)units : 1;
      /* a UTF-8 application's characters are bytes: the display size is
       * what a narrow buffer must hold */
      col->octet_length = v->length > 0 ? (SQLLEN)v->length : 1;
      col->display_size = col->octet_length;
      break;
    }
    default:
      col->sql_type = SQL_VARCHAR;
      col->column_size = 1;
      col->octet_length = 1;
      col->display_size = 1;
  }
  if (v->value_type != VT_CHAR && v->value_type != VT_BINARY && v->value_type != VT_LONG_CHAR &&
      v->value_type != VT_LONG_BINARY && v->null_indicator == 0 && v->value_type != VT_NULL) {
    SQLLEN n = text_length(v);
    if (n > col->display_size) col->display_size = n;
  }
  if (v->null_indicator != 0 || v->value_type == VT_NULL) col->nullable = SQL_NULLABLE;
}

void qs_widen_description(const Value *v, qs_column *col) {
  if (v->null_indicator != 0 || v->value_type == VT_NULL) return;
  qs_column other;
  qs_describe_value(v, &other);
  if (other.sql_type == SQL_NUMERIC && col->sql_type == SQL_NUMERIC) {
    /* room for the most whole digits and the most fraction digits */
    SQLULEN whole = col->column_size - (SQLULEN)col->decimal_digits;
    SQLULEN other_whole = other.column_size - (SQLULEN)other.decimal_digits;
    if (other.decimal_digits > col->decimal_digits) col->decimal_digits = other.decimal_digits;
    col->column_size = (whole > other_whole ? whole : other_whole) + (SQLULEN)col->decimal_digits;
    col->display_size =
        (SQLLEN)col->column_size + 2 + (col->decimal_digits >= (SQLSMALLINT)col->column_size);
    col->octet_length = col->display_size;
  }
  if (other.column_size > col->column_size) col->column_size = other.column_size;
  if (other.decimal_digits > col->decimal_digits && col->sql_type != SQL_NUMERIC)
    col->decimal_digits = other.decimal_digits;
  if (other.octet_length > col->octet_length) col->octet_length = other.octet_length;
  if (other.display_size > col->display_size) col->display_size = other.display_size;
}

/* ---- results --------------------------------------------------------------- */

static SQLRETURN post(qs_stmt *s, const char *state, const char *text) {
  return qs_post(s->error, state, "%s", text);
}

static SQLRETURN info(qs_stmt *s, const char *state, const char *text) {
  PostError(s->error, QN_CLASS_ODBC3, 0, NULL, 0, 0, "ODBC 3.0", state, "%s", text);
  return SQL_SUCCESS_WITH_INFO;
}

static SQLRETURN truncated(qs_stmt *s) { return info(s, "01004", "String data, right truncated"); }
static SQLRETURN out_of_range(qs_stmt *s) { return post(s, "22003", "Numeric value out of range"); }
static SQLRETURN restricted(qs_stmt *s) {
  return post(s, "07006", "Restricted data type attribute violation");
}
static SQLRETURN not_a_number(qs_stmt *s) {
  return post(s, "22018", "Invalid character value for cast specification");
}

/* A buffer length as a count that fits 32 bits (0 for a negative one). */
static int32_t room_of(SQLLEN buffer_length) {
  if (buffer_length <= 0) return 0;
  return buffer_length > INT32_MAX ? INT32_MAX : (int32_t)buffer_length;
}

/* A piece of SQL_C_WCHAR fills its buffer: when the next character is a
 * surrogate pair and one unit of room is left, its high half ends this piece
 * and its low half starts the next (applications join the pieces unit by
 * unit, and count on a cut piece being full). Writes the high half into
 * *out and keeps the low one; returns the bytes of text the character took,
 * or 0 when the next character is not a pair. */
static int32_t split_pair(qs_stmt *s, const char *text, int32_t avail, int at_end, SQLWCHAR *out) {
  uint32_t cp = 0;
  int32_t k = avail > 0 ? qs_utf8_decode((const unsigned char *)text, avail, at_end, &cp) : 0;
  if (k == 0 || cp < 0x10000) return 0;
  *out = (SQLWCHAR)(0xD800 + ((cp - 0x10000) >> 10));
  s->wide_low = (SQLWCHAR)(0xDC00 + ((cp - 0x10000) & 0x3FF));
  return k;
}

/* Copies a UTF-8 text from the piece offset on into a SQL_C_CHAR buffer
 * (bytes) or a SQL_C_WCHAR buffer (UTF-16, whole characters only). The
 * indicator gets what is still to come in the buffer's units, in bytes. A
 * buffer without room for one more unit takes nothing and moves nothing. */
static SQLRETURN copy_text(qs_stmt *s, const char *text, int32_t total, int wide, SQLPOINTER target,
                           SQLLEN buffer_length, SQLLEN *indicator) {
  int32_t offset = s->getdata_offset;
  if (offset > 0 && offset >= total && s->wide_low == 0) return SQL_NO_DATA;
  int32_t rest = total - offset;
  if (!wide) {
    if (indicator) *indicator = rest;
    if (target == NULL || buffer_length < 1) return rest > 0 ? truncated(s) : SQL_SUCCESS;
    int32_t room = room_of(buffer_length) - 1;
    int32_t n = rest < room ? rest : room;
    memcpy(target, text + offset, (size_t)n);
    ((char *)target)[n] = '\0';
    s->getdata_offset = offset + n;
    if (n < rest) return truncated(s);
  } else {
    if (offset == 0) {
      s->getdata_units_total = qs_utf8_units(text, total, 1, NULL, INT32_MAX, NULL);
      s->getdata_units_done = 0;
      s->wide_low = 0;
    }
    int32_t rest_units = s->getdata_units_total - s->getdata_units_done;
    if (indicator) *indicator = (SQLLEN)rest_units * (SQLLEN)sizeof(SQLWCHAR);
    if (target == NULL || buffer_length < (SQLLEN)sizeof(SQLWCHAR))
      return rest > 0 ? truncated(s) : SQL_SUCCESS;
    int32_t room = room_of(buffer_length / (SQLLEN)sizeof(SQLWCHAR)) - 1;
    SQLWCHAR *w = target;
    int32_t n = 0, used = 0;
    if (s->wide_low != 0 && room > 0) {
      w[n++] = s->wide_low;
      s->wide_low = 0;
    }
    n += qs_utf8_units(text + offset, rest, 1, w + n, room - n, &used);
    if (n == room - 1 && used < rest) {
      int32_t k = split_pair(s, text + offset + used, rest - used, 1, w + n);
      if (k > 0) {
        n++;
        used += k;
      }
    }
    w[n] = 0;
    s->getdata_offset = offset + used;
    s->getdata_units_done += n;
    if (used < rest || s->wide_low != 0) return truncated(s);
  }
  if (total == 0) s->getdata_offset = 1; /* an empty text is read once */
  return SQL_SUCCESS;
}

/* A number's text: when it does not fit the buffer, its fraction may be cut
 * (01004) but not its whole digits (22003), and a text in exponent form is
 * not cut at all. Later pieces continue as any text does. */
static SQLRETURN copy_number_text(qs_stmt *s, const char *text, int wide, SQLPOINTER target,
                                  SQLLEN buffer_length, SQLLEN *indicator) {
  int32_t total = (int32_t)strlen(text);
  if (s->getdata_offset == 0 && target != NULL) {
    SQLLEN chars = buffer_length / (SQLLEN)(wide ? sizeof(SQLWCHAR) : 1); /* with the terminator */
    if ((SQLLEN)total >= chars) {
      size_t whole = strcspn(text, ".eE");
      if (text[whole] == 'e' || text[whole] == 'E' || (SQLLEN)whole >= chars)
        return out_of_range(s);
    }
  }
  return copy_text(s, text, total, wide, target, buffer_length, indicator);
}

/* Reads up to n bytes of a long value from where the last read ended;
 * returns the bytes read (fewer only at the end), or -1. */
static int32_t read_long(long_buffer *lb, char *out, int32_t n) {
  if (n <= 0) return 0;
  int32_t rest = 0;
  int rc = extract_from_long_buffer(lb, out, n, &rest, 1);
  if (rc < 0) return -1;
  return rc == 1 ? n : rest;
}

/* The next piece of a long value as SQL_C_CHAR (text) or SQL_C_BINARY, read
 * straight from its spill file; getdata_offset counts the bytes returned. */
static SQLRETURN copy_long(qs_stmt *s, Value *v, int binary, SQLPOINTER target,
                           SQLLEN buffer_length, SQLLEN *indicator) {
  long_buffer *lb = v->long_buffer;
  int32_t total = long_buffer_length(lb);
  int32_t offset = s->getdata_offset;
  if (offset == 0)
    rewind_long_buffer(lb);
  else if (offset >= total)
    return SQL_NO_DATA;
  int32_t rest = total - offset;
  if (indicator) *indicator = rest;
  int32_t room = target == NULL ? 0 : binary ? room_of(buffer_length) : room_of(buffer_length) - 1;
  int32_t got = read_long(lb, target, rest < room ? rest : room);
  if (got < 0) return post(s, "HY000", "Read of a long value failed");
  if (!binary && target != NULL && buffer_length > 0) ((char *)target)[got] = '\0';
  s->getdata_offset = offset + got;
  return got < rest ? truncated(s) : SQL_SUCCESS;
}

/* Moves bytes of a long text into the pending area; getdata_offset counts
 * the bytes taken from the spill file. */
static int fill_pending(qs_stmt *s, long_buffer *lb) {
  int32_t free_room = (int32_t)sizeof s->wide_pending - s->wide_pending_length;
  int32_t got = read_long(lb, s->wide_pending + s->wide_pending_length, free_room);
  if (got < 0) return -1;
  s->wide_pending_length += got;
  s->getdata_offset += got;
  return got;
}

static void drop_pending(qs_stmt *s, int32_t n) {
  memmove(s->wide_pending, s->wide_pending + n, (size_t)(s->wide_pending_length - n));
  s->wide_pending_length -= n;
}

/* The next piece of a long text as SQL_C_WCHAR. The first read counts the
 * text's UTF-16 units (one pass over the spill file) so that every piece
 * reports the bytes still to come; bytes read from the file but not yet
 * returned wait in the statement's pending area. */
static SQLRETURN copy_long_wide(qs_stmt *s, Value *v, SQLPOINTER target, SQLLEN buffer_length,
                                SQLLEN *indicator) {
  long_buffer *lb = v->long_buffer;
  int32_t total = long_buffer_length(lb);
  if (s->getdata_offset == 0) {
    rewind_long_buffer(lb);
    s->wide_pending_length = 0;
    int32_t units = 0;
    for (;;) {
      if (fill_pending(s, lb) < 0) return post(s, "HY000", "Read of a long value failed");
      int at_end = s->getdata_offset >= total;
      int32_t used = 0;
      units +=
          qs_utf8_units(s->wide_pending, s->wide_pending_length, at_end, NULL, INT32_MAX, &used);
      drop_pending(s, used);
      if (at_end) break;
    }
    rewind_long_buffer(lb);
    s->getdata_offset = 0;
    s->wide_pending_length = 0;
    s->getdata_units_total = units;
    s->getdata_units_done = 0;
    s->wide_low = 0;
  } else if (s->getdata_units_done >= s->getdata_units_total) {
    return SQL_NO_DATA;
  }
  int32_t rest_units = s->getdata_units_total - s->getdata_units_done;
  if (indicator) *indicator = (SQLLEN)rest_units * (SQLLEN)sizeof(SQLWCHAR);
  int32_t room = target == NULL ? 0 : room_of(buffer_length / (SQLLEN)sizeof(SQLWCHAR)) - 1;
  if (room < 0) return truncated(s);
  SQLWCHAR *w = target;
  int32_t n = 0;
  if (s->wide_low != 0 && room > 0) {
    w[n++] = s->wide_low;
    s->wide_low = 0;
  }
  while (n < room) {
    int at_end = s->getdata_offset >= total;
    int32_t used = 0;
    n += qs_utf8_units(s->wide_pending, s->wide_pending_length, at_end, w + n, room - n, &used);
    drop_pending(s, used);
    if (s->wide_pending_length > 0) {
      uint32_t cp;
      if (at_end || qs_utf8_decode((const unsigned char *)s->wide_pending, s->wide_pending_length,
                                   0, &cp) != 0) {
        /* the next character does not fit: a pair facing one unit of room
         * is split between this piece and the next */
        int32_t k = n == room - 1
                        ? split_pair(s, s->wide_pending, s->wide_pending_length, at_end, w + n)
                        : 0;
        if (k > 0) {
          n++;
          drop_pending(s, k);
        }
        break;
      }
    } else if (at_end) {
      break;
    }
    if (fill_pending(s, lb) <= 0) return post(s, "HY000", "Read of a long value failed");
  }
  w[n] = 0;
  s->getdata_units_done += n;
  if (s->getdata_offset == 0 && n == 0) return truncated(s); /* nothing taken yet */
  return s->getdata_units_done < s->getdata_units_total || s->wide_low != 0 ? truncated(s)
                                                                            : SQL_SUCCESS;
}

/* The next piece of a long binary as hexadecimal text (two characters a
 * byte, whole bytes only); getdata_offset counts the bytes. */
static SQLRETURN copy_long_hex(qs_stmt *s, Value *v, int wide, SQLPOINTER target,
                               SQLLEN buffer_length, SQLLEN *indicator) {
  long_buffer *lb = v->long_buffer;
  int32_t total = long_buffer_length(lb);
  int32_t offset = s->getdata_offset;
  char pending = s->getdata_hex_pending;
  if (offset == 0 && pending == 0)
    rewind_long_buffer(lb);
  else if (offset >= total)
    return SQL_NO_DATA;
  SQLLEN unit = wide ? (SQLLEN)sizeof(SQLWCHAR) : 1;
  /* digits still to come: two for each byte not yet returned, less the high
   * digit already returned of a byte split between two pieces */
  SQLLEN rest_digits = 2 * (SQLLEN)(total - offset) - (pending != 0);
  if (indicator) *indicator = rest_digits * unit;
  if (target == NULL || buffer_length < unit) return truncated(s);
  int32_t room = room_of(buffer_length / unit) - 1; /* digits that fit */
  static const char digits[] = "0123456789ABCDEF";
  size_t at = 0;
#define PUT_DIGIT(d)                                             \
  do {                                                           \
    if (wide)                                                    \
      ((SQLWCHAR *)target)[at++] = (SQLWCHAR)(unsigned char)(d); \
    else                                                         \
      ((char *)target)[at++] = (d);                              \
  } while (0)
  if (pending != 0 && room > 0) {
    PUT_DIGIT(pending);
    pending = 0;
    offset++;
    room--;
  }
  int32_t bytes = room / 2;
  if (bytes > total - offset) bytes = total - offset;
  char chunk[1024];
  int32_t done = 0;
  while (done < bytes) {
    int32_t want = bytes - done < (int32_t)sizeof chunk ? bytes - done : (int32_t)sizeof chunk;
    if (read_long(lb, chunk, want) != want) return post(s, "HY000", "Read of a long value failed");
    for (int32_t i = 0; i < want; i++) {
      PUT_DIGIT(digits[(unsigned char)chunk[i] >> 4]);
      PUT_DIGIT(digits[(unsigned char)chunk[i] & 15]);
    }
    done += want;
  }
  offset += bytes;
  /* One digit of room left: a piece is filled whole, so the next byte's high
   * digit goes out now and its low digit starts the next piece (a buffer
   * with room for one digit would otherwise never advance). */
  if (room - 2 * bytes == 1 && offset < total) {
    unsigned char byte = 0;
    if (read_long(lb, (char *)&byte, 1) != 1)
      return post(s, "HY000", "Read of a long value failed");
    PUT_DIGIT(digits[byte >> 4]);
    pending = digits[byte & 15];
  }
#undef PUT_DIGIT
  if (wide)
    ((SQLWCHAR *)target)[at] = 0;
  else
    ((char *)target)[at] = '\0';
  s->getdata_offset = offset;
  s->getdata_hex_pending = pending;
  return offset < total || pending != 0 ? truncated(s) : SQL_SUCCESS;
}

/* ---- numbers into C types ------------------------------------------------- */

/* An exact whole number read from a value: its sign, its magnitude and
 * whether a fraction was dropped on the way. */
typedef struct exact_whole {
  int negative;
  qs_u128 magnitude;
  int fraction;
} exact_whole;

/* Outcomes of reading a value as a whole number. */
enum { QS_WHOLE_OK = 0, QS_WHOLE_TOO_BIG, QS_WHOLE_RESTRICTED, QS_WHOLE_NOT_NUMBER };

/* The whole part of an exact numeric, computed exactly. */
static int numeric_whole(const SQL_NUMERIC_STRUCT *n, exact_whole *out) {
  qs_u128 m = numeric_magnitude(n);
  int fraction = 0;
  for (int s = n->scale; s > 0 && m != 0; s--) {
    if (m % 10 != 0) fraction = 1;
    m /= 10;
  }
  for (int s = n->scale; s < 0 && m != 0; s++) {
    if (m > ~(qs_u128)0 / 10) return QS_WHOLE_TOO_BIG;
    m *= 10;
  }
  out->negative = n->sign == 0 && !numeric_is_zero(n);
  out->magnitude = m;
  out->fraction = fraction;
  return QS_WHOLE_OK;
}

static int whole_of_value(const Value *v, exact_whole *out) {
  memset(out, 0, sizeof *out);
  switch (v->value_type) {
    case VT_INTEGER:
    case VT_BIT:
      out->negative = v->data.int_value < 0;
      out->magnitude =
          out->negative ? (qs_u128)(-(int64_t)v->data.int_value) : (qs_u128)v->data.int_value;
      return QS_WHOLE_OK;
    case VT_BIGINT: {
      int64_t x = v->data.bigint_value;
      out->negative = x < 0;
      out->magnitude = x < 0 ? (qs_u128)(-(x + 1)) + 1 : (qs_u128)x;
      return QS_WHOLE_OK;
    }
    case VT_DOUBLE: {
      double d = v->data.double_value;
      if (isnan(d)) return QS_WHOLE_NOT_NUMBER;
      double t = trunc(d);
      if (!(fabs(t) < 18446744073709551616.0 * 2.0)) return QS_WHOLE_TOO_BIG;
      out->negative = d < 0;
      out->magnitude = (qs_u128)fabs(t);
      out->fraction = t != d;
      return QS_WHOLE_OK;
    }
    case VT_NUMERIC:
      return numeric_whole(&v->data.numeric_value, out);
    case VT_CHAR: {
      SQL_NUMERIC_STRUCT n;
      int rc = text_to_numeric(get_string_from_value(v), text_bytes(v), &n);
      if (rc == QS_TEXT_NOT_NUMBER) return QS_WHOLE_NOT_NUMBER;
      if (rc == QS_TEXT_TOO_BIG) return QS_WHOLE_TOO_BIG;
      rc = numeric_whole(&n, out);
      return rc;
    }
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS: {
      /* an interval of one field reads as that field */
      const SQL_INTERVAL_STRUCT *iv = &v->data.interval_value;
      uint32_t x;
      switch (iv->interval_type) {
        case SQL_IS_YEAR:
          x = iv->intval.year_month.year;
          break;
        case SQL_IS_MONTH:
          x = iv->intval.year_month.month;
          break;
        case SQL_IS_DAY:
          x = iv->intval.day_second.day;
          break;
        case SQL_IS_HOUR:
          x = iv->intval.day_second.hour;
          break;
        case SQL_IS_MINUTE:
          x = iv->intval.day_second.minute;
          break;
        case SQL_IS_SECOND:
          x = iv->intval.day_second.second;
          out->fraction = iv->intval.day_second.fraction != 0;
          break;
        default:
          return QS_WHOLE_RESTRICTED;
      }
      out->negative = iv->interval_sign == SQL_TRUE && (x != 0 || out->fraction);
      out->magnitude = x;
      return QS_WHOLE_OK;
    }
    default:
      return QS_WHOLE_RESTRICTED;
  }
}

static SQLRETURN store_integer(qs_stmt *s, const Value *v, SQLSMALLINT c_type, SQLPOINTER target,
                               SQLLEN *indicator) {
  exact_whole w;
  switch (whole_of_value(v, &w)) {
    case QS_WHOLE_TOO_BIG:
      return out_of_range(s);
    case QS_WHOLE_RESTRICTED:
      return restricted(s);
    case QS_WHOLE_NOT_NUMBER:
      return not_a_number(s);
    default:
      break;
  }
  int is_signed = 1;
  size_t size;
  switch (c_type) {
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
      size = 1;
      break;
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
      size = 1;
      is_signed = 0;
      break;
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
      size = 2;
      break;
    case SQL_C_USHORT:
      size = 2;
      is_signed = 0;
      break;
    case SQL_C_SLONG:
    case SQL_C_LONG:
      size = 4;
      break;
    case SQL_C_ULONG:
      size = 4;
      is_signed = 0;
      break;
    case SQL_C_UBIGINT:
      size = 8;
      is_signed = 0;
      break;
    default:
      size = 8;
      break;
  }
  int bits = (int)size * 8;
  qs_u128 limit;
  if (c_type == SQL_C_BIT)
    limit = 1;
  else if (is_signed)
    limit = ((qs_u128)1 << (bits - 1)) - (w.negative ? 0 : 1);
  else
    limit = w.negative ? 0 : ((qs_u128)1 << bits) - 1;
  /* A negative fraction above -1 reads as 0 in an unsigned type, except a
   * bit, which takes only 0 and 1 and whatever lies between them. */
  if (w.magnitude > limit || (c_type == SQL_C_BIT && w.negative)) return out_of_range(s);
  uint64_t bits_value = (uint64_t)w.magnitude;
  if (w.negative) bits_value = (uint64_t)0 - bits_value;
  if (target) {
    uint8_t b1 = (uint8_t)bits_value;
    uint16_t b2 = (uint16_t)bits_value;
    uint32_t b4 = (uint32_t)bits_value;
    switch (size) {
      case 1:
        memcpy(target, &b1, 1);
        break;
      case 2:
        memcpy(target, &b2, 2);
        break;
      case 4:
        memcpy(target, &b4, 4);
        break;
      default:
        memcpy(target, &bits_value, 8);
    }
  }
  if (indicator) *indicator = (SQLLEN)size;
  return w.fraction ? info(s, "01S07", "Fractional truncation") : SQL_SUCCESS;
}

/* A value as an exact numeric structure: exact for integers and exact
 * numerics, the shortest decimal text of a double, the text of a character
 * value. Returns as text_to_numeric, or QS_TEXT_NOT_NUMBER - 1 for a type
 * with no numeric form. */
static int numeric_of_value(const Value *v, SQL_NUMERIC_STRUCT *n) {
  char text[QN_TEXT_SIZE_FIXED];
  memset(n, 0, sizeof *n);
  switch (v->value_type) {
    case VT_NUMERIC:
      *n = v->data.numeric_value;
      n->precision = (SQLCHAR)(numeric_precision(v) > 255 ? 255 : numeric_precision(v));
      return QS_TEXT_EXACT;
    case VT_INTEGER:
    case VT_BIT:
      return int_to_numeric(v->data.int_value, n, 10, 0) == 0 ? QS_TEXT_EXACT : QS_TEXT_TOO_BIG;
    case VT_BIGINT:
      return bigint_to_numeric(v->data.bigint_value, n, 19, 0) == 0 ? QS_TEXT_EXACT
                                                                    : QS_TEXT_TOO_BIG;
    case VT_DOUBLE:
      if (!isfinite(v->data.double_value)) return QS_TEXT_TOO_BIG;
      double_text(v->data.double_value, text, sizeof text);
      return text_to_numeric(text, strlen(text), n);
    case VT_CHAR:
      return text_to_numeric(get_string_from_value(v), text_bytes(v), n);
    default:
      return QS_TEXT_NOT_NUMBER - 1;
  }
}

/* SQL_C_NUMERIC: the value at its own precision and scale (this driver has
 * no descriptor calls through which an application could ask for others). */
static SQLRETURN store_numeric(qs_stmt *s, const Value *v, SQLPOINTER target, SQLLEN *indicator) {
  SQL_NUMERIC_STRUCT n;
  int rc = numeric_of_value(v, &n);
  if (rc == QS_TEXT_NOT_NUMBER - 1) return restricted(s);
  if (rc == QS_TEXT_NOT_NUMBER) return not_a_number(s);
  if (rc == QS_TEXT_TOO_BIG) return out_of_range(s);
  if (target) memcpy(target, &n, sizeof n);
  if (indicator) *indicator = sizeof n;
  return rc == QS_TEXT_FRACTION_LOST ? info(s, "01S07", "Fractional truncation") : SQL_SUCCESS;
}

static SQLRETURN store_double(qs_stmt *s, const Value *v, SQLSMALLINT c_type, SQLPOINTER target,
                              SQLLEN *indicator) {
  double d;
  if (v->value_type == VT_NUMERIC) {
    numeric_to_double(&v->data.numeric_value, &d);
  } else if (v->value_type == VT_CHAR) {
    SQL_NUMERIC_STRUCT n;
    if (text_to_numeric(get_string_from_value(v), text_bytes(v), &n) == QS_TEXT_NOT_NUMBER)
      return not_a_number(s);
    d = strtod(get_string_from_value(v), NULL);
  } else if (v->value_type == VT_INTEGER || v->value_type == VT_BIT || v->value_type == VT_BIGINT ||
             v->value_type == VT_DOUBLE) {
    d = get_double_from_value(v);
  } else {
    return restricted(s);
  }
  if (c_type == SQL_C_FLOAT) {
    if (isfinite(d) && fabs(d) > FLT_MAX) return out_of_range(s);
    float f = (float)d;
    if (target) memcpy(target, &f, sizeof f);
    if (indicator) *indicator = sizeof f;
  } else {
    if (!isfinite(d) && v->value_type != VT_DOUBLE) return out_of_range(s);
    if (target) memcpy(target, &d, sizeof d);
    if (indicator) *indicator = sizeof d;
  }
  return SQL_SUCCESS;
}

static SQLRETURN store_datetime(qs_stmt *s, const Value *v, SQLSMALLINT c_type, SQLPOINTER target,
                                SQLLEN *indicator) {
  SQL_TIMESTAMP_STRUCT ts;
  memset(&ts, 0, sizeof ts);
  switch (v->value_type) {
    case VT_DATE:
      ts.year = v->data.date_value.year;
      ts.month = v->data.date_value.month;
      ts.day = v->data.date_value.day;
      break;
    case VT_TIME:
      ts.hour = v->data.time_value.hour;
      ts.minute = v->data.time_value.minute;
      ts.second = v->data.time_value.second;
      break;
    case VT_TIMESTAMP:
      ts = v->data.timestamp_value;
      break;
    default:
      return restricted(s);
  }
  if (c_type == SQL_C_TYPE_DATE || c_type == SQL_C_DATE) {
    SQL_DATE_STRUCT d = {ts.year, ts.month, ts.day};
    if (target) memcpy(target, &d, sizeof d);
    if (indicator) *indicator = sizeof d;
    if (v->value_type == VT_TIMESTAMP && (ts.hour || ts.minute || ts.second || ts.fraction))
      return info(s, "01S07", "Fractional truncation");
  } else if (c_type == SQL_C_TYPE_TIME || c_type == SQL_C_TIME) {
    SQL_TIME_STRUCT t = {ts.hour, ts.minute, ts.second};
    if (target) memcpy(target, &t, sizeof t);
    if (indicator) *indicator = sizeof t;
  } else {
    if (target) memcpy(target, &ts, sizeof ts);
    if (indicator) *indicator = sizeof ts;
  }
  return SQL_SUCCESS;
}

static SQLRETURN store_interval(qs_stmt *s, const Value *v, SQLSMALLINT c_type, SQLPOINTER target,
                                SQLLEN *indicator) {
  if (v->value_type != VT_INTERVAL_YM && v->value_type != VT_INTERVAL_DS) return restricted(s);
  SQL_INTERVAL_STRUCT iv = v->data.interval_value;
  int wanted = c_type - 100;
  int ym = wanted == SQL_IS_YEAR || wanted == SQL_IS_MONTH || wanted == SQL_IS_YEAR_TO_MONTH;
  if (ym != (v->value_type == VT_INTERVAL_YM)) return restricted(s);
  int lost = 0;
  if ((int)iv.interval_type != wanted) {
    /* Re-express the amount in the wanted fields through the base value,
     * which already carries the sign (get_base_value negates it). */
    Value res = *v;
    int32_t fraction = 0;
    int32_t base = get_base_value(&iv, &fraction);
    memset(&res.data.interval_value, 0, sizeof res.data.interval_value);
    res.data.interval_value.interval_type = (SQLINTERVAL)wanted;
    normalise_interval(base, fraction, &res);
    iv = res.data.interval_value;
    /* fields the wanted type has no room for are dropped: 01S07 */
    int32_t kept_fraction = 0;
    lost = get_base_value(&iv, &kept_fraction) != base || kept_fraction != fraction;
  }
  if (target) memcpy(target, &iv, sizeof iv);
  if (indicator) *indicator = sizeof iv;
  return lost ? info(s, "01S07", "Fractional truncation") : SQL_SUCCESS;
}

/* SQL_C_BINARY of a value of fixed size: the bytes of its C form (4 for an
 * integer, 8 for a double or a 64-bit integer, the structure of the other
 * types); a buffer too small for them is 22003. */
static SQLRETURN store_fixed_binary(qs_stmt *s, const Value *v, SQLPOINTER target,
                                    SQLLEN buffer_length, SQLLEN *indicator) {
  const void *from;
  SQLLEN size;
  switch (v->value_type) {
    case VT_INTEGER:
    case VT_BIT:
      from = &v->data.int_value;
      size = sizeof v->data.int_value;
      break;
    case VT_BIGINT:
      from = &v->data.bigint_value;
      size = sizeof v->data.bigint_value;
      break;
    case VT_DOUBLE:
      from = &v->data.double_value;
      size = sizeof v->data.double_value;
      break;
    case VT_NUMERIC:
      from = &v->data.numeric_value;
      size = sizeof v->data.numeric_value;
      break;
    case VT_DATE:
      from = &v->data.date_value;
      size = sizeof v->data.date_value;
      break;
    case VT_TIME:
      from = &v->data.time_value;
      size = sizeof v->data.time_value;
      break;
    case VT_TIMESTAMP:
      from = &v->data.timestamp_value;
      size = sizeof v->data.timestamp_value;
      break;
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
      from = &v->data.interval_value;
      size = sizeof v->data.interval_value;
      break;
    default:
      return restricted(s);
  }
  if (target != NULL && buffer_length < size) return out_of_range(s);
  if (target) memcpy(target, from, (size_t)size);
  if (indicator) *indicator = size;
  return SQL_SUCCESS;
}

static SQLSMALLINT default_c_type(const Value *v) {
  switch (v->value_type) {
    case VT_INTEGER:
      return SQL_C_SLONG;
    case VT_BIT:
      return SQL_C_BIT;
    case VT_BIGINT:
      return SQL_C_SBIGINT;
    case VT_DOUBLE:
      return SQL_C_DOUBLE;
    case VT_DATE:
      return SQL_C_TYPE_DATE;
    case VT_TIME:
      return SQL_C_TYPE_TIME;
    case VT_TIMESTAMP:
      return SQL_C_TYPE_TIMESTAMP;
    case VT_BINARY:
    case VT_LONG_BINARY:
      return SQL_C_BINARY;
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
      return (SQLSMALLINT)(100 + v->data.interval_value.interval_type);
    default:
      return SQL_C_CHAR;
  }
}

/* Moves a long text or binary of a fetched row into a long buffer, so that
 * it is read from the spill file in pieces. */
static Value *spill_if_long(qs_stmt *s, Value *v) {
  if ((v->value_type != VT_CHAR && v->value_type != VT_BINARY) || v->length <= QS_LONG_THRESHOLD ||
      v->null_indicator)
    return v;
  int binary = v->value_type == VT_BINARY;
  long_buffer *lb = allocate_long_buffer(s->exec_memory, 0, 0, s->dbc->profile,
                                         binary ? SQL_LONGVARBINARY : SQL_LONGVARCHAR);
  if (lb == NULL) return v;
  if (append_to_long_buffer(lb, v->data.string_value, v->length) != 0) return v;
  Value *l = qn_new_value(s->exec_memory, binary ? VT_LONG_BINARY : VT_LONG_CHAR, 0);
  if (l == NULL) return v;
  l->long_buffer = lb;
  return l;
}

/* A value read whole: once it succeeded, the next SQLGetData of the same
 * column finds nothing more; after an error it may be read again. */
static SQLRETURN whole(qs_stmt *s, SQLRETURN rc) {
  if (SQL_SUCCEEDED(rc)) s->getdata_offset = 1;
  return rc;
}

static int is_number_type(int32_t t) {
  return t == VT_INTEGER || t == VT_BIT || t == VT_BIGINT || t == VT_DOUBLE || t == VT_NUMERIC;
}

SQLRETURN qs_get_data(qs_stmt *s, int32_t column, SQLSMALLINT c_type, SQLPOINTER target,
                      SQLLEN buffer_length, SQLLEN *indicator, int piecewise) {
  Value **row = qs_current_row(s);
  Value *v = row[column] = spill_if_long(s, row[column]);
  if (!piecewise || s->getdata_column != column) {
    s->getdata_column = column;
    s->getdata_offset = 0;
    s->getdata_hex_pending = 0;
    s->getdata_units_total = 0;
    s->getdata_units_done = 0;
    s->wide_low = 0;
    s->wide_pending_length = 0;
  }
  if (v->null_indicator != 0 || v->value_type == VT_NULL) {
    if (piecewise && s->getdata_offset > 0) return SQL_NO_DATA;
    if (indicator == NULL) return post(s, "22002", "Indicator variable required but not supplied");
    *indicator = SQL_NULL_DATA;
    s->getdata_offset = 1;
    return SQL_SUCCESS;
  }
  if (c_type == SQL_C_DEFAULT) c_type = default_c_type(v);
  int pieces = c_type == SQL_C_CHAR || c_type == SQL_C_WCHAR || c_type == SQL_C_BINARY;
  if (piecewise && s->getdata_offset > 0 && !pieces) return SQL_NO_DATA;
  switch (c_type) {
    case SQL_C_CHAR:
    case SQL_C_WCHAR: {
      int wide = c_type == SQL_C_WCHAR;
      if (v->value_type == VT_LONG_CHAR)
        return wide ? copy_long_wide(s, v, target, buffer_length, indicator)
                    : copy_long(s, v, 0, target, buffer_length, indicator);
      if (v->value_type == VT_LONG_BINARY)
        return copy_long_hex(s, v, wide, target, buffer_length, indicator);
      if (v->value_type == VT_CHAR)
        return copy_text(s, get_string_from_value(v), (int32_t)text_bytes(v), wide, target,
                         buffer_length, indicator);
      size_t room = v->value_type == VT_BINARY ? 2 * (size_t)v->length + 3
                                               : QN_TEXT_SIZE_FIXED + QN_TEXT_SIZE_NUMERIC;
      char *text = qn_mem_alloc(s->exec_memory, room);
      if (text == NULL) return post(s, "HY001", "Memory allocation error");
      qs_value_text(v, text, room);
      SQLRETURN rc =
          is_number_type(v->value_type)
              ? copy_number_text(s, text, wide, target, buffer_length, indicator)
              : copy_text(s, text, (int32_t)strlen(text), wide, target, buffer_length, indicator);
      qn_mem_free(s->exec_memory, text);
      return rc;
    }
    case SQL_C_BINARY:
      if (v->value_type == VT_LONG_BINARY || v->value_type == VT_LONG_CHAR)
        return copy_long(s, v, 1, target, buffer_length, indicator);
      if (v->value_type == VT_BINARY || v->value_type == VT_CHAR) {
        int32_t total = v->length, offset = s->getdata_offset;
        if (offset > 0 && offset >= total) return SQL_NO_DATA;
        int32_t rest = total - offset;
        int32_t room = target == NULL ? 0 : room_of(buffer_length);
        int32_t n = room < rest ? room : rest;
        if (n > 0) memcpy(target, v->data.string_value + offset, (size_t)n);
        if (indicator) *indicator = rest;
        s->getdata_offset = offset + (n > 0 ? n : (total == 0 ? 1 : 0));
        return n < rest ? truncated(s) : SQL_SUCCESS;
      }
      return whole(s, store_fixed_binary(s, v, target, buffer_length, indicator));
    case SQL_C_DOUBLE:
    case SQL_C_FLOAT:
      return whole(s, store_double(s, v, c_type, target, indicator));
    case SQL_C_NUMERIC:
      return whole(s, store_numeric(s, v, target, indicator));
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_DATE:
    case SQL_C_TIME:
    case SQL_C_TIMESTAMP:
      return whole(s, store_datetime(s, v, c_type, target, indicator));
    case SQL_C_INTERVAL_YEAR:
    case SQL_C_INTERVAL_MONTH:
    case SQL_C_INTERVAL_DAY:
    case SQL_C_INTERVAL_HOUR:
    case SQL_C_INTERVAL_MINUTE:
    case SQL_C_INTERVAL_SECOND:
    case SQL_C_INTERVAL_YEAR_TO_MONTH:
    case SQL_C_INTERVAL_DAY_TO_HOUR:
    case SQL_C_INTERVAL_DAY_TO_MINUTE:
    case SQL_C_INTERVAL_DAY_TO_SECOND:
    case SQL_C_INTERVAL_HOUR_TO_MINUTE:
    case SQL_C_INTERVAL_HOUR_TO_SECOND:
    case SQL_C_INTERVAL_MINUTE_TO_SECOND:
      return whole(s, store_interval(s, v, c_type, target, indicator));
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
    case SQL_C_USHORT:
    case SQL_C_SLONG:
    case SQL_C_LONG:
    case SQL_C_ULONG:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
      return whole(s, store_integer(s, v, c_type, target, indicator));
    default:
      return post(s, "HY003", "Program type out of range");
  }
}

/* ---- parameters -------------------------------------------------------- */

static Value *param_text(qs_stmt *s, mem_handle *memory, const char *text, SQLLEN length,
                         int binary) {
  if (length == SQL_NTS) length = (SQLLEN)strlen(text);
  if (length < 0 || length > INT32_MAX - 2) {
    post(s, "HY090", "Invalid string or buffer length");
    return NULL;
  }
  Value *v = qn_new_value(memory, binary ? VT_BINARY : VT_CHAR, (int32_t)length + 1);
  if (v == NULL) {
    post(s, "HY001", "Memory allocation error");
    return NULL;
  }
  char *area = v->data.string_value;
  memcpy(area, text, (size_t)length);
  area[length] = '\0';
  v->length = (int32_t)length;
  if (binary) v->data_size = (int32_t)length;
  return v;
}

/* An exact numeric parameter sent as text (as many applications send
 * decimals): the value arrives exactly, at the declared scale when it has no
 * more fraction digits than that. */
static Value *param_numeric_text(qs_stmt *s, mem_handle *memory, const qs_binding *b,
                                 const char *text, size_t length) {
  Value *n = qn_new_value(memory, VT_NUMERIC, 0);
  if (n == NULL) {
    post(s, "HY001", "Memory allocation error");
    return NULL;
  }
  int rc = text_to_numeric(text, length, &n->data.numeric_value);
  if (rc == QS_TEXT_NOT_NUMBER) {
    not_a_number(s);
    return NULL;
  }
  if (rc != QS_TEXT_EXACT) { /* the value cannot be held exactly */
    out_of_range(s);
    return NULL;
  }
  SQL_NUMERIC_STRUCT *num = &n->data.numeric_value;
  if (b->decimal_digits > num->scale && b->decimal_digits <= QS_NUMERIC_MAX_SCALE)
    widen_scale(num, b->decimal_digits);
  n->scale = num->scale;
  n->precision = num->precision;
  if (b->column_size > (SQLULEN)n->precision && b->column_size <= 255)
    n->precision = (int32_t)b->column_size;
  num->precision = (SQLCHAR)n->precision;
  return n;
}

/* The C type SQL_C_DEFAULT stands for with a parameter of this SQL type. */
static SQLSMALLINT default_c_type_of_sql(SQLSMALLINT sql_type) {
  switch (sql_type) {
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return SQL_C_WCHAR;
    case SQL_BIT:
      return SQL_C_BIT;
    case SQL_TINYINT:
      return SQL_C_STINYINT;
    case SQL_SMALLINT:
      return SQL_C_SSHORT;
    case SQL_INTEGER:
      return SQL_C_SLONG;
    case SQL_BIGINT:
      return SQL_C_SBIGINT;
    case SQL_REAL:
      return SQL_C_FLOAT;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return SQL_C_DOUBLE;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return SQL_C_BINARY;
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return SQL_C_TYPE_DATE;
    case SQL_TYPE_TIME:
    case SQL_TIME:
      return SQL_C_TYPE_TIME;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return SQL_C_TYPE_TIMESTAMP;
    default:
      return SQL_C_CHAR; /* the character types, NUMERIC and DECIMAL */
  }
}

/* A SQL_C_WCHAR parameter as UTF-8 in memory; null (posted) when it is not
 * valid UTF-16. */
static char *param_wide_text(qs_stmt *s, mem_handle *memory, const qs_binding *b, SQLLEN ind,
                             int32_t *length) {
  const unsigned char *bytes = b->data;
  SQLLEN n = 0;
  if (ind == SQL_NTS) {
    for (SQLWCHAR unit = 1;; n++) {
      memcpy(&unit, bytes + (size_t)n * sizeof unit, sizeof unit);
      if (unit == 0) break;
    }
  } else if (ind < 0 || ind / (SQLLEN)sizeof(SQLWCHAR) > INT32_MAX / 3 - 1) {
    post(s, "HY090", "Invalid string or buffer length");
    return NULL;
  } else {
    n = ind / (SQLLEN)sizeof(SQLWCHAR);
  }
  /* Rows of parameters may place a text at an odd address: it is converted
   * from an aligned copy then. */
  SQLWCHAR *aligned = NULL;
  if ((uintptr_t)b->data % _Alignof(SQLWCHAR) != 0) {
    aligned = qn_mem_alloc(memory, (size_t)n * sizeof(SQLWCHAR) + sizeof(SQLWCHAR));
    if (aligned == NULL) {
      post(s, "HY001", "Memory allocation error");
      return NULL;
    }
    memcpy(aligned, bytes, (size_t)n * sizeof(SQLWCHAR));
  }
  const SQLWCHAR *w = aligned != NULL ? aligned : (const SQLWCHAR *)b->data;
  char *narrow = qn_mem_alloc(memory, (size_t)n * 3 + 1);
  if (narrow == NULL) {
    if (aligned) qn_mem_free(memory, aligned);
    post(s, "HY001", "Memory allocation error");
    return NULL;
  }
  size_t k = 0;
  int converted = qs_utf16_to_utf8(w, (size_t)n, narrow, (size_t)n * 3 + 1, &k);
  if (aligned) qn_mem_free(memory, aligned);
  if (converted == QS_UTF_UNPAIRED) {
    qn_mem_free(memory, narrow);
    qs_post(s->error, "22018",
            "Invalid character value: the text of parameter %d is not valid UTF-16 (a lone "
            "surrogate at unit %d)",
            (int)(b - s->params) + 1, (int)k);
    return NULL;
  }
  *length = k;
  return narrow;
}

/* A parameter's value and length words are read by copying: an application
 * binding rows of parameters (SQL_ATTR_PARAM_BIND_TYPE) may pack them at any
 * address. */
#define READER(type)                       \
  static type read_##type(const void *p) { \
    type x;                                \
    memcpy(&x, p, sizeof x);               \
    return x;                              \
  }
READER(SQLLEN)
READER(SQLSMALLINT)
READER(SQLUSMALLINT)
READER(SQLINTEGER)
READER(SQLUINTEGER)
READER(SQLBIGINT)
READER(SQLUBIGINT)
READER(SQLDOUBLE)
READER(SQLREAL)

Value *qs_param_value(qs_stmt *s, int32_t number, mem_handle *memory) {
  if (number < 1 || number > s->param_capacity || !s->params[number - 1].bound) {
    post(s, "07002", "COUNT field incorrect: parameter not bound");
    return NULL;
  }
  qs_binding *b = &s->params[number - 1];
  SQLLEN ind = b->indicator ? read_SQLLEN(b->indicator) : SQL_NTS;
  if (ind == SQL_NULL_DATA) {
    Value *n = qn_new_value(memory, VT_NULL, 0);
    if (n == NULL) {
      post(s, "HY001", "Memory allocation error");
      return NULL;
    }
    n->null_indicator = SQL_NULL_DATA;
    return n;
  }
  SQLSMALLINT c_type = b->c_type;
  if (c_type == SQL_C_DEFAULT) c_type = default_c_type_of_sql(b->sql_type);
  int exact = b->sql_type == SQL_NUMERIC || b->sql_type == SQL_DECIMAL;
  switch (c_type) {
    case SQL_C_CHAR:
      if (exact) {
        if (ind != SQL_NTS && ind < 0) {
          post(s, "HY090", "Invalid string or buffer length");
          return NULL;
        }
        const char *text = b->data;
        return param_numeric_text(s, memory, b, text, ind == SQL_NTS ? strlen(text) : (size_t)ind);
      }
      return param_text(s, memory, b->data, ind, 0);
    case SQL_C_BINARY:
      return param_text(s, memory, b->data, ind, 1);
    case SQL_C_WCHAR: {
      int32_t length = 0;
      char *narrow = param_wide_text(s, memory, b, ind, &length);
      if (narrow == NULL) return NULL;
      Value *v = exact ? param_numeric_text(s, memory, b, narrow, (size_t)length)
                       : param_text(s, memory, narrow, length, 0);
      qn_mem_free(memory, narrow);
      return v;
    }
    default:
      break;
  }
  Value *v = qn_new_value(memory, 0, 0);
  if (v == NULL) {
    post(s, "HY001", "Memory allocation error");
    return NULL;
  }
  const void *d = b->data;
  switch (c_type) {
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
      v->value_type = VT_INTEGER;
      v->data.int_value = *(const signed char *)d;
      break;
    case SQL_C_UTINYINT:
      v->value_type = VT_INTEGER;
      v->data.int_value = *(const unsigned char *)d;
      break;
    case SQL_C_BIT:
      v->value_type = VT_BIT;
      v->data.int_value = *(const unsigned char *)d != 0;
      break;
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
      v->value_type = VT_INTEGER;
      v->data.int_value = read_SQLSMALLINT(d);
      break;
    case SQL_C_USHORT:
      v->value_type = VT_INTEGER;
      v->data.int_value = read_SQLUSMALLINT(d);
      break;
    case SQL_C_SLONG:
    case SQL_C_LONG:
      v->value_type = VT_INTEGER;
      v->data.int_value = read_SQLINTEGER(d);
      break;
    case SQL_C_ULONG:
      v->value_type = VT_BIGINT;
      v->data.bigint_value = read_SQLUINTEGER(d);
      break;
    case SQL_C_SBIGINT:
      v->value_type = VT_BIGINT;
      v->data.bigint_value = read_SQLBIGINT(d);
      break;
    case SQL_C_UBIGINT: {
      SQLUBIGINT u = read_SQLUBIGINT(d);
      if (u <= (SQLUBIGINT)INT64_MAX) {
        v->value_type = VT_BIGINT;
        v->data.bigint_value = (int64_t)u;
      } else { /* above the signed range: an exact numeric */
        char text[24];
        snprintf(text, sizeof text, "%llu", (unsigned long long)u);
        v->value_type = VT_NUMERIC;
        text_to_numeric(text, strlen(text), &v->data.numeric_value);
        v->precision = v->data.numeric_value.precision;
      }
      break;
    }
    case SQL_C_DOUBLE:
      v->value_type = VT_DOUBLE;
      v->data.double_value = read_SQLDOUBLE(d);
      break;
    case SQL_C_FLOAT:
      v->value_type = VT_DOUBLE;
      v->data.double_value = read_SQLREAL(d);
      break;
    case SQL_C_NUMERIC:
      v->value_type = VT_NUMERIC;
      memcpy(&v->data.numeric_value, d, sizeof v->data.numeric_value);
      v->precision = numeric_precision(v);
      v->scale = v->data.numeric_value.scale;
      break;
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE:
      v->value_type = VT_DATE;
      memcpy(&v->data.date_value, d, sizeof v->data.date_value);
      break;
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME:
      v->value_type = VT_TIME;
      memcpy(&v->data.time_value, d, sizeof v->data.time_value);
      break;
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP:
      v->value_type = VT_TIMESTAMP;
      memcpy(&v->data.timestamp_value, d, sizeof v->data.timestamp_value);
      break;
    default:
      post(s, "HY003", "Program type out of range");
      return NULL;
  }
  return v;
}
