/*
 * How statements are written for PostgreSQL: the printer's dialect hooks and
 * the escapes of a statement passed on as its text.
 *
 * Literals: dates, times and timestamps as typed literals (DATE '2024-01-31'),
 * binaries as '\x..'::bytea, intervals as INTERVAL '1-02' YEAR TO MONTH (a
 * negative one as the negation of its magnitude, which PostgreSQL reads the
 * same under every IntervalStyle), doubles as CAST(.. AS double precision)
 * so that they keep their type (PostgreSQL reads 2.5 as numeric).
 *
 * Names: an unquoted name is written unquoted, so PostgreSQL folds it to
 * lower case exactly as it does in a statement the application sends as its
 * text; a quoted name keeps its quotes and its case. An unquoted name that
 * PostgreSQL reserves (user, limit, offset ...) is written quoted in lower
 * case, the name PostgreSQL would have folded it to.
 *
 * Scalar functions: each catalogue function becomes the PostgreSQL
 * expression of the same result (the forms table below); an argument that
 * an expression reads more than once is computed once in a scalar subquery,
 * so that a parameter marker is never written twice. The functions without
 * such an expression are computed here, with the library's own function,
 * when every argument is a literal, and refused with
 * QN_PG_PRINT_UNSUPPORTED otherwise (docs/driver-postgresql-functions.md).
 */
#include "postgresql_dialect.h"

#include <ctype.h>
#include <math.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <time.h>

/* ---- argument conversions ---------------------------------------------- */

/* How a form reads each argument, one letter per argument:
 *   T text                      B the text's UTF-8 bytes (bytea)
 *   I integer, truncated        L bigint, truncated
 *   U a count read as unsigned (a negative one is very large), capped at
 *     the largest integer       C the low 8 bits of an integer
 *   V a start position: below 1 or NULL reads as 1
 *   D double precision          M numeric (exact)
 *   P timestamp                 N, S, A as given (a number, a date or
 *                                 time, anything)
 * The library reads integers as it truncates them (2.7 is 2); PostgreSQL's
 * own cast to integer rounds, hence trunc first. */
typedef struct conversion {
  char letter;
  const char *before, *after, *null_type;
} conversion;

/* What the NULL literal becomes in class V: a start not given. */
#define START_OF_NULL "1"

static const conversion conversions[] = {
    {'T', "CAST( ", " AS text)", "text"},
    {'B', "convert_to( CAST( ", " AS text), 'UTF8')", "bytea"},
    {'I', "CAST( trunc( CAST( ", " AS numeric) ) AS integer)", "integer"},
    {'L', "CAST( trunc( CAST( ", " AS numeric) ) AS bigint)", "bigint"},
    {'U', "CAST( least( ( CAST( trunc( CAST( ",
     " AS numeric) ) AS bigint) + 4294967296 ) % 4294967296, "
     "2147483647) AS integer)",
     "integer"},
    {'C', "( CAST( trunc( CAST( ", " AS numeric) ) AS integer) & 255)", "integer"},
    {'V', "greatest( CAST( trunc( CAST( ", " AS numeric) ) AS integer), 1)", "integer"},
    {'D', "CAST( ", " AS double precision)", "double precision"},
    {'M', "CAST( ", " AS numeric)", "numeric"},
    {'P', "CAST( ", " AS timestamp)", "timestamp"},
    {'N', "( ", " )", "double precision"},
    {'S', "( ", " )", "timestamp"},
    {'A', "( ", " )", NULL},
};

static const conversion *conversion_of(char letter) {
  for (size_t i = 0; i < sizeof conversions / sizeof conversions[0]; i++)
    if (conversions[i].letter == letter) return &conversions[i];
  return &conversions[sizeof conversions / sizeof conversions[0] - 1];
}

/* ---- the forms ---------------------------------------------------------- */

/* A function written as a PostgreSQL expression: $0 .. $9 stand for the
 * arguments, converted as classes says. count: the number of arguments the
 * form is for, -1 for any. An argument the text does not name is not
 * written (it must be a literal: CURRENT_TIME's precision). */
typedef struct pg_form {
  int32_t id;
  int count;
  const char *classes;
  const char *text;
} pg_form;

#define UPPER_LETTERS "'ABCDEFGHIJKLMNOPQRSTUVWXYZ'"
#define LOWER_LETTERS "'abcdefghijklmnopqrstuvwxyz'"
#define PI_DOUBLE "CAST( 3.14159 AS double precision)"
#define SUBSTRING_WITH_LENGTH                                                        \
  "CASE WHEN $0 IS NULL OR $1 IS NULL THEN NULL WHEN $2 < 0 THEN CAST( '' AS text) " \
  "WHEN $2 = 0 THEN substr( rtrim( $0 ), greatest( $1, 1 ) ) "                       \
  "ELSE substr( rtrim( $0 ), greatest( $1, 1 ), $2 ) END"

