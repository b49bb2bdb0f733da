/*
 * The PostgreSQL back end's type mapping: the types told to the server for
 * parameter values and the texts sent for them, result columns described
 * by type OID and type modifier, text-format cells read back into value
 * nodes, and the type information rows.
 */
#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "postgresql_internal.h"

/* ---- parameters ---------------------------------------------------------- */

Oid qn_pg_value_type(const Value *v) {
  /* A NULL value is announced as type 0, which libpq sends as "unspecified", so the server infers
     the parameter's type from the statement. The default case does the same for kinds that have no
     counterpart here. */
  if (v == NULL || v->null_indicator != 0) return 0;
  switch (v->value_type) {
    case VT_INTEGER:
      return QN_PG_INT4;
    case VT_BIT:
      return QN_PG_BOOL;
    case VT_BIGINT:
      return QN_PG_INT8;
    case VT_DOUBLE:
      return QN_PG_FLOAT8;
    case VT_NUMERIC:
      return QN_PG_NUMERIC;
    case VT_CHAR:
    case VT_LONG_CHAR:
      return QN_PG_TEXT;
    case VT_BINARY:
    case VT_LONG_BINARY:
      return QN_PG_BYTEA;
    case VT_DATE:
      return QN_PG_DATE;
    case VT_TIME:
      return QN_PG_TIME;
    case VT_TIMESTAMP:
      return QN_PG_TIMESTAMP;
    /* Both interval kinds share one server type; interval_text later picks the fields to print by
       the value's own kind. */
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
      return QN_PG_INTERVAL;
    default:
      return 0;
  }
}

/* A copy of n bytes and a terminator, from scratch. */
static char *copy_bytes(mem_handle *scratch, const char *data, size_t n) {
  /* The extra byte keeps even an empty copy non-null. That matters because qn_pg_param_data
     reports SQL NULL with a null data pointer, so an empty text must not look like one. */
  char *out = qn_mem_alloc(scratch, n + 1);
  if (out == NULL) return NULL;
  if (n > 0) memcpy(out, data, n);
  out[n] = '\0';
  return out;
}

/* The decimal text of an exact numeric at its own scale ('12.30' stays
 * '12.30'; the library's text drops trailing zeros). */
static void numeric_text(const Value *v, char *text, size_t size) {
  numeric_to_string(&v->data.numeric_value, text, (int32_t)size, NULL);
  /* Read as signed, so a negative scale is below the digits already there and adds nothing. */
  int scale = (int8_t)v->data.numeric_value.scale;
  size_t n = strlen(text);
  const char *point = strchr(text, '.');
  /* For "12.3", n is 4 and the point stands at 2, so have = 4 - 2 - 1 = 1; at scale 2 one zero is
     added, giving "12.30". For "12", have is 0 and the point is added first, giving "12.00". */
  int have = point ? (int)(n - (size_t)(point - text) - 1) : 0;
  /* The sum counts the missing digits, a possible point and the terminator. A text that would not
     fit is left unpadded instead of running past the buffer. */
  if (scale > have && n + (size_t)(scale - have) + 2 < size) {
    if (point == NULL) text[n++] = '.';
    while (have++ < scale) text[n++] = '0';
    text[n] = '\0';
  }
}

/* An interval as the engine's own unit words, each field signed. */
static void interval_text(const Value *v, char *text, size_t size) {
  const SQL_INTERVAL_STRUCT *iv = &v->data.interval_value;
  /* The sign is repeated on each field because the server's usual interval input applies a sign to
     the one field it precedes: "-1 days 2 hours" would mean minus 22 hours, not minus 26. */
  const char *sign = iv->interval_sign == SQL_TRUE ? "-" : "";
  if (v->value_type == VT_INTERVAL_YM) {
    snprintf(text, size, "%s%lu years %s%lu mons", sign, (unsigned long)iv->intval.year_month.year,
             sign, (unsigned long)iv->intval.year_month.month);
    return;
  }
  const SQL_DAY_SECOND_STRUCT *ds = &iv->intval.day_second;
  /* The fraction counts billionths and is padded to nine digits, so 5000000 prints as .005000000.
     Without the padding it would read as half a second. */
  snprintf(text, size, "%s%lu days %s%lu hours %s%lu mins %s%lu.%09lu secs", sign,
           (unsigned long)ds->day, sign, (unsigned long)ds->hour, sign, (unsigned long)ds->minute,
           sign, (unsigned long)ds->second, (unsigned long)(ds->fraction % 1000000000u));
}

/* The default case reads the timestamp member, so callers must pass one of the three kinds that
   qn_pg_param_data groups for this call. */
static int datetime_text(const Value *v, char *buffer, size_t size) {
  switch (v->value_type) {
    case VT_DATE: {
      const SQL_DATE_STRUCT *d = &v->data.date_value;
      return snprintf(buffer, size, "%04d-%02u-%02u", d->year, d->month, d->day);
    }
    case VT_TIME: {
      const SQL_TIME_STRUCT *t = &v->data.time_value;
      return snprintf(buffer, size, "%02u:%02u:%02u", t->hour, t->minute, t->second);
    }
    default: {
      const SQL_TIMESTAMP_STRUCT *t = &v->data.timestamp_value;
      return snprintf(buffer, size, "%04d-%02u-%02u %02u:%02u:%02u.%09u", t->year, t->month, t->day,
                      t->hour, t->minute, t->second, (unsigned)(t->fraction % 1000000000u));
    }
  }
}

