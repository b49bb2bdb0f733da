/*
 * Values to application buffers and bound parameters to values.
 *
 * Results: each column of the current row is a value node. SQLGetData and
 * bound columns copy it into the application's C type with ODBC's rules:
 * texts are cut to the buffer with SQL_SUCCESS_WITH_INFO and 01004 and the
 * full length reported, read on in pieces by later SQLGetData calls; numbers
 * that do not fit give 22003; a fraction lost in an integer gives 01S07; a
 * NULL needs an indicator (22002). Long texts and binaries live in long
 * buffers and are read from their spill files.
 */
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "driver.h"

/* Texts longer than this become long buffers when a row is fetched. */
#define QS_LONG_THRESHOLD 65536

Value *qs_new_value(mem_handle *memory, int32_t type, int32_t text_room) {
  Value *v = NewValue(memory, text_room);
  if (v == NULL) return NULL;
  mem_handle *owner = v->memory;
  char *area = v->data.string_value;
  int32_t inline_data = v->inline_data;
  memset(v, 0, sizeof *v); /* a node from the free cache keeps its old contents */
  v->kind = NODE_VALUE;
  v->memory = owner;
  v->value_type = type;
  if (text_room > 0) {
    v->inline_data = inline_data;
    v->data.string_value = area;
  }
  return v;
}