static const pg_form forms[] = {
    {QN_FN_ABS, 1, "N", "abs( $0 )"},
    {QN_FN_ACOS, 1, "D", "acos( $0 )"},
    /* The first byte, signed: 0 for the empty text. */
    {QN_FN_ASCII, 1, "B", "( ( get_byte( $0 || '\\x00'::bytea, 0 ) + 128 ) % 256 - 128 )"},
    {QN_FN_ASIN, 1, "D", "asin( $0 )"},
    {QN_FN_ATAN, 1, "D", "atan( $0 )"},
    {QN_FN_ATAN2, 2, "DD", "atan2( $0, $1 )"},
    {QN_FN_BIT_LENGTH, 1, "T", "bit_length( $0 )"},
    {QN_FN_SQL92_BIT_LENGTH, 1, "T", "bit_length( $0 )"},
    {QN_FN_CEILING, 1, "D", "CAST( ceiling( $0 ) AS integer)"},
    {QN_FN_CHAR, 1, "C", "CASE $0 WHEN 0 THEN CAST( '' AS text) ELSE chr( $0 ) END"},
    {QN_FN_CHAR_LENGTH, 1, "T", "octet_length( $0 )"},
    {QN_FN_SQL92_CHAR_LENGTH, 1, "T", "octet_length( $0 )"},
    {QN_FN_OCTET_LENGTH, 1, "T", "octet_length( $0 )"},
    {QN_FN_SQL92_OCTET_LENGTH, 1, "T", "octet_length( $0 )"},
    {QN_FN_CONCAT, 2, "TT", "( rtrim( $0 ) || rtrim( $1 ) )"},
    {QN_FN_COS, 1, "D", "cos( $0 )"},
    {QN_FN_COT, 1, "D", "( 1 / tan( $0 ) )"},
    {QN_FN_CURDATE, -1, "", "CURRENT_DATE"},
    {QN_FN_CURTIME, -1, "", "CAST( date_trunc( 'second', LOCALTIMESTAMP ) AS time)"},
    {QN_FN_CURRENT_TIMESTAMP, -1, "", "date_trunc( 'second', LOCALTIMESTAMP )"},
    {QN_FN_NOW, -1, "", "date_trunc( 'second', LOCALTIMESTAMP )"},
    {QN_FN_DATABASE, 0, "", "CAST( current_database() AS text)"},
    {QN_FN_USER, 0, "", "CAST( CURRENT_USER AS text)"},
    {QN_FN_DAYNAME, 1, "P", "to_char( $0, 'FMDay' )"},
    {QN_FN_MONTHNAME, 1, "P", "to_char( $0, 'FMMonth' )"},
    {QN_FN_DAYOFMONTH, 1, "P", "CAST( EXTRACT( DAY FROM $0 ) AS integer)"},
    {QN_FN_DAYOFWEEK, 1, "P", "( CAST( EXTRACT( DOW FROM $0 ) AS integer) + 1 )"},
    {QN_FN_DAYOFYEAR, 1, "P", "CAST( EXTRACT( DOY FROM $0 ) AS integer)"},
    {QN_FN_MONTH, 1, "P", "CAST( EXTRACT( MONTH FROM $0 ) AS integer)"},
    {QN_FN_QUARTER, 1, "P", "CAST( EXTRACT( QUARTER FROM $0 ) AS integer)"},
    {QN_FN_YEAR, 1, "P", "CAST( EXTRACT( YEAR FROM $0 ) AS integer)"},
    {QN_FN_HOUR, 1, "S", "CAST( EXTRACT( HOUR FROM $0 ) AS integer)"},
    {QN_FN_MINUTE, 1, "S", "CAST( EXTRACT( MINUTE FROM $0 ) AS integer)"},
    {QN_FN_SECOND, 1, "S", "CAST( trunc( EXTRACT( SECOND FROM $0 ) ) AS integer)"},
    /* Weeks begin on Sunday; week 1 holds 1 January. */
    {QN_FN_WEEK, 1, "P",
     "( ( CAST( EXTRACT( DOY FROM $0 ) AS integer) - 1 + CAST( EXTRACT( DOW FROM date_trunc( "
     "'year', $0 ) ) AS integer) ) / 7 + 1 )"},
    {QN_FN_DEGREES, 1, "D", "( $0 * 180 / " PI_DOUBLE " )"},
    {QN_FN_RADIANS, 1, "D", "( $0 * " PI_DOUBLE " / 180 )"},
    {QN_FN_PI, 0, "", PI_DOUBLE},
    {QN_FN_EXP, 1, "D", "exp( $0 )"},
    {QN_FN_FLOOR, 1, "D", "CAST( floor( $0 ) AS integer)"},
    {QN_FN_IFNULL, 2, "AA", "coalesce( $0, $1 )"},
    /* Both texts trimmed; k = 0 for a start of 0 or 1, start - 1 capped at
     * the length, all of the text for a negative start; a negative length
     * removes nothing. Each argument is named once, in the innermost
     * select. */
    {QN_FN_INSERT, 4, "TIIT",
     "( SELECT CASE WHEN qn_l IS NULL THEN NULL ELSE left( qn_a, qn_k ) || qn_b || substr( qn_a, "
     "CAST( least( CAST( qn_k AS bigint) + greatest( qn_l, 0 ) + 1, 2147483647 ) AS integer) ) END "
     "FROM ( SELECT "
     "qn_a, qn_b, qn_l, CASE WHEN qn_s < 0 THEN char_length( qn_a ) WHEN qn_s <= 1 THEN 0 WHEN "
     "qn_s > 1 THEN least( qn_s - 1, char_length( qn_a ) ) END AS qn_k FROM ( SELECT rtrim( $0 ) "
     "AS qn_a, $1 AS qn_s, $2 AS qn_l, rtrim( $3 ) AS qn_b ) AS qn_i1 ) AS qn_i2 )"},
    {QN_FN_LCASE, 1, "T", "translate( $0, " UPPER_LETTERS ", " LOWER_LETTERS " )"},
    {QN_FN_SQL92_LOWER, 1, "T", "translate( $0, " UPPER_LETTERS ", " LOWER_LETTERS " )"},
    {QN_FN_UCASE, 1, "T", "translate( $0, " LOWER_LETTERS ", " UPPER_LETTERS " )"},
    {QN_FN_SQL92_UPPER, 1, "T", "translate( $0, " LOWER_LETTERS ", " UPPER_LETTERS " )"},
    {QN_FN_LEFT, 2, "TU", "left( $0, $1 )"},
    {QN_FN_RIGHT, 2, "TU", "right( rtrim( $0 ), $1 )"},
    {QN_FN_LENGTH, 1, "T", "octet_length( rtrim( $0 ) )"},
    /* Positions count bytes, as the library's do: the texts are compared
     * as their UTF-8 bytes. */
    {QN_FN_LOCATE, 2, "BB", "position( $0 IN $1 )"},
    {QN_FN_LOCATE, 3, "BBV",
     "CASE WHEN $0 IS NULL OR $1 IS NULL THEN NULL WHEN $2 > octet_length( $1 ) THEN 0 WHEN "
     "position( $0 IN substring( $1 FROM $2 ) ) = 0 "
     "THEN 0 ELSE position( $0 IN substring( $1 FROM $2 ) ) + $2 - 1 END"},
    {QN_FN_POSITION, 2, "TB", "position( convert_to( rtrim( $0 ), 'UTF8' ) IN $1 )"},
    {QN_FN_SQL92_POSITION, 2, "TB", "position( convert_to( rtrim( $0 ), 'UTF8' ) IN $1 )"},
    {QN_FN_LOG, 1, "D", "ln( $0 )"},
    {QN_FN_LOG10, 1, "D", "log( $0 )"},
    {QN_FN_LTRIM, 1, "T", "ltrim( $0 )"},
    {QN_FN_RTRIM, 1, "T", "rtrim( $0 )"},
    {QN_FN_MOD, 2, "LL", "mod( $0, $1 )"},
    {QN_FN_POWER, 2, "DI", "power( $0, $1 )"},
    {QN_FN_REPEAT, 2, "TI", "repeat( rtrim( $0 ), $1 )"},
    {QN_FN_REPLACE, 3, "TTT", "replace( rtrim( $0 ), rtrim( $1 ), rtrim( $2 ) )"},
    {QN_FN_ROUND, 2, "MI", "CAST( round( $0, $1 ) AS double precision)"},
    {QN_FN_TRUNCATE, 2, "MI", "CAST( trunc( $0, $1 ) AS double precision)"},
    /* -1 unless 0 <= x, so NaN gives -1 (PostgreSQL orders NaN above every
     * number). */
    {QN_FN_SIGN, 1, "D",
     "CASE WHEN $0 IS NULL THEN NULL WHEN $0 = 'NaN' THEN -1 WHEN $0 > 0 THEN 1 WHEN $0 = 0 THEN 0 "
     "ELSE -1 END"},
    {QN_FN_SIN, 1, "D", "sin( $0 )"},
    {QN_FN_SPACE, 1, "I", "repeat( ' ', $0 )"},
    {QN_FN_SQRT, 1, "D", "sqrt( $0 )"},
    {QN_FN_TAN, 1, "D", "tan( $0 )"},
    /* The text trimmed; a start past it (or negative) gives the empty text;
     * a length of 0 reads as none, a negative one gives the empty text. */
    {QN_FN_SUBSTRING, 2, "TU", "substr( rtrim( $0 ), $1 )"},
    {QN_FN_SQL92_SUBSTRING, 2, "TU", "substr( rtrim( $0 ), $1 )"},
    {QN_FN_SUBSTRING, 3, "TUI", SUBSTRING_WITH_LENGTH},
    {QN_FN_SQL92_SUBSTRING, 3, "TUI", SUBSTRING_WITH_LENGTH},
};