/* The whole of a long value, from scratch. */
static SQLRETURN long_data(const Value *v, mem_handle *scratch, char **data, int *length,
                           ErrorHeader *error) {
  long_buffer *lb = v->long_buffer;
  int binary = v->value_type == VT_LONG_BINARY;
  int32_t n = long_buffer_length(lb);
  char *out = qn_mem_alloc(scratch, (size_t)n + 1);
  if (out == NULL) return qn_pg_post(error, "HY001", 0, "Memory allocation error");
  /* Rewinding before the read makes the result independent of where an earlier reader stopped;
     rewinding after it lets the same value be sent again on a later execution. */
  rewind_long_buffer(lb);
  int32_t total = 0;
  /* For a text the size given includes room for a terminator; for binary it is exactly n. */
  int rc = extract_from_long_buffer(lb, out, binary ? n : n + 1, &total, binary);
  rewind_long_buffer(lb);
  /* A status other than QN_OK is accepted for an empty buffer, which then goes as a text of length
     0. */
  if (rc != QN_OK && n > 0)
    return qn_pg_post(error, "HY000", 0, "a long parameter could not be read back");
  out[n] = '\0';
  *data = out;
  *length = (int)n;
  return SQL_SUCCESS;
}

/* The value in the type's binary form (network byte order), for the types
 * whose binary form is a plain number: int4, int8 and float8 taken by a
 * value of the same kind. Returns its length, or 0 when it goes as text. */
static int binary_form(const Value *v, Oid type, unsigned char out[8]) {
  uint64_t bits;
  int n;
  /* The server reads a binary parameter by its declared type, so width and kind must match
     exactly. A bigint bound for an int4 parameter therefore goes as text and the server checks its
     range. */
  if (type == QN_PG_INT4 && v->value_type == VT_INTEGER) {
    /* The cast through uint32_t keeps a negative number at 32 bits: -1 becomes ffffffff. */
    bits = (uint32_t)v->data.int_value;
    n = 4;
  } else if (type == QN_PG_INT8 && (v->value_type == VT_INTEGER || v->value_type == VT_BIGINT)) {
    /* Widened with its sign first, so an integer -1 bound for int8 becomes eight ff bytes. */
    int64_t x = v->value_type == VT_INTEGER ? v->data.int_value : v->data.bigint_value;
    bits = (uint64_t)x;
    n = 8;
  } else if (type == QN_PG_FLOAT8 && v->value_type == VT_DOUBLE) {
    /* Copies the double's bit pattern unchanged; the loop below then orders its bytes just as it
       does for the integers. */
    memcpy(&bits, &v->data.double_value, sizeof bits);
    n = 8;
  } else {
    return 0;
  }
  /* Filled from the last byte backwards with the lowest bits first, which gives big-endian order
     on any host: 258 in four bytes becomes 00 00 01 02. */
  for (int i = n - 1; i >= 0; i--, bits >>= 8) out[i] = (unsigned char)(bits & 0xff);
  return n;
}

/* Gives one parameter in the shape libpq takes: pointer, length and format (0 for text, 1 for
   binary). The pointer lies in scratch, so scratch must live until the statement has been sent.
   The type may differ from the value's own kind and decides whether a binary form is possible. SQL
   NULL is a success with the pointer left null; index is used for error messages alone. */