void qs_value_text(const Value *v, char *buffer, size_t size) {
  char fixed[1200];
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
    case VT_NUMERIC:
      numeric_to_string(&v->data.numeric_value, fixed, 1024, NULL);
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

static SQLSMALLINT interval_sql_type(const Value *v) {
  return (SQLSMALLINT)(100 + v->data.interval_value.interval_type);
}

void qs_describe_value(const Value *v, qs_column *col) {
  col->nullable = SQL_NULLABLE_UNKNOWN;
  col->decimal_digits = 0;
  switch (v->value_type) {
    case VT_INTEGER:
      col->sql_type = SQL_INTEGER;
      col->column_size = 10;
      break;
    case VT_BIT:
      col->sql_type = SQL_BIT;
      col->column_size = 1;
      break;
    case VT_BIGINT:
      col->sql_type = SQL_BIGINT;
      col->column_size = 19;
      break;
    case VT_DOUBLE:
      col->sql_type = SQL_DOUBLE;
      col->column_size = 15;
      break;
    case VT_NUMERIC:
      col->sql_type = SQL_NUMERIC;
      col->column_size = v->precision > 0 ? (SQLULEN)v->precision : 38;
      col->decimal_digits = (SQLSMALLINT)v->scale;
      if (col->column_size < (SQLULEN)col->decimal_digits) col->column_size = 38;
      break;
    case VT_DATE:
      col->sql_type = SQL_TYPE_DATE;
      col->column_size = 10;
      break;
    case VT_TIME:
      col->sql_type = SQL_TYPE_TIME;
      col->column_size = 8;
      break;
    case VT_TIMESTAMP:
      col->sql_type = SQL_TYPE_TIMESTAMP;
      col->column_size = 29;
      col->decimal_digits = 9;
      break;
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
      col->sql_type = interval_sql_type(v);
      col->column_size = 32;
      col->decimal_digits = (SQLSMALLINT)v->seconds_precision;
      break;
    case VT_BINARY:
      col->sql_type = SQL_VARBINARY;
      col->column_size = v->length > 0 ? (SQLULEN)v->length : 1;
      break;
    case VT_LONG_BINARY:
      col->sql_type = SQL_LONGVARBINARY;
      col->column_size = (SQLULEN)long_buffer_length(v->long_buffer);
      break;
    case VT_LONG_CHAR:
      col->sql_type = SQL_LONGVARCHAR;
      col->column_size = (SQLULEN)long_buffer_length(v->long_buffer);
      break;
    case VT_CHAR:
      col->sql_type = SQL_VARCHAR;
      col->column_size = v->length > 0 ? (SQLULEN)v->length : 1;
      break;
    default:
      col->sql_type = SQL_VARCHAR;
      col->column_size = 1;
  }
  if (v->null_indicator != 0 || v->value_type == VT_NULL) col->nullable = SQL_NULLABLE;
}

static int is_convertible_int(const Value *v);

static SQLRETURN post(qs_stmt *s, const char *state, const char *text) {
  return qs_post(s->error, state, "%s", text);
}

static SQLRETURN info(qs_stmt *s, const char *state, const char *text) {
  PostError(s->error, QN_CLASS_ODBC3, 0, NULL, 0, 0, "ODBC 3.0", state, "%s", text);
  return SQL_SUCCESS_WITH_INFO;
}

/* Copies a text from offset on into a character buffer, piece by piece. */
static SQLRETURN copy_text(qs_stmt *s, const char *text, int32_t total, int wide, SQLPOINTER target,
                           SQLLEN buffer_length, SQLLEN *indicator) {
  int32_t offset = s->getdata_offset;
  if (offset > 0 && offset >= total) return SQL_NO_DATA;
  int32_t rest = total - offset;
  size_t unit = wide ? sizeof(SQLWCHAR) : 1;
  if (indicator) *indicator = (SQLLEN)rest * (SQLLEN)unit;
  if (target == NULL || buffer_length < (SQLLEN)unit) {
    s->getdata_offset = offset;
    return rest > 0 ? info(s, "01004", "String data, right truncated") : SQL_SUCCESS;
  }
  int32_t room = (int32_t)(buffer_length / (SQLLEN)unit) - 1;
  int32_t n = rest < room ? rest : room;
  if (wide) {
    SQLWCHAR *w = target;
    for (int32_t i = 0; i < n; i++) w[i] = (unsigned char)text[offset + i];
    w[n] = 0;
  } else {
    memcpy(target, text + offset, (size_t)n);
    ((char *)target)[n] = '\0';
  }
  s->getdata_offset = offset + n;
  if (n < rest) return info(s, "01004", "String data, right truncated");
  if (total == 0) s->getdata_offset = 1; /* an empty text is read once */
  return SQL_SUCCESS;
}

/* Reads the next piece of a long value straight from its spill file. */
static SQLRETURN copy_long(qs_stmt *s, Value *v, int binary, SQLPOINTER target,
                           SQLLEN buffer_length, SQLLEN *indicator) {
  int32_t total = long_buffer_length(v->long_buffer);
  if (s->getdata_offset == 0)
    rewind_long_buffer(v->long_buffer);
  else if (s->getdata_offset >= total)
    return SQL_NO_DATA;
  char scratch[2];
  char *out = target ? target : scratch;
  int32_t size = target ? (int32_t)(buffer_length > INT32_MAX ? INT32_MAX : buffer_length) : 0;
  int32_t rest = 0;
  int rc = extract_from_long_buffer(v->long_buffer, out, size, &rest, binary);
  if (rc < 0) return post(s, "HY000", "Read of a long value failed");
  if (indicator) *indicator = rest;
  int32_t got = rest;
  if (rc == 1) got = binary ? size : size - 1;
  s->getdata_offset += got > 0 ? got : 1;
  return rc == 1 ? info(s, "01004", "String data, right truncated") : SQL_SUCCESS;
}

/* The wide form: each byte of the long text becomes one 16-bit unit. */
static SQLRETURN copy_long_wide(qs_stmt *s, Value *v, SQLPOINTER target, SQLLEN buffer_length,
                                SQLLEN *indicator) {
  int32_t total = long_buffer_length(v->long_buffer);
  if (s->getdata_offset == 0)
    rewind_long_buffer(v->long_buffer);
  else if (s->getdata_offset >= total)
    return SQL_NO_DATA;
  SQLWCHAR scratch[1];
  int32_t units = (int32_t)(buffer_length / (SQLLEN)sizeof(SQLWCHAR));
  if (target == NULL) units = 0;
  int32_t rest = 0;
  int rc = extract_from_long_nbuffer(v->long_buffer, target ? target : scratch, units, &rest, 0);
  if (rc < 0) return post(s, "HY000", "Read of a long value failed");
  if (indicator) *indicator = (SQLLEN)rest * (SQLLEN)sizeof(SQLWCHAR);
  int32_t got = rc == 1 ? units - 1 : rest;
  s->getdata_offset += got > 0 ? got : 1;
  return rc == 1 ? info(s, "01004", "String data, right truncated") : SQL_SUCCESS;
}

static SQLRETURN out_of_range(qs_stmt *s) { return post(s, "22003", "Numeric value out of range"); }

static SQLRETURN store_integer(qs_stmt *s, const Value *v, SQLSMALLINT c_type, SQLPOINTER target,
                               SQLLEN *indicator) {
  int64_t x;
  int fraction = 0;
  if (v->value_type == VT_DOUBLE || v->value_type == VT_NUMERIC || v->value_type == VT_CHAR) {
    double d = get_double_from_value(v);
    if (v->value_type == VT_NUMERIC) numeric_to_double(&v->data.numeric_value, &d);
    if (!(d > -9.3e18 && d < 9.3e18)) return out_of_range(s);
    x = (int64_t)d;
    fraction = (double)x != d;
  } else if (is_convertible_int(v)) {
    x = get_bigint_from_value(v);
  } else {
    return post(s, "07006", "Restricted data type attribute violation");
  }
  int64_t lo, hi;
  size_t size;
  switch (c_type) {
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
      lo = INT8_MIN;
      hi = INT8_MAX;
      size = 1;
      break;
    case SQL_C_UTINYINT:
      lo = 0;
      hi = UINT8_MAX;
      size = 1;
      break;
    case SQL_C_BIT:
      lo = 0;
      hi = 1;
      size = 1;
      break;
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
      lo = INT16_MIN;
      hi = INT16_MAX;
      size = 2;
      break;
    case SQL_C_USHORT:
      lo = 0;
      hi = UINT16_MAX;
      size = 2;
      break;
    case SQL_C_SLONG:
    case SQL_C_LONG:
      lo = INT32_MIN;
      hi = INT32_MAX;
      size = 4;
      break;
    case SQL_C_ULONG:
      lo = 0;
      hi = UINT32_MAX;
      size = 4;
      break;
    case SQL_C_UBIGINT:
      lo = 0;
      hi = INT64_MAX;
      size = 8;
      break;
    default:
      lo = INT64_MIN;
      hi = INT64_MAX;
      size = 8;
      break;
  }
  if (x < lo || x > hi) return out_of_range(s);
  if (target) {
    int8_t b1 = (int8_t)x;
    int16_t b2 = (int16_t)x;
    int32_t b4 = (int32_t)x;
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
        memcpy(target, &x, 8);
    }
  }
  if (indicator) *indicator = (SQLLEN)size;
  return fraction ? info(s, "01S07", "Fractional truncation") : SQL_SUCCESS;
}