static const pg_form *form_of(int32_t id, int count) {
  for (size_t i = 0; i < sizeof forms / sizeof forms[0]; i++)
    if (forms[i].id == id && (forms[i].count == count || forms[i].count < 0)) return &forms[i];
  return NULL;
}

/* ---- arguments ----------------------------------------------------------- */

typedef struct call_args {
  const void *node[QN_FUNCTION_MAX_ARGS];
  int count;
} call_args;

/* The arguments in order: the list of an ODBC function, the operands of an
 * SQL-92 form. */
static void gather(const node_scalar_function *f, call_args *a) {
  a->count = 0;
  if (f->function_id < 0) {
    const node_header *operands[] = {f->operand1, f->operand2, f->operand3};
    for (int i = 0; i < 3 && operands[i] != NULL; i++) a->node[a->count++] = operands[i];
    return;
  }
  if (f->arguments == NULL) return;
  for (ListNode *item = ListFirst(f->arguments->list);
       item != NULL && a->count < QN_FUNCTION_MAX_ARGS; item = ListNext(item))
    a->node[a->count++] = ListData(item);
}

static int is_literal(const void *node) {
  return node != NULL && ((const node_header *)node)->kind == NODE_VALUE;
}

static int is_null_literal(const void *node) {
  const Value *v = node;
  return is_literal(node) && (v->value_type == VT_NULL || v->null_indicator != 0);
}

static int all_literal(const call_args *a) {
  for (int i = 0; i < a->count; i++)
    if (!is_literal(a->node[i])) return 0;
  return 1;
}

/* The text of a keyword operand (TIMESTAMPADD's interval, CONVERT's type):
 * a column name of one identifier; null for any other node. */
static const char *keyword_of(const void *node) {
  const node_column_name *c = node;
  if (c == NULL || c->kind != NODE_COLUMN_NAME || c->column == NULL ||
      c->column->kind != NODE_IDENTIFIER)
    return NULL;
  return ((const node_identifier *)c->column)->text;
}

/* ---- writing ------------------------------------------------------------- */

static int out(PrintCallback callback, const qn_print_dialect *d, const char *text) {
  return callback(text, d->user_data);
}

/* Writes length bytes of text as one or more pieces. */
static int out_span(PrintCallback callback, const qn_print_dialect *d, const char *text,
                    size_t length) {
  char piece[256];
  while (length > 0) {
    size_t n = length < sizeof piece - 1 ? length : sizeof piece - 1;
    memcpy(piece, text, n);
    piece[n] = '\0';
    int rc = out(callback, d, piece);
    if (rc != 0) return rc;
    text += n;
    length -= n;
  }
  return 0;
}

/* One argument converted as its class says; the NULL literal as a NULL of
 * the class's type, so that PostgreSQL can choose the function. */