SQLRETURN qn_pg_param_data(const Value *v, Oid type, mem_handle *scratch, int index, char **data,
                           int *length, int *format, ErrorHeader *error) {
  char text[QN_TEXT_SIZE_DOUBLE + 64];
  *data = NULL;
  *length = 0;
  *format = 0;
  /* A long value also counts as NULL when its buffer is missing or flagged null. This has to be
     settled before long_data, which uses the buffer without testing it. */
  if (v == NULL || v->null_indicator != 0 || v->value_type == VT_NULL ||
      ((v->value_type == VT_LONG_CHAR || v->value_type == VT_LONG_BINARY) &&
       (v->long_buffer == NULL || v->long_buffer->is_null)))
    return SQL_SUCCESS; /* NULL */
  unsigned char number[8];
  int binary_length = binary_form(v, type, number);
  if (binary_length > 0) {
    /* a number the server takes as it is, with no text to read */
    char *out = copy_bytes(scratch, (const char *)number, (size_t)binary_length);
    if (out == NULL) return qn_pg_post(error, "HY001", 0, "Memory allocation error");
    *data = out;
    *length = binary_length;
    *format = 1;
    return SQL_SUCCESS;
  }
  /* Stays null for the kinds printed into the local array; after the switch that is how they are
     told from values that bring their own bytes. */
  const char *bytes = NULL;
  size_t n = 0;
  switch (v->value_type) {
    case VT_INTEGER:
      snprintf(text, sizeof text, "%d", (int)v->data.int_value);
      break;
    case VT_BIT:
      /* Any nonzero bit goes as 1; the server's bool input accepts 0 and 1. */
      snprintf(text, sizeof text, "%d", v->data.int_value != 0);
      break;
    case VT_BIGINT:
      snprintf(text, sizeof text, "%lld", (long long)v->data.bigint_value);
      break;
    case VT_DOUBLE: {
      double d = v->data.double_value;
      /* The special values are spelled out because printf's own spelling of them differs between C
         libraries. Seventeen significant digits are enough for any other double to read back
         unchanged. */
      if (isnan(d))
        snprintf(text, sizeof text, "NaN");
      else if (isinf(d))
        snprintf(text, sizeof text, "%sInfinity", d < 0 ? "-" : "");
      else
        snprintf(text, sizeof text, "%.17g", d);
      break;
    }
    case VT_NUMERIC:
      numeric_text(v, text, sizeof text);
      break;
    case VT_DATE:
    case VT_TIME:
    case VT_TIMESTAMP:
      datetime_text(v, text, sizeof text);
      break;
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
      interval_text(v, text, sizeof text);
      break;
    case VT_CHAR:
    case VT_BINARY:
      /* A missing string without a NULL indicator is sent as an empty text, and a negative length
         counts as zero. */
      bytes = v->data.string_value ? v->data.string_value : "";
      n = v->data.string_value && v->length > 0 ? (size_t)v->length : 0;
      break;
    case VT_LONG_CHAR:
    case VT_LONG_BINARY: {
      char *all = NULL;
      int len = 0;
      SQLRETURN r = long_data(v, scratch, &all, &len, error);
      /* long_data has already posted the error, so it is just passed up. */
      if (!SQL_SUCCEEDED(r)) return r;
      bytes = all;
      n = (size_t)len;
      break;
    }
    default:
      return qn_pg_post(error, "07006", 0,
                        "parameter %d has a value type (%d) the engine cannot take", index,
                        (int)v->value_type);
  }
  /* Measured here with strlen, which is sound because the printed forms hold no zero byte. */
  if (bytes == NULL) {
    bytes = text;
    n = strlen(text);
  }
  int binary = v->value_type == VT_BINARY || v->value_type == VT_LONG_BINARY;
  int text_value = v->value_type == VT_CHAR || v->value_type == VT_LONG_CHAR;
  if ((binary || text_value) && type == QN_PG_BYTEA) {
    /* bytea's binary form is the bytes themselves: zero bytes and all. A
     * text bound for a bytea column goes as its bytes too (clients that
     * hand binary strings over as texts store what they gave). */
    *format = 1;
  } else if (memchr(bytes, '\0', n) != NULL) {
    return qn_pg_post(error, "22021", 0,
                      "parameter %d holds a zero byte, which a text of the engine cannot", index);
  }
  /* The length is handed back as an int, so anything larger is refused before the cast could cut
     it. */
  if (n > (size_t)INT32_MAX - 1)
    return qn_pg_post(error, "22001", 0, "parameter %d is too long", index);
  /* Long data was already read into scratch and is handed on as it is. The other sources are
     copied: the local array ends with this call, and the value's own bytes belong to the value,
     not to scratch. */
  char *out = bytes == text || v->value_type == VT_CHAR || v->value_type == VT_BINARY
                  ? copy_bytes(scratch, bytes, n)
                  : (char *)bytes;
  if (out == NULL) return qn_pg_post(error, "HY001", 0, "Memory allocation error");
  *data = out;
  *length = (int)n;
  return SQL_SUCCESS;
}

/* ---- type names ------------------------------------------------------------ */

static const struct {
  /* A type listed here gets its name without a query. builtin returns a position in this table,
     with -1 for an unlisted type, so callers test the sign before using it as an index. */
  Oid oid;
  const char *name;
} builtin_names[] = {{QN_PG_BOOL, "bool"},
                     {QN_PG_BYTEA, "bytea"},
                     {QN_PG_CHAR, "char"},
                     {QN_PG_NAME, "name"},
                     {QN_PG_INT8, "int8"},
                     {QN_PG_INT2, "int2"},
                     {QN_PG_INT4, "int4"},
                     {QN_PG_TEXT, "text"},
                     {QN_PG_OID, "oid"},
                     {QN_PG_XID, "xid"},
                     {QN_PG_FLOAT4, "float4"},
                     {QN_PG_FLOAT8, "float8"},
                     {QN_PG_UNKNOWN, "unknown"},
                     {QN_PG_BPCHAR, "bpchar"},
                     {QN_PG_VARCHAR, "varchar"},
                     {QN_PG_DATE, "date"},
                     {QN_PG_TIME, "time"},
                     {QN_PG_TIMESTAMP, "timestamp"},
                     {QN_PG_TIMESTAMPTZ, "timestamptz"},
                     {QN_PG_INTERVAL, "interval"},
                     {QN_PG_TIMETZ, "timetz"},
                     {QN_PG_NUMERIC, "numeric"},
                     {QN_PG_UUID, "uuid"}};

static int builtin(Oid oid) {
  for (size_t i = 0; i < sizeof builtin_names / sizeof builtin_names[0]; i++)
    if (builtin_names[i].oid == oid) return (int)i;
  return -1;
}

/* The cached pg_type entry of a type the mapping does not list; read from
 * the server when the connection is free for it, else null. */