static int is_convertible_int(const Value *v) {
  return v->value_type == VT_INTEGER || v->value_type == VT_BIT || v->value_type == VT_BIGINT;
}

static SQLRETURN store_numeric(qs_stmt *s, const Value *v, SQLPOINTER target, SQLLEN *indicator) {
  SQL_NUMERIC_STRUCT n;
  memset(&n, 0, sizeof n);
  int rc = 0;
  switch (v->value_type) {
    case VT_NUMERIC:
      n = v->data.numeric_value;
      break;
    case VT_INTEGER:
    case VT_BIT:
      rc = int_to_numeric(v->data.int_value, &n, 10, 0);
      break;
    case VT_BIGINT:
      rc = bigint_to_numeric(v->data.bigint_value, &n, 19, 0);
      break;
    case VT_DOUBLE:
      rc = double_to_numeric(v->data.double_value, &n, 38, 10);
      break;
    case VT_CHAR:
      rc = string_to_numeric(get_string_from_value(v), &n, 38, 10);
      break;
    default:
      return post(s, "07006", "Restricted data type attribute violation");
  }
  if (rc < 0) return out_of_range(s);
  if (target) memcpy(target, &n, sizeof n);
  if (indicator) *indicator = sizeof n;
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
      return post(s, "07006", "Restricted data type attribute violation");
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
  if (v->value_type != VT_INTERVAL_YM && v->value_type != VT_INTERVAL_DS)
    return post(s, "07006", "Restricted data type attribute violation");
  SQL_INTERVAL_STRUCT iv = v->data.interval_value;
  int wanted = c_type - 100;
  int ym = wanted == SQL_IS_YEAR || wanted == SQL_IS_MONTH || wanted == SQL_IS_YEAR_TO_MONTH;
  if (ym != (v->value_type == VT_INTERVAL_YM))
    return post(s, "07006", "Restricted data type attribute violation");
  if ((int)iv.interval_type != wanted) {
    /* Re-express the amount in the wanted fields through the base value. */
    Value res = *v;
    int32_t fraction = 0;
    int32_t base = get_base_value(&iv, &fraction);
    res.data.interval_value.interval_type = (SQLINTERVAL)wanted;
    normalise_interval(iv.interval_sign ? -base : base, fraction, &res);
    iv = res.data.interval_value;
  }
  if (target) memcpy(target, &iv, sizeof iv);
  if (indicator) *indicator = sizeof iv;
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

/* Moves a long text of a fetched row into a long buffer, so that it is read
 * from the spill file in pieces. */
static Value *spill_if_long(qs_stmt *s, Value *v) {
  if (v->value_type != VT_CHAR || v->length <= QS_LONG_THRESHOLD || v->null_indicator) return v;
  long_buffer *lb = allocate_long_buffer(s->exec_memory, 0, 0, s->dbc->profile, SQL_LONGVARCHAR);
  if (lb == NULL) return v;
  if (append_to_long_buffer(lb, v->data.string_value, v->length) != 0) return v;
  Value *l = qs_new_value(s->exec_memory, VT_LONG_CHAR, 0);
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

SQLRETURN qs_get_data(qs_stmt *s, int32_t column, SQLSMALLINT c_type, SQLPOINTER target,
                      SQLLEN buffer_length, SQLLEN *indicator, int piecewise) {
  Value **row = qs_current_row(s);
  Value *v = row[column] = spill_if_long(s, row[column]);
  if (!piecewise || s->getdata_column != column) {
    s->getdata_column = column;
    s->getdata_offset = 0;
  }
  if (v->null_indicator != 0 || v->value_type == VT_NULL) {
    if (piecewise && s->getdata_offset > 0) return SQL_NO_DATA;
    if (indicator == NULL) return post(s, "22002", "Indicator variable required but not supplied");
    *indicator = SQL_NULL_DATA;
    s->getdata_offset = 1;
    return SQL_SUCCESS;
  }
  if (c_type == SQL_C_DEFAULT) c_type = default_c_type(v);
  if (piecewise && s->getdata_offset > 0 && c_type != SQL_C_CHAR && c_type != SQL_C_WCHAR &&
      c_type != SQL_C_BINARY)
    return SQL_NO_DATA;
  switch (c_type) {
    case SQL_C_CHAR:
    case SQL_C_WCHAR: {
      int wide = c_type == SQL_C_WCHAR;
      if (v->value_type == VT_LONG_CHAR)
        return wide ? copy_long_wide(s, v, target, buffer_length, indicator)
                    : copy_long(s, v, 0, target, buffer_length, indicator);
      if (v->value_type == VT_CHAR)
        return copy_text(s, get_string_from_value(v), v->length, wide, target, buffer_length,
                         indicator);
      if (v->value_type == VT_LONG_CHAR || v->value_type == VT_LONG_BINARY)
        return post(s, "07006", "Restricted data type attribute violation");
      size_t room = v->value_type == VT_BINARY ? 2 * (size_t)v->length + 3 : 1200;
      char *text = qn_mem_alloc(s->exec_memory, room);
      if (text == NULL) return post(s, "HY001", "Memory allocation error");
      qs_value_text(v, text, room);
      SQLRETURN rc =
          copy_text(s, text, (int32_t)strlen(text), wide, target, buffer_length, indicator);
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
        int32_t n = buffer_length < rest ? (int32_t)buffer_length : rest;
        if (target && n > 0) memcpy(target, v->data.string_value + offset, (size_t)n);
        if (indicator) *indicator = rest;
        s->getdata_offset = offset + (n > 0 ? n : (total == 0 ? 1 : 0));
        return n < rest ? info(s, "01004", "String data, right truncated") : SQL_SUCCESS;
      }
      {
        SQLLEN size = sizeof v->data;
        if (target) memcpy(target, &v->data, (size_t)(buffer_length < size ? buffer_length : size));
        if (indicator) *indicator = size;
        s->getdata_offset = 1;
        return buffer_length < size ? info(s, "01004", "String data, right truncated")
                                    : SQL_SUCCESS;
      }
    case SQL_C_DOUBLE:
    case SQL_C_FLOAT: {
      double d;
      if (v->value_type == VT_NUMERIC)
        numeric_to_double(&v->data.numeric_value, &d);
      else if (is_convertible_int(v) || v->value_type == VT_DOUBLE || v->value_type == VT_CHAR)
        d = get_double_from_value(v);
      else
        return post(s, "07006", "Restricted data type attribute violation");
      if (c_type == SQL_C_FLOAT) {
        float f = (float)d;
        if (target) memcpy(target, &f, sizeof f);
        if (indicator) *indicator = sizeof f;
      } else {
        if (target) memcpy(target, &d, sizeof d);
        if (indicator) *indicator = sizeof d;
      }
      s->getdata_offset = 1;
      return SQL_SUCCESS;
    }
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
  Value *v = qs_new_value(memory, binary ? VT_BINARY : VT_CHAR, (int32_t)length + 1);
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

Value *qs_param_value(qs_stmt *s, int32_t number, mem_handle *memory) {
  if (number < 1 || number > s->param_capacity || !s->params[number - 1].bound) {
    post(s, "07002", "COUNT field incorrect: parameter not bound");
    return NULL;
  }
  qs_binding *b = &s->params[number - 1];
  SQLLEN ind = b->indicator ? *b->indicator : SQL_NTS;
  if (ind == SQL_NULL_DATA) {
    Value *n = qs_new_value(memory, VT_NULL, 0);
    if (n == NULL) {
      post(s, "HY001", "Memory allocation error");
      return NULL;
    }
    n->null_indicator = SQL_NULL_DATA;
    return n;
  }
  SQLSMALLINT c_type = b->c_type;
  if (c_type == SQL_C_DEFAULT) c_type = SQL_C_CHAR;
  switch (c_type) {
    case SQL_C_CHAR:
      if (b->sql_type == SQL_NUMERIC || b->sql_type == SQL_DECIMAL) {
        /* Exact numbers sent as text (as many applications send decimals)
         * stay exact. */
        Value *text = param_text(s, memory, b->data, ind, 0);
        if (text == NULL) return NULL;
        int precision = b->column_size > 0 && b->column_size <= 38 ? (int)b->column_size : 38;
        int scale = b->decimal_digits;
        Value *n = qs_new_value(memory, VT_NUMERIC, 0);
        if (n == NULL) {
          post(s, "HY001", "Memory allocation error");
          return NULL;
        }
        n->precision = precision;
        n->scale = scale;
        if (string_to_numeric(text->data.string_value, &n->data.numeric_value, precision, scale) <
            0) {
          post(s, "22003", "Numeric value out of range");
          return NULL;
        }
        return n;
      }
      return param_text(s, memory, b->data, ind, 0);
    case SQL_C_BINARY:
      return param_text(s, memory, b->data, ind, 1);
    case SQL_C_WCHAR: {
      const SQLWCHAR *w = b->data;
      SQLLEN n = 0;
      if (ind == SQL_NTS)
        while (w[n] != 0) n++;
      else
        n = ind / (SQLLEN)sizeof(SQLWCHAR);
      char *narrow = qn_mem_alloc(memory, (size_t)n * 3 + 1);
      if (narrow == NULL) {
        post(s, "HY001", "Memory allocation error");
        return NULL;
      }
      size_t k = 0;
      for (SQLLEN i = 0; i < n; i++) { /* UTF-16 to UTF-8, surrogates kept as they come */
        unsigned c = w[i];
        if (c < 0x80)
          narrow[k++] = (char)c;
        else if (c < 0x800) {
          narrow[k++] = (char)(0xC0 | (c >> 6));
          narrow[k++] = (char)(0x80 | (c & 0x3F));
        } else {
          narrow[k++] = (char)(0xE0 | (c >> 12));
          narrow[k++] = (char)(0x80 | ((c >> 6) & 0x3F));
          narrow[k++] = (char)(0x80 | (c & 0x3F));
        }
      }
      Value *v = param_text(s, memory, narrow, (SQLLEN)k, 0);
      qn_mem_free(memory, narrow);
      return v;
    }
    default:
      break;
  }
  Value *v = qs_new_value(memory, 0, 0);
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
      v->data.int_value = *(const short *)d;
      break;
    case SQL_C_USHORT:
      v->value_type = VT_INTEGER;
      v->data.int_value = *(const unsigned short *)d;
      break;
    case SQL_C_SLONG:
    case SQL_C_LONG:
      v->value_type = VT_INTEGER;
      v->data.int_value = *(const SQLINTEGER *)d;
      break;
    case SQL_C_ULONG:
      v->value_type = VT_BIGINT;
      v->data.bigint_value = *(const SQLUINTEGER *)d;
      break;
    case SQL_C_SBIGINT:
      v->value_type = VT_BIGINT;
      v->data.bigint_value = *(const SQLBIGINT *)d;
      break;
    case SQL_C_UBIGINT:
      v->value_type = VT_BIGINT;
      v->data.bigint_value = (int64_t) * (const SQLUBIGINT *)d;
      break;
    case SQL_C_DOUBLE:
      v->value_type = VT_DOUBLE;
      v->data.double_value = *(const double *)d;
      break;
    case SQL_C_FLOAT:
      v->value_type = VT_DOUBLE;
      v->data.double_value = *(const float *)d;
      break;
    case SQL_C_NUMERIC:
      v->value_type = VT_NUMERIC;
      memcpy(&v->data.numeric_value, d, sizeof v->data.numeric_value);
      v->precision = v->data.numeric_value.precision;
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