static int write_argument(const void *arg, char letter, const qn_print_dialect *d,
                          PrintCallback callback, int mode) {
  const conversion *c = conversion_of(letter);
  int rc;
  if (is_null_literal(arg)) {
    if (letter == 'V') return out(callback, d, START_OF_NULL);
    if (c->null_type == NULL) return out(callback, d, " NULL ");
    if ((rc = out(callback, d, "CAST( NULL AS ")) != 0) return rc;
    if ((rc = out(callback, d, c->null_type)) != 0) return rc;
    return out(callback, d, ")");
  }
  if ((rc = out(callback, d, c->before)) != 0) return rc;
  if ((rc = sql92_print_expression_ex(arg, callback, (void *)d, mode)) != 0) return rc;
  return out(callback, d, c->after);
}

/* Writes a form: in place when it names each argument at most once, else
 * as a scalar subquery that computes each named argument once. */
static int write_form(const pg_form *form, const call_args *a, const qn_print_dialect *d,
                      PrintCallback callback, int mode) {
  int uses[QN_FUNCTION_MAX_ARGS] = {0};
  int repeated = 0, last = -1;
  for (const char *p = form->text; *p; p++) {
    if (p[0] == '$' && p[1] >= '0' && p[1] <= '9') {
      int k = p[1] - '0';
      if (k >= a->count || k >= (int)strlen(form->classes)) return QN_PG_PRINT_UNSUPPORTED;
      if (++uses[k] > 1) repeated = 1;
      /* Parameter markers are numbered in the order they are written: in
       * place, the arguments must come in their own order. */
      if (k < last) repeated = 1;
      last = k;
    }
  }
  /* An argument the form leaves out is dropped: only a literal may be, so
   * that no parameter marker goes missing. */
  for (int k = 0; k < a->count; k++)
    if (uses[k] == 0 && !is_literal(a->node[k])) return QN_PG_PRINT_UNSUPPORTED;
  int rc;
  if (repeated && (rc = out(callback, d, " ( SELECT ")) != 0) return rc;
  if (!repeated && (rc = out(callback, d, " ")) != 0) return rc;
  const char *start = form->text;
  for (const char *p = form->text;; p++) {
    int end = *p == '\0';
    if (!end && !(p[0] == '$' && p[1] >= '0' && p[1] <= '9')) continue;
    if ((rc = out_span(callback, d, start, (size_t)(p - start))) != 0) return rc;
    if (end) break;
    int k = p[1] - '0';
    if (repeated) {
      char name[16];
      snprintf(name, sizeof name, "qn_a%d", k);
      rc = out(callback, d, name);
    } else {
      rc = write_argument(a->node[k], form->classes[k], d, callback, mode);
    }
    if (rc != 0) return rc;
    p++;
    start = p + 1;
  }
  if (repeated) {
    if ((rc = out(callback, d, " FROM ( SELECT ")) != 0) return rc;
    int first = 1;
    for (int k = 0; k < a->count; k++) {
      if (uses[k] == 0) continue;
      if (!first && (rc = out(callback, d, ", ")) != 0) return rc;
      first = 0;
      if ((rc = write_argument(a->node[k], form->classes[k], d, callback, mode)) != 0) return rc;
      char name[24];
      snprintf(name, sizeof name, " AS qn_a%d", k);
      if ((rc = out(callback, d, name)) != 0) return rc;
    }
    if ((rc = out(callback, d, " ) AS qn_args )")) != 0) return rc;
  }
  return out(callback, d, " ");
}

/* ---- literals ------------------------------------------------------------ */

static const char *type_of_value(int32_t value_type) {
  switch (value_type) {
    case VT_INTEGER:
    case VT_BIT:
      return "integer";
    case VT_BIGINT:
      return "bigint";
    case VT_DOUBLE:
      return "double precision";
    case VT_NUMERIC:
      return "numeric";
    case VT_DATE:
      return "date";
    case VT_TIME:
      return "time";
    case VT_TIMESTAMP:
      return "timestamp";
    case VT_BINARY:
    case VT_LONG_BINARY:
      return "bytea";
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
      return "interval";
    default:
      return "text";
  }
}

/* A double as PostgreSQL reads it back as the same double. */
static int write_double(double x, const qn_print_dialect *d, PrintCallback callback) {
  char text[QN_TEXT_SIZE_DOUBLE + 64];
  if (isnan(x))
    snprintf(text, sizeof text, " CAST( 'NaN' AS double precision) ");
  else if (isinf(x))
    snprintf(text, sizeof text, " CAST( '%sInfinity' AS double precision) ", x < 0 ? "-" : "");
  else
    snprintf(text, sizeof text, " CAST( %.17g AS double precision) ", x);
  return out(callback, d, text);
}