static const qn_pg_typecache *lookup(qn_bconn *c, Oid oid) {
  /* The cache is searched before the connection's state is looked at, so a type seen earlier is
     answered even while rows are streaming. */
  for (qn_pg_typecache *t = c->type_names; t != NULL; t = t->next)
    if (t->oid == oid) return t;
  /* The query would run on this same connection. It would disturb a result still being read or a
     command in progress, and the server refuses queries in a failed transaction. */
  if (c->lost || c->streaming != NULL || PQtransactionStatus(c->pg) == PQTRANS_INERROR ||
      PQtransactionStatus(c->pg) == PQTRANS_ACTIVE)
    return NULL;
  char number[16];
  /* An OID is an unsigned 32-bit number, at most ten digits, so 16 bytes hold it with its
     terminator. */
  snprintf(number, sizeof number, "%u", (unsigned)oid);
  const char *values[1] = {number};
  PGresult *r =
      PQexecParams(c->pg, "SELECT typname, typbasetype FROM pg_catalog.pg_type WHERE oid = $1", 1,
                   NULL, values, NULL, NULL, 0);
  qn_pg_typecache *t = NULL;
  /* On a failed query or an OID without a row, t stays null and nothing is cached, so a later call
     asks again. */
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) {
    /* Allocated from the connection's memory, not from r, because qn_pg_type_name hands out
       pointers into the entry after this function has returned. */
    t = qn_mem_alloc(c->memory, sizeof *t);
    if (t != NULL) {
      t->oid = oid;
      snprintf(t->name, sizeof t->name, "%s", PQgetvalue(r, 0, 0));
      /* pg_type holds 0 here for a type that is not a domain, which is why callers test base
         before using it. */
      t->base = (Oid)strtoul(PQgetvalue(r, 0, 1), NULL, 10);
      t->next = c->type_names;
      c->type_names = t;
    }
  }
  /* Must come after the strings were copied out of r. PQclear accepts null, which covers a query
     that gave no result object. */
  PQclear(r);
  return t;
}

/* Gives an empty string, not null, when the name cannot be found out. The text belongs to the
   table or to the connection's cache, so the caller must not free it. */
const char *qn_pg_type_name(qn_bconn *c, Oid type) {
  int i = builtin(type);
  if (i >= 0) return builtin_names[i].name;
  const qn_pg_typecache *t = lookup(c, type);
  return t ? t->name : "";
}

/* ---- description ------------------------------------------------------------ */

static void set_type(qn_column_info *out, SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits) {
  out->sql_type = sql_type;
  out->column_size = size;
  out->decimal_digits = digits;
}

/* Writes the name before the OID is replaced, so a domain keeps its own name while its SQL type,
   size and digits come from its base type. */
void qn_pg_describe_type(qn_bconn *c, Oid type, int typmod, qn_column_info *out) {
  snprintf(out->type_name, sizeof out->type_name, "%s", qn_pg_type_name(c, type));
  if (builtin(type) < 0) { /* a domain reads as its base type */
    const qn_pg_typecache *t = lookup(c, type);
    /* Replaced only by a base type that is itself listed; otherwise the type keeps its own OID and
       the default case describes it as long text. */
    if (t != NULL && t->base != 0 && builtin(t->base) >= 0) type = t->base;
  }
  /* The server stores a declared character length plus 4: varchar(10) has typmod 14, which gives
     10. A typmod of -1 means no length was declared, and length stays -1. */
  int length = typmod >= 4 ? typmod - 4 : -1;
  /* For timestamps the same number is the count of fraction digits itself, taken as 6 when none
     was declared. Both readings are worked out here, and each case uses the one that fits its
     type. */
  int precision = typmod >= 0 && typmod <= 6 ? typmod : 6; /* times: fraction digits */
  switch (type) {
    case QN_PG_BOOL:
      set_type(out, SQL_BIT, 1, 0);
      return;
    case QN_PG_INT2:
      set_type(out, SQL_SMALLINT, 5, 0);
      return;
    case QN_PG_INT4:
      set_type(out, SQL_INTEGER, 10, 0);
      return;
    case QN_PG_INT8:
      set_type(out, SQL_BIGINT, 19, 0);
      return;
    /* These are unsigned 32-bit numbers up to 4294967295, too large for SQL_INTEGER, hence a
       BIGINT of ten digits. */
    case QN_PG_OID:
    case QN_PG_XID:
      set_type(out, SQL_BIGINT, 10, 0);
      return;
    case QN_PG_FLOAT4:
      set_type(out, SQL_REAL, 7, 0);
      return;
    case QN_PG_FLOAT8:
      set_type(out, SQL_DOUBLE, 15, 0);
      return;
    case QN_PG_NUMERIC:
      if (typmod >= 4) {
        /* Precision lies in the upper 16 bits and scale in the low 11, after the offset of 4. For
           numeric(10,2) the typmod is 655366; less 4 that is 10 * 65536 + 2. */
        int p = ((typmod - 4) >> 16) & 0xffff;
        int s = (typmod - 4) & 0x7ff;
        /* The tested bit is the sign bit of the 11-bit scale: a scale of -2 is stored as 0x7fe. */
        if (s & 0x400) s = 0; /* a negative scale: the values are whole numbers */
        set_type(out, SQL_NUMERIC, (SQLULEN)p, (SQLSMALLINT)s);
      } else {
        set_type(out, SQL_NUMERIC, 38, 0);
      }
      return;
    case QN_PG_CHAR:
      set_type(out, SQL_CHAR, 1, 0);
      return;
    case QN_PG_NAME:
      set_type(out, SQL_VARCHAR, 63, 0);
      return;
    case QN_PG_BPCHAR:
      if (length >= 0)
        set_type(out, SQL_CHAR, (SQLULEN)length, 0);
      else
        set_type(out, SQL_LONGVARCHAR, QN_PG_UNLIMITED, 0);
      return;
    case QN_PG_VARCHAR:
      if (length >= 0)
        set_type(out, SQL_VARCHAR, (SQLULEN)length, 0);
      else
        set_type(out, SQL_LONGVARCHAR, QN_PG_UNLIMITED, 0);
      return;
    case QN_PG_UUID:
      set_type(out, SQL_CHAR, 36, 0);
      return;
    case QN_PG_BYTEA:
      set_type(out, SQL_LONGVARBINARY, QN_PG_UNLIMITED, 0);
      return;
    case QN_PG_DATE:
      set_type(out, SQL_TYPE_DATE, 10, 0);
      return;
    case QN_PG_TIME:
      set_type(out, SQL_TYPE_TIME, 8, 0);
      return;
    case QN_PG_TIMESTAMP:
    case QN_PG_TIMESTAMPTZ:
      /* The size is the width of the text: 19 for date and time to the second, then a point and
         the digits. timestamp(3) gives 20 + 3 = 23, and an undeclared precision gives 26. */
      set_type(out, SQL_TYPE_TIMESTAMP, (SQLULEN)(precision > 0 ? 20 + precision : 19),
               (SQLSMALLINT)precision);
      return;
    case QN_PG_INTERVAL:
    case QN_PG_TIMETZ:
      /* qn_pg_cell_value has no case of its own for these two and returns them as character
         values, so they are described as VARCHAR to match. */
      set_type(out, SQL_VARCHAR, 255, 0);
      return;
    default: /* text, json, arrays, enums and the rest: their texts */
      set_type(out, SQL_LONGVARCHAR, QN_PG_UNLIMITED, 0);
      return;
  }
}