/* A value the driver computed, written as a typed literal. */
static int write_result(const Value *v, const qn_print_dialect *d, PrintCallback callback,
                        mem_handle *memory) {
  int rc;
  if (v->null_indicator != 0 || v->value_type == VT_NULL) {
    if (v->value_type == VT_NULL) return out(callback, d, " NULL ");
    if ((rc = out(callback, d, " CAST( NULL AS ")) != 0) return rc;
    if ((rc = out(callback, d, type_of_value(v->value_type))) != 0) return rc;
    return out(callback, d, ") ");
  }
  if (v->value_type == VT_DOUBLE) return write_double(v->data.double_value, d, callback);
  if (v->value_type == VT_TIMESTAMP && v->data.timestamp_value.fraction != 0) {
    const SQL_TIMESTAMP_STRUCT *t = &v->data.timestamp_value;
    char text[96];
    snprintf(text, sizeof text, " TIMESTAMP '%04d-%02u-%02u %02u:%02u:%02u.%09lu' ", (int)t->year,
             (unsigned)t->month, (unsigned)t->day, (unsigned)t->hour, (unsigned)t->minute,
             (unsigned)t->second, (unsigned long)t->fraction);
    return out(callback, d, text);
  }
  size_t size = QN_TEXT_SIZE_FIXED + 64;
  if (v->value_type == VT_CHAR) size += QN_TEXT_SIZE_CHAR(v->length > 0 ? v->length : 0);
  if (v->value_type == VT_BINARY) size += QN_TEXT_SIZE_BINARY(v->data_size > 0 ? v->data_size : 0);
  char *buffer = qn_mem_alloc(memory, size);
  if (buffer == NULL) return QN_PG_PRINT_EVALUATION_FAILED;
  const char *text = value_as_text_ex(v, buffer, d->date_prefix, d->date_suffix, d->time_prefix,
                                      d->time_suffix, d->timestamp_prefix, d->timestamp_suffix,
                                      d->binary_prefix, d->binary_suffix, 0);
  switch (v->value_type) {
    case VT_DATE:
    case VT_TIME:
    case VT_TIMESTAMP:
    case VT_BINARY:
      if ((rc = out(callback, d, " ")) != 0) return rc;
      if ((rc = out(callback, d, text)) != 0) return rc;
      return out(callback, d, " ");
    default:
      break;
  }
  if ((rc = out(callback, d, " CAST( ")) != 0) return rc;
  if (v->value_type == VT_NUMERIC && (rc = out(callback, d, "'")) != 0) return rc;
  if ((rc = out(callback, d, text)) != 0) return rc;
  if (v->value_type == VT_NUMERIC && (rc = out(callback, d, "'")) != 0) return rc;
  if ((rc = out(callback, d, " AS ")) != 0) return rc;
  if ((rc = out(callback, d, type_of_value(v->value_type))) != 0) return rc;
  return out(callback, d, ") ");
}

static Value *passed_through(void *node, ExecContext *ctx, intptr_t w1, void *w2, intptr_t w3) {
  (void)ctx;
  (void)w1;
  (void)w2;
  (void)w3;
  return node;
}

/* Computes a call on literal arguments with the library's function and
 * writes the result as a literal. The current-date functions would read
 * the instant of the print; none of them comes here (each has a form). */
static int evaluate_call(int32_t id, const call_args *a, const qn_print_dialect *d,
                         PrintCallback callback) {
  const FunctionInfo *info = sql92_get_function_info(id);
  if (info == NULL) return QN_PG_PRINT_UNSUPPORTED;
  mem_handle *memory = qn_mem_alloc_handle(NULL);
  if (memory == NULL) return QN_PG_PRINT_EVALUATION_FAILED;
  diag_parent_object parent;
  memset(&parent, 0, sizeof parent);
  parent.odbc_version = 3;
  driver_connection connection;
  memset(&connection, 0, sizeof connection);
  connection.memory = memory;
  driver_statement statement;
  memset(&statement, 0, sizeof statement);
  statement.connection = &connection;
  statement.error_header = CreateErrorHeader(memory, &parent);
  statement.clock = time(NULL);
  ExecContext ctx;
  memset(&ctx, 0, sizeof ctx);
  ctx.statement = &statement;
  ctx.memory = memory;
  ctx.evaluate = passed_through;
  Value *args[QN_FUNCTION_MAX_ARGS];
  for (int i = 0; i < a->count; i++) args[i] = (Value *)a->node[i];
  Value *volatile result = NULL;
  volatile int failed = statement.error_header == NULL;
  if (!failed) {
    if (setjmp(ctx.jump_buffer) == 0)
      result = execute_function(info, &ctx, a->count, args, 0, NULL);
    else
      failed = 1;
  }
  int rc = failed || result == NULL ? QN_PG_PRINT_EVALUATION_FAILED
                                    : write_result(result, d, callback, memory);
  qn_mem_release_handle(memory);
  return rc;
}

/* ---- the functions with forms of their own ------------------------------- */

/* PostgreSQL's name of an ODBC type keyword of CONVERT; null for none. */
static const char *convert_type(const char *keyword) {
  static const struct {
    const char *keyword, *type;
  } types[] = {
      {"SQL_BIGINT", "bigint"},
      {"SQL_BINARY", "bytea"},
      {"SQL_VARBINARY", "bytea"},
      {"SQL_LONGVARBINARY", "bytea"},
      {"SQL_BIT", "boolean"},
      {"SQL_CHAR", "text"},
      {"SQL_VARCHAR", "text"},
      {"SQL_LONGVARCHAR", "text"},
      {"SQL_WCHAR", "text"},
      {"SQL_WVARCHAR", "text"},
      {"SQL_WLONGVARCHAR", "text"},
      {"SQL_DATE", "date"},
      {"SQL_TYPE_DATE", "date"},
      {"SQL_DECIMAL", "numeric"},
      {"SQL_NUMERIC", "numeric"},
      {"SQL_DOUBLE", "double precision"},
      {"SQL_FLOAT", "double precision"},
      {"SQL_REAL", "real"},
      {"SQL_INTEGER", "integer"},
      {"SQL_SMALLINT", "smallint"},
      {"SQL_TINYINT", "smallint"},
      {"SQL_TIME", "time"},
      {"SQL_TYPE_TIME", "time"},
      {"SQL_TIMESTAMP", "timestamp"},
      {"SQL_TYPE_TIMESTAMP", "timestamp"},
      {"SQL_GUID", "uuid"},
  };
  if (keyword == NULL) return NULL;
  for (size_t i = 0; i < sizeof types / sizeof types[0]; i++)
    if (strcasecmp(keyword, types[i].keyword) == 0) return types[i].type;
  if (strncasecmp(keyword, "SQL_INTERVAL_", 13) == 0) return "interval";
  return NULL;
}

/* The step of one TIMESTAMPADD unit and the seconds of one TIMESTAMPDIFF
 * unit (0 for the month-counted units, whose months are in months). */
typedef struct interval_unit {
  const char *keyword, *step, *seconds;
  int months;
} interval_unit;

static const interval_unit units[] = {
    {"SQL_TSI_FRAC_SECOND", NULL, NULL, 0},
    {"SQL_TSI_SECOND", "INTERVAL '1 second'", "1", 0},
    {"SQL_TSI_MINUTE", "INTERVAL '1 minute'", "60", 0},
    {"SQL_TSI_HOUR", "INTERVAL '1 hour'", "3600", 0},
    {"SQL_TSI_DAY", "INTERVAL '1 day'", "86400", 0},
    {"SQL_TSI_WEEK", "INTERVAL '7 days'", "604800", 0},
    {"SQL_TSI_MONTH", "INTERVAL '1 month'", NULL, 1},
    {"SQL_TSI_QUARTER", "INTERVAL '3 months'", NULL, 3},
    {"SQL_TSI_YEAR", "INTERVAL '1 year'", NULL, 12},
};

static const interval_unit *unit_of(const char *keyword) {
  if (keyword == NULL) return NULL;
  for (size_t i = 0; i < sizeof units / sizeof units[0]; i++)
    if (strcmp(keyword, units[i].keyword) == 0) return &units[i];
  return NULL;
}

/* Writes a form built here for one call (the text at most a few hundred
 * bytes). */
static int write_built(const char *classes, const char *text, const call_args *a,
                       const qn_print_dialect *d, PrintCallback callback, int mode) {
  pg_form form = {0, a->count, classes, text};
  return write_form(&form, a, d, callback, mode);
}

/* The arguments after the keyword operand (the first), which is written as
 * part of the form rather than as a value. */
static call_args after_keyword(const call_args *a) {
  call_args rest;
  rest.count = a->count > 0 ? a->count - 1 : 0;
  for (int i = 0; i < rest.count; i++) rest.node[i] = a->node[i + 1];
  return rest;
}

static int write_timestampadd(const call_args *a, const qn_print_dialect *d, PrintCallback callback,
                              int mode) {
  const interval_unit *unit = a->count == 3 ? unit_of(keyword_of(a->node[0])) : NULL;
  if (unit == NULL) return QN_PRINT_NOT_HANDLED;
  char text[256];
  if (unit->step == NULL)
    snprintf(text, sizeof text,
             "( CAST( $0 AS double precision) / 1000000000 * INTERVAL '1 second' + $1 )");
  else
    snprintf(text, sizeof text, "( $0 * %s + $1 )", unit->step);
  call_args rest = after_keyword(a);
  return write_built("IP", text, &rest, d, callback, mode);
}

static int write_timestampdiff(const call_args *a, const qn_print_dialect *d,
                               PrintCallback callback, int mode) {
  const interval_unit *unit = a->count == 3 ? unit_of(keyword_of(a->node[0])) : NULL;
  if (unit == NULL) return QN_PRINT_NOT_HANDLED;
  char text[1024];
  if (unit->months == 0) /* The exact elapsed time in seconds, truncated toward zero in the unit. */
    snprintf(text, sizeof text,
             "CAST( trunc( ( 0 - EXTRACT( EPOCH FROM ( $0 - $1 ) ) ) %s %s ) AS integer)",
             unit->seconds == NULL ? "*" : "/",
             unit->seconds == NULL ? "1000000000" : unit->seconds);
  else
    /* The largest n for which the earlier + n months (the day kept or moved
     * to the month's end) is not past the later: the months between their
     * months, less one when that many overshoot; signed as end - start. */
    snprintf(
        text, sizeof text,
        "( SELECT qn_sg * ( ( qn_m - CASE WHEN qn_lo + qn_m * INTERVAL '1 month' > qn_hi THEN 1 "
        "ELSE 0 END ) / %d ) FROM ( SELECT qn_lo, qn_hi, qn_sg, CAST( ( EXTRACT( YEAR FROM "
        "qn_hi ) - EXTRACT( YEAR FROM qn_lo ) ) * 12 + EXTRACT( MONTH FROM qn_hi ) - EXTRACT( "
        "MONTH FROM qn_lo ) AS integer) AS qn_m FROM ( SELECT least( qn_s, qn_e ) AS qn_lo, "
        "greatest( qn_s, qn_e ) AS qn_hi, CASE WHEN qn_s > qn_e THEN -1 WHEN qn_s <= qn_e THEN "
        "1 END AS qn_sg FROM ( SELECT $0 AS qn_s, $1 AS qn_e ) AS qn_d1 ) AS qn_d2 ) AS qn_d3 "
        ")",
        unit->months);
  call_args rest = after_keyword(a);
  return write_built("PP", text, &rest, d, callback, mode);
}