/* ---- values out ------------------------------------------------------------ */

/* A text or binary of n bytes, as a long value above the threshold. */
static SQLRETURN bytes_value(qn_bconn *c, mem_handle *memory, const char *data, size_t n,
                             int binary, Value **out, ErrorHeader *error) {
  if (n > QN_PG_LONG_THRESHOLD) {
    Value *v = qn_new_value(memory, binary ? VT_LONG_BINARY : VT_LONG_CHAR, 0);
    long_buffer *lb = v ? allocate_long_buffer(memory, 0, 0, c->profile,
                                               binary ? SQL_LONGVARBINARY : SQL_LONGVARCHAR)
                        : NULL;
    /* The buffer is not allocated when v is null, so this one test covers both failures. */
    if (lb == NULL) return qn_pg_post(error, "HY001", 0, "Memory allocation error");
    v->long_buffer = lb;
    *out = v;
    /* appended in pieces that fit the buffer's int32_t count */
    size_t done = 0;
    while (done < n) {
      /* A piece is at most 2^30 bytes, so the cast to int32_t below cannot overflow. */
      size_t piece = n - done > (size_t)1 << 30 ? (size_t)1 << 30 : n - done;
      if (append_to_long_buffer(lb, data + done, (int32_t)piece) != QN_OK)
        return qn_pg_post(error, "HY000", 0, "a long value could not be written to its spill file");
      done += piece;
    }
    /* Appending leaves the position at the end; the reader of the value has to start at the first
       byte. */
    rewind_long_buffer(lb);
    return SQL_SUCCESS;
  }
  /* Room for a terminator is added for binary too. The cast holds because n is at most the
     threshold here. */
  Value *v = qn_new_value(memory, binary ? VT_BINARY : VT_CHAR, (int32_t)n + 1);
  if (v == NULL) return qn_pg_post(error, "HY001", 0, "Memory allocation error");
  if (n > 0) memcpy(v->data.string_value, data, n);
  v->data.string_value[n] = '\0';
  v->length = (int32_t)n;
  if (binary) v->data_size = (int32_t)n;
  *out = v;
  return SQL_SUCCESS;
}

static int hex_digit(int ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

/* bytea's text form: \x and two hex digits a byte (the server's default
 * output), or the escape form (octal \nnn, \\ for a backslash). */
static SQLRETURN bytea_value(qn_bconn *c, mem_handle *memory, const char *t, size_t n, Value **out,
                             ErrorHeader *error) {
  mem_handle *scratch = qn_mem_alloc_handle(memory);
  /* Neither text form decodes to more bytes than it has characters, so n + 1 is enough, and it is
     not zero for an empty value. */
  char *bytes = scratch ? qn_mem_alloc(scratch, n + 1) : NULL;
  if (bytes == NULL) {
    if (scratch) qn_mem_release_handle(scratch);
    return qn_pg_post(error, "HY001", 0, "Memory allocation error");
  }
  size_t k = 0;
  int bad = 0;
  if (n >= 2 && t[0] == '\\' && t[1] == 'x') {
    /* An odd number of hex digits is refused before any decoding, so the loop can take them in
       pairs: \x4142 gives the bytes 41 and 42, "AB". */
    bad = (n - 2) % 2 != 0;
    for (size_t i = 2; !bad && i + 1 < n; i += 2) {
      int hi = hex_digit((unsigned char)t[i]), lo = hex_digit((unsigned char)t[i + 1]);
      /* The byte stored next is meaningless in this case, but the loop then ends and the whole
         result is discarded. */
      if (hi < 0 || lo < 0) bad = 1;
      bytes[k++] = (char)(hi * 16 + lo);
    }
  } else {
    for (size_t i = 0; !bad && i < n; i++) {
      if (t[i] != '\\') {
        bytes[k++] = t[i];
      } else if (i + 1 < n && t[i + 1] == '\\') {
        bytes[k++] = '\\';
        i++;
      } else if (i + 3 < n + 1 && t[i + 1] >= '0' && t[i + 1] <= '3' && t[i + 2] >= '0' &&
                 t[i + 2] <= '7' && t[i + 3] >= '0' && t[i + 3] <= '7') {
        /* Three octal digits make one byte: \101 is 64 + 0 + 1 = 65, "A". The first digit is
           limited to 3, so the largest is \377, 255. */
        bytes[k++] = (char)(((t[i + 1] - '0') << 6) | ((t[i + 2] - '0') << 3) | (t[i + 3] - '0'));
        /* Skips the three digits; the loop's own step passes the backslash. */
        i += 3;
      } else {
        bad = 1;
      }
    }
  }
  SQLRETURN r =
      bad ? qn_pg_post(error, "22018", 0, "the server sent a bytea value not of its forms")
          : bytes_value(c, memory, bytes, k, 1, out, error);
  /* Released on both outcomes, after bytes_value has taken the decoded bytes. */
  qn_mem_release_handle(scratch);
  return r;
}

/* Demands exactly n digits, with no sign or blank as strtol would allow, and writes the result
   only on success. The caller must have checked that n characters are there. */
static int digits(const char *p, int n, int *out) {
  int v = 0;
  for (int i = 0; i < n; i++) {
    if (!isdigit((unsigned char)p[i])) return 0;
    v = v * 10 + (p[i] - '0');
  }
  *out = v;
  return 1;
}

/* HH:MM:SS[.f] at p; returns the text after it, null when not of the form. */
static const char *parse_time(const char *p, const char *end, SQL_TIME_STRUCT *t, uint32_t *frac) {
  int h, mi, s;
  /* The length is tested first, so the fixed positions read after it all lie inside the text. */
  if (end - p < 8 || p[2] != ':' || p[5] != ':') return NULL;
  if (!digits(p, 2, &h) || !digits(p + 3, 2, &mi) || !digits(p + 6, 2, &s)) return NULL;
  /* Hour 24 passes here, as the server can send 24:00:00, but datetime_value then requires an hour
     below 24. Second 60 is let through. */
  if (h > 24 || mi > 59 || s > 60) return NULL;
  p += 8;
  uint32_t f = 0;
  if (p < end && *p == '.') {
    p++;
    int n = 0;
    while (p < end && isdigit((unsigned char)*p)) {
      /* Digits after the ninth are counted and passed over but not added, so a longer fraction is
         cut, not rounded. */
      if (n < 9) f = f * 10 + (uint32_t)(*p - '0');
      n++;
      p++;
    }
    /* Scales a short fraction to billionths: ".25" gives f = 25 with n = 2, and seven
       multiplications make it 250000000. */
    for (; n < 9; n++) f *= 10;
  }
  /* Stored after all checks, so a text that is not of the form leaves the caller's fields
     untouched. */
  t->hour = (SQLUSMALLINT)h;
  t->minute = (SQLUSMALLINT)mi;
  t->second = (SQLUSMALLINT)s;
  *frac = f;
  return p;
}

/* YYYY-MM-DD at p; returns the text after it, null when not of the form
 * (infinity, a year of more digits, BC dates are not). */
static const char *parse_date(const char *p, const char *end, SQL_DATE_STRUCT *d) {
  int y, m, day;
  /* A year of five digits moves the first dash away from p[4], and "infinity" is shorter than ten
     characters, so both fail here. */
  if (end - p < 10 || p[4] != '-' || p[7] != '-') return NULL;
  if (!digits(p, 4, &y) || !digits(p + 5, 2, &m) || !digits(p + 8, 2, &day)) return NULL;
  if (y < 1 || m < 1 || m > 12 || day < 1 || day > 31) return NULL;
  p += 10;
  /* In a date the era follows the day directly. In a timestamp it follows the time, where the
     leftover text fails the p == end test in datetime_value. */
  if (end - p >= 3 && memcmp(p, " BC", 3) == 0) return NULL;
  d->year = (SQLSMALLINT)y;
  d->month = (SQLUSMALLINT)m;
  d->day = (SQLUSMALLINT)day;
  return p;
}

static SQLRETURN datetime_value(Oid type, const char *t, size_t n, Value *v, ErrorHeader *error) {
  const char *end = t + n, *p = t;
  SQL_DATE_STRUCT d;
  SQL_TIME_STRUCT tm;
  uint32_t frac = 0;
  int ok = 0;
  if (type == QN_PG_DATE) {
    p = parse_date(t, end, &d);
    /* Trailing text of any kind refuses the value; a failed parse gives null, which is not end
       either. */
    ok = p == end;
    if (ok) v->data.date_value = d;
  } else if (type == QN_PG_TIME) {
    p = parse_time(t, end, &tm, &frac);
    /* The comparison with end must come first, because tm is unset after a failed parse. A
       fraction is parsed so that the text is used up, but SQL_TIME_STRUCT has no field to hold it. */
    ok = p == end && tm.hour < 24;
    if (ok) v->data.time_value = tm;
  } else {
    p = parse_date(t, end, &d);
    if (p != NULL && p < end && *p == ' ')
      p = parse_time(p + 1, end, &tm, &frac);
    else
      p = NULL;
    /* timestamptz: the session's time zone offset follows; the value is
     * the local time it qualifies. */
    if (p != NULL && type == QN_PG_TIMESTAMPTZ && p < end && (*p == '+' || *p == '-')) {
      /* Passes over the offset, colons included for forms such as +05:30. '2024-05-01 12:30:00+02'
         keeps 12:30:00, with no conversion to another zone. */
      p++;
      while (p < end && (isdigit((unsigned char)*p) || *p == ':')) p++;
    }
    ok = p == end && tm.hour < 24;
    if (ok) {
      SQL_TIMESTAMP_STRUCT *ts = &v->data.timestamp_value;
      ts->year = d.year;
      ts->month = d.month;
      ts->day = d.day;
      ts->hour = tm.hour;
      ts->minute = tm.minute;
      ts->second = tm.second;
      ts->fraction = frac;
    }
  }
  if (!ok)
    return qn_pg_post(error, "22008", 0, "Datetime field overflow: '%.64s' has no ODBC form", t);
  return SQL_SUCCESS;
}

/* Counts written digits, trailing zeros included: "12.50" gives 2, and so a column without a
   declared scale keeps the value as the server wrote it. */
static int fraction_digits(const char *t) {
  const char *dot = strchr(t, '.');
  if (dot == NULL) return 0;
  int n = 0;
  for (const char *p = dot + 1; isdigit((unsigned char)*p); p++) n++;
  return n;
}

SQLRETURN qn_pg_cell_value(qn_bconn *c, const PGresult *r, int row, int column, mem_handle *memory,
                           Value **out, ErrorHeader *error) {
  Oid type = PQftype(r, column);
  int typmod = PQfmod(r, column);
  /* Resolves a domain by the same rule as qn_pg_describe_type; the two must stay in step or a
     column's description and its values would disagree. While rows are streaming, lookup answers
     from the cache alone. */
  if (builtin((Oid)type) < 0) {
    const qn_pg_typecache *t = lookup(c, type);
    if (t != NULL && t->base != 0 && builtin(t->base) >= 0) type = t->base;
  }
  int32_t vt;
  switch (type) {
    case QN_PG_BOOL:
      vt = VT_BIT;
      break;
    case QN_PG_INT2:
    case QN_PG_INT4:
      vt = VT_INTEGER;
      break;
    case QN_PG_INT8:
    case QN_PG_OID:
    case QN_PG_XID:
      vt = VT_BIGINT;
      break;
    case QN_PG_FLOAT4:
    case QN_PG_FLOAT8:
      vt = VT_DOUBLE;
      break;
    case QN_PG_NUMERIC:
      vt = VT_NUMERIC;
      break;
    case QN_PG_DATE:
      vt = VT_DATE;
      break;
    case QN_PG_TIME:
      vt = VT_TIME;
      break;
    case QN_PG_TIMESTAMP:
    case QN_PG_TIMESTAMPTZ:
      vt = VT_TIMESTAMP;
      break;
    case QN_PG_BYTEA:
      vt = VT_BINARY;
      break;
    /* Texts, uuid, interval, timetz and unlisted types all come back as the characters the server
       sent. */
    default:
      vt = VT_CHAR;
      break;
  }
  /* The kind was chosen before this test so that a NULL cell still carries the kind of its column. */
  if (PQgetisnull(r, row, column)) {
    Value *v = qn_new_value(memory, vt, 0);
    if (v == NULL) return qn_pg_post(error, "HY001", 0, "Memory allocation error");
    v->null_indicator = SQL_NULL_DATA;
    *out = v;
    return SQL_SUCCESS;
  }
  const char *t = PQgetvalue(r, row, column);
  size_t n = (size_t)PQgetlength(r, row, column);
  /* Handled before the allocation below because these two make their own value, whose kind depends
     on the size. */
  if (vt == VT_CHAR) return bytes_value(c, memory, t, n, 0, out, error);
  if (vt == VT_BINARY) return bytea_value(c, memory, t, n, out, error);
  Value *v = qn_new_value(memory, vt, 0);
  if (v == NULL) return qn_pg_post(error, "HY001", 0, "Memory allocation error");
  *out = v;
  switch (vt) {
    case VT_BIT:
      v->data.int_value = t[0] == 't';
      return SQL_SUCCESS;
    case VT_INTEGER:
      v->data.int_value = (int32_t)strtol(t, NULL, 10);
      return SQL_SUCCESS;
    case VT_BIGINT:
      /* Also reads OIDs and transaction numbers, whose upper half would not fit a signed 32-bit
         integer. */
      v->data.bigint_value = (int64_t)strtoll(t, NULL, 10);
      return SQL_SUCCESS;
    case VT_DOUBLE:
      /* strtod also understands the NaN and Infinity spellings that the server uses for floats. */
      v->data.double_value = strtod(t, NULL);
      return SQL_SUCCESS;
    case VT_NUMERIC: {
      /* The exact text, at the column's declared precision and scale (a
       * column without them: 38 digits at the value's own scale). */
      int precision = 38, scale = fraction_digits(t);
      if (typmod >= 4) {
        /* Unpacked just as in qn_pg_describe_type: upper bits for precision, low 11 bits for
           scale, a negative scale read as 0. */
        precision = ((typmod - 4) >> 16) & 0xffff;
        int s = (typmod - 4) & 0x7ff;
        scale = s & 0x400 ? 0 : s;
      }
      /* NaN, Infinity and -Infinity are legal numerics on the server but have no exact form here;
         they are caught by their first character after an optional minus. */
      if (!isdigit((unsigned char)t[t[0] == '-' ? 1 : 0]))
        return qn_pg_post(error, "22003", 0, "Numeric value out of range: %.32s", t);
      /* The server lets a column declare more digits than this; the precision asked of
         create_numeric stays at 38. */
      if (precision > 38) precision = 38;
      int rc = create_numeric(t, &v->data.numeric_value, precision, scale);
      if (rc != 0) return qn_pg_post(error, "22003", 0, "Numeric value out of range: %.64s", t);
      v->precision = precision;
      /* Taken back from the numeric that was built, not from the scale asked for, so the two
         fields agree. */
      v->scale = (int8_t)v->data.numeric_value.scale;
      return SQL_SUCCESS;
    }
    default:
      /* Date, time and timestamp remain. The type passed on is the resolved one, so a domain over
         date takes the date branch. */
      return datetime_value(type, t, n, v, error);
  }
}

/* ---- type information -------------------------------------------------------- */

/* SQLGetTypeInfo's rows, by DATA_TYPE and then best first. */
const qn_pg_type_info qn_pg_type_infos[] = {
    /* name, sql type, size, prefix, suffix, create params, case sensitive, searchable,
     * unsigned, fixed prec scale, auto unique, min scale, max scale, verbose, sub, radix */
    {"bool", SQL_BIT, 1, NULL, NULL, NULL, 0, SQL_PRED_BASIC, -1, 0, -1, -1, -1, SQL_BIT, 0, 0},
    {"bytea", SQL_LONGVARBINARY, QN_PG_UNLIMITED, "'\\x", "'", NULL, 0, SQL_PRED_BASIC, -1, 0, -1,
     -1, -1, SQL_LONGVARBINARY, 0, 0},
    {"text", SQL_LONGVARCHAR, QN_PG_UNLIMITED, "'", "'", NULL, 1, SQL_SEARCHABLE, -1, 0, -1, -1, -1,
     SQL_LONGVARCHAR, 0, 0},
    {"bpchar", SQL_CHAR, 10485760, "'", "'", "length", 1, SQL_SEARCHABLE, -1, 0, -1, -1, -1,
     SQL_CHAR, 0, 0},
    {"uuid", SQL_CHAR, 36, "'", "'", NULL, 0, SQL_PRED_BASIC, -1, 0, -1, -1, -1, SQL_CHAR, 0, 0},
    {"numeric", SQL_NUMERIC, 1000, NULL, NULL, "precision,scale", 0, SQL_PRED_BASIC, 0, 0, 0, 0,
     1000, SQL_NUMERIC, 0, 10},
    {"int4", SQL_INTEGER, 10, NULL, NULL, NULL, 0, SQL_PRED_BASIC, 0, 0, 0, 0, 0, SQL_INTEGER, 0,
     10},
    {"int2", SQL_SMALLINT, 5, NULL, NULL, NULL, 0, SQL_PRED_BASIC, 0, 0, 0, 0, 0, SQL_SMALLINT, 0,
     10},
    {"float4", SQL_REAL, 7, NULL, NULL, NULL, 0, SQL_PRED_BASIC, 0, 0, 0, -1, -1, SQL_REAL, 0, 10},
    {"float8", SQL_DOUBLE, 15, NULL, NULL, NULL, 0, SQL_PRED_BASIC, 0, 0, 0, -1, -1, SQL_DOUBLE, 0,
     10},
    {"varchar", SQL_VARCHAR, 10485760, "'", "'", "max length", 1, SQL_SEARCHABLE, -1, 0, -1, -1, -1,
     SQL_VARCHAR, 0, 0},
    {"date", SQL_TYPE_DATE, 10, "'", "'", NULL, 0, SQL_PRED_BASIC, -1, 0, -1, -1, -1, SQL_DATETIME,
     SQL_CODE_DATE, 0},
    {"time", SQL_TYPE_TIME, 8, "'", "'", NULL, 0, SQL_PRED_BASIC, -1, 0, -1, 0, 0, SQL_DATETIME,
     SQL_CODE_TIME, 0},
    {"timestamp", SQL_TYPE_TIMESTAMP, 26, "'", "'", NULL, 0, SQL_PRED_BASIC, -1, 0, -1, 0, 6,
     SQL_DATETIME, SQL_CODE_TIMESTAMP, 0},
    {"timestamptz", SQL_TYPE_TIMESTAMP, 26, "'", "'", NULL, 0, SQL_PRED_BASIC, -1, 0, -1, 0, 6,
     SQL_DATETIME, SQL_CODE_TIMESTAMP, 0},
    {"int8", SQL_BIGINT, 19, NULL, NULL, NULL, 0, SQL_PRED_BASIC, 0, 0, 0, 0, 0, SQL_BIGINT, 0, 10},
};
/* Computed from the array, so a row can be added without touching a count; a new row has to keep
   the order by DATA_TYPE. */
const int qn_pg_type_info_count = (int)(sizeof qn_pg_type_infos / sizeof qn_pg_type_infos[0]);