static int write_extract(const call_args *a, const qn_print_dialect *d, PrintCallback callback,
                         int mode) {
  static const char *const fields[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
  const Value *field = a->count == 2 && is_literal(a->node[0]) ? a->node[0] : NULL;
  if (field == NULL || field->value_type != VT_INTEGER || field->data.int_value < 0 ||
      field->data.int_value > 5)
    return QN_PRINT_NOT_HANDLED;
  /* An interval's count is the whole interval in the unit, not its field:
   * a literal one is computed here. */
  const Value *source = is_literal(a->node[1]) ? a->node[1] : NULL;
  if (source != NULL &&
      (source->value_type == VT_INTERVAL_YM || source->value_type == VT_INTERVAL_DS))
    return QN_PRINT_NOT_HANDLED;
  char text[128];
  snprintf(text, sizeof text, "CAST( trunc( EXTRACT( %s FROM $0 ) ) AS integer)",
           fields[field->data.int_value]);
  call_args rest = after_keyword(a);
  return write_built("S", text, &rest, d, callback, mode);
}

static int write_convert(const call_args *a, const qn_print_dialect *d, PrintCallback callback,
                         int mode) {
  const char *type = a->count == 2 ? convert_type(keyword_of(a->node[1])) : NULL;
  if (type == NULL) return QN_PG_PRINT_UNSUPPORTED;
  char text[96];
  snprintf(text, sizeof text, "CAST( $0 AS %s)", type);
  /* The type keyword is not a value: it is written as the type. */
  call_args one = *a;
  one.count = 1;
  return write_built("A", text, &one, d, callback, mode);
}

static int write_function(const node_scalar_function *f, const qn_print_dialect *d,
                          PrintCallback callback, int mode) {
  if (f->function_id == QN_FN_SQL92_TRIM) return QN_PRINT_NOT_HANDLED; /* SQL-92's TRIM */
  int32_t id = (int32_t)f->function_id;
  call_args a;
  gather(f, &a);
  int rc = QN_PRINT_NOT_HANDLED;
  switch (id) {
    case QN_FN_TIMESTAMPADD:
      rc = write_timestampadd(&a, d, callback, mode);
      break;
    case QN_FN_TIMESTAMPDIFF:
      rc = write_timestampdiff(&a, d, callback, mode);
      break;
    case QN_FN_EXTRACT:
      rc = write_extract(&a, d, callback, mode);
      break;
    case QN_FN_CONVERT:
      return write_convert(&a, d, callback, mode);
    default: {
      const pg_form *form = form_of(id, a.count);
      if (form != NULL) return write_form(form, &a, d, callback, mode);
    }
  }
  if (rc != QN_PRINT_NOT_HANDLED) return rc;
  /* No expression of the same result: computed here, or refused. */
  if (!all_literal(&a)) return QN_PG_PRINT_UNSUPPORTED;
  return evaluate_call(id, &a, d, callback);
}

/* ---- the hooks ----------------------------------------------------------- */

static int write_value(const Value *v, const qn_print_dialect *d, PrintCallback callback,
                       int mode) {
  if (v->value_type == VT_DOUBLE && v->null_indicator == 0)
    return write_double(v->data.double_value, d, callback);
  if (v->value_type == VT_BIGINT && v->null_indicator == 0) {
    char text[64];
    snprintf(text, sizeof text, " CAST( %lld AS bigint) ", (long long)v->data.bigint_value);
    return out(callback, d, text);
  }
  if ((v->value_type == VT_INTERVAL_YM || v->value_type == VT_INTERVAL_DS) &&
      v->null_indicator == 0 && v->data.interval_value.interval_sign == SQL_TRUE) {
    /* -(magnitude): PostgreSQL's default IntervalStyle would read a
     * leading minus as the sign of the first field only. */
    Value magnitude = *v;
    magnitude.data.interval_value.interval_sign = SQL_FALSE;
    int rc = out(callback, d, " ( - ");
    if (rc == 0)
      rc =
          sql92_print_expression_ex(&magnitude, callback, (void *)d, mode | QN_PRINT_STANDARD_ROOT);
    return rc != 0 ? rc : out(callback, d, " ) ");
  }
  return QN_PRINT_NOT_HANDLED;
}

static int discard(const char *piece, void *user) {
  (void)piece;
  (void)user;
  return 0;
}

int qn_pg_writes_function(const void *function) {
  qn_print_dialect d;
  memset(&d, 0, sizeof d);
  qn_pg_dialect(&d);
  d.size = sizeof d;
  int ignored = 0;
  d.user_data = &ignored;
  int rc = sql92_print_expression_ex(function, discard, &d, QN_PRINT_PASS | QN_PRINT_DIALECT);
  return rc != QN_PG_PRINT_UNSUPPORTED && rc != QN_PG_PRINT_EVALUATION_FAILED;
}

static int node_hook(const void *node, const qn_print_dialect *d, PrintCallback callback,
                     int mode) {
  const node_header *n = node;
  if (n->kind == NODE_VALUE) return write_value(node, d, callback, mode);
  if (n->kind == NODE_SCALAR_FUNCTION) return write_function(node, d, callback, mode);
  return QN_PRINT_NOT_HANDLED;
}

/* The words PostgreSQL reserves, which an unquoted name cannot be. */
static int is_reserved(const char *name) {
  static const char *const words[] = {"all",
                                      "analyse",
                                      "analyze",
                                      "and",
                                      "any",
                                      "array",
                                      "as",
                                      "asc",
                                      "asymmetric",
                                      "authorization",
                                      "binary",
                                      "both",
                                      "case",
                                      "cast",
                                      "check",
                                      "collate",
                                      "collation",
                                      "column",
                                      "concurrently",
                                      "constraint",
                                      "create",
                                      "cross",
                                      "current_catalog",
                                      "current_date",
                                      "current_role",
                                      "current_schema",
                                      "current_time",
                                      "current_timestamp",
                                      "current_user",
                                      "default",
                                      "deferrable",
                                      "desc",
                                      "distinct",
                                      "do",
                                      "else",
                                      "end",
                                      "except",
                                      "false",
                                      "fetch",
                                      "for",
                                      "foreign",
                                      "freeze",
                                      "from",
                                      "full",
                                      "grant",
                                      "group",
                                      "having",
                                      "ilike",
                                      "in",
                                      "initially",
                                      "inner",
                                      "intersect",
                                      "into",
                                      "is",
                                      "isnull",
                                      "join",
                                      "lateral",
                                      "leading",
                                      "left",
                                      "like",
                                      "limit",
                                      "localtime",
                                      "localtimestamp",
                                      "natural",
                                      "not",
                                      "notnull",
                                      "null",
                                      "offset",
                                      "on",
                                      "only",
                                      "or",
                                      "order",
                                      "outer",
                                      "overlaps",
                                      "placing",
                                      "primary",
                                      "references",
                                      "returning",
                                      "right",
                                      "select",
                                      "session_user",
                                      "similar",
                                      "some",
                                      "symmetric",
                                      "table",
                                      "tablesample",
                                      "then",
                                      "to",
                                      "trailing",
                                      "true",
                                      "union",
                                      "unique",
                                      "user",
                                      "using",
                                      "variadic",
                                      "verbose",
                                      "when",
                                      "where",
                                      "window",
                                      "with"};
  for (size_t i = 0; i < sizeof words / sizeof words[0]; i++)
    if (strcasecmp(name, words[i]) == 0) return 1;
  return 0;
}

static const char *identifier(const node_identifier *id, char *buffer, size_t size, void *user) {
  (void)user;
  if (id->quoted || id->text == NULL || !is_reserved(id->text)) return NULL;
  size_t k = 0;
  buffer[k++] = '"';
  for (const char *c = id->text; *c && k + 2 < size; c++)
    buffer[k++] = (char)tolower((unsigned char)*c);
  buffer[k++] = '"';
  buffer[k] = '\0';
  return buffer;
}

/* " time(p) " and the like: PostgreSQL keeps at most 6 fraction digits. */
static const char *with_fraction(const char *word, intptr_t digits, char *buffer, size_t size) {
  if (digits <= 0) {
    snprintf(buffer, size, " %s ", word);
  } else {
    snprintf(buffer, size, " %s(%d) ", word, (int)(digits > 6 ? 6 : digits));
  }
  return buffer;
}

static const char *data_type(const node_data_type *type, char *buffer, size_t size, void *user) {
  (void)user;
  intptr_t seconds = type->seconds_precision;
  const node_precision_scale *ps = (const node_precision_scale *)type->precision_scale;
  switch (type->sql_type) {
    case SQL_DOUBLE:
    case SQL_FLOAT:
      return " double precision ";
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      return " text ";
    case SQL_WCHAR:
      snprintf(buffer, size, " char(%d) ", (int)(type->length > 0 ? type->length : 1));
      return buffer;
    case SQL_WVARCHAR:
      if (type->length <= 0) return " varchar ";
      snprintf(buffer, size, " varchar(%d) ", (int)type->length);
      return buffer;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return " bytea ";
    case SQL_BIT:
      return " boolean ";
    case SQL_TINYINT:
      return " smallint ";
    case SQL_GUID:
      return " uuid ";
    case SQL_TIME:
    case SQL_TYPE_TIME:
      return with_fraction("time", type->length, buffer, size);
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
      return with_fraction("timestamp", type->length, buffer, size);
    /* PostgreSQL takes no leading field precision; the seconds keep at most
     * 6 fraction digits. */
    case SQL_INTERVAL_YEAR:
      return " interval year ";
    case SQL_INTERVAL_MONTH:
      return " interval month ";
    case SQL_INTERVAL_DAY:
      return " interval day ";
    case SQL_INTERVAL_HOUR:
      return " interval hour ";
    case SQL_INTERVAL_MINUTE:
      return " interval minute ";
    case SQL_INTERVAL_YEAR_TO_MONTH:
      return " interval year to month ";
    case SQL_INTERVAL_DAY_TO_HOUR:
      return " interval day to hour ";
    case SQL_INTERVAL_DAY_TO_MINUTE:
      return " interval day to minute ";
    case SQL_INTERVAL_HOUR_TO_MINUTE:
      return " interval hour to minute ";
    case SQL_INTERVAL_SECOND:
      return with_fraction("interval second", ps != NULL ? ps->scale : 0, buffer, size);
    case SQL_INTERVAL_DAY_TO_SECOND:
      return with_fraction("interval day to second", seconds, buffer, size);
    case SQL_INTERVAL_HOUR_TO_SECOND:
      return with_fraction("interval hour to second", seconds, buffer, size);
    case SQL_INTERVAL_MINUTE_TO_SECOND:
      return with_fraction("interval minute to second", seconds, buffer, size);
    default:
      return NULL; /* CHARACTER(n), VARCHAR(n), NUMERIC(p,s) ... as SQL-92 writes them */
  }
}

void qn_pg_dialect(qn_print_dialect *d) {
  d->node = node_hook;
  d->node_kinds = QN_PRINT_KIND_BIT(NODE_SCALAR_FUNCTION) | QN_PRINT_KIND_BIT(NODE_VALUE);
  d->function_name = NULL;
  d->identifier = identifier;
  d->data_type = data_type;
  d->date_prefix = "DATE '";
  d->time_prefix = "TIME '";
  d->timestamp_prefix = "TIMESTAMP '";
  d->date_suffix = d->time_suffix = d->timestamp_suffix = "'";
  d->binary_prefix = "'\\x";
  d->binary_suffix = "'::bytea";
  d->interval_prefix = "INTERVAL '";
  d->interval_suffix = "'";
  d->flags = QN_PRINT_INTERVAL_QUALIFIER;
}

/* ---- escapes of a statement passed on ------------------------------------ */

/* The {fn} names whose PostgreSQL function of another name takes the same
 * arguments and gives the same result; every other name is kept. */
static const char *escape_function(const char *name, void *user) {
  static const struct {
    const char *odbc, *engine;
  } renames[] = {
      {"UCASE", "upper"},    {"LCASE", "lower"},     {"LOG", "ln"},
      {"TRUNCATE", "trunc"}, {"IFNULL", "coalesce"}, {"DATABASE", "current_database"},
      {"CHAR", "chr"},
  };
  (void)user;
  if (name == NULL) return NULL;
  for (size_t i = 0; i < sizeof renames / sizeof renames[0]; i++)
    if (strcasecmp(name, renames[i].odbc) == 0) return renames[i].engine;
  return NULL;
}

/* PostgreSQL reads the default literal words (DATE '...', TIME '...',
 * TIMESTAMP '...'), so the literal affixes keep the defaults. */
const qs_escape_hooks qn_pg_escapes = {escape_function, NULL, NULL};
