/*
 * Literals, range-checked as they are read (the library's constructors do
 * not): numbers through MakeInteger, MakeNumeric and MakeFloat (22003 for a
 * number no value holds), dates, times and timestamps through MakeLiteral
 * (22007 for a text not of ODBC's shape, 22008 for a field out of range),
 * intervals through MakeInterval with IntervalParts (22015 for a component
 * or total beyond 32 bits).
 */
#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sql/sql.h"

/* A number: an integer, an exact numeric or a double by the literal
 * constructors' rules. A number no value can hold (1e999, an exact numeric
 * beyond 38 digits) is refused with 22003 rather than read as infinity or
 * as a cut magnitude. */
node_header *qp_number_literal(parser *p, char *text) {
  Value *v;
  if (strpbrk(text, "eE") != NULL) {
    v = MakeFloat(text, p->memory);
    if (v != NULL && v->value_type == VT_DOUBLE && !isfinite(v->data.double_value))
      qp_refuse(p, "22003", "Numeric value out of range at position %d: %.40s",
                (int)p->tok_start + 1, text);
    if (v == NULL) qp_syntax(p, "out of memory");
    return (node_header *)v;
  }
  char *dot = strchr(text, '.');
  if (dot != NULL) *dot = '\0'; /* the token's scratch text: split in place */
  const char *ip = text, *fp = dot ? dot + 1 : "";
  const char *lead = ip;
  while (*lead == '0') lead++;
  size_t digits = strlen(lead) + strlen(fp);
  v = dot == NULL ? MakeInteger(text, p->memory)
                  : MakeNumeric(*ip ? ip : NULL, *fp ? fp : NULL, p->memory);
  int too_long = digits > 38;
  if (!too_long && v != NULL && v->value_type == VT_NUMERIC) {
    /* MakeNumeric leaves a magnitude that does not fit the structure at
     * zero: find out by converting the digits once more. */
    size_t room = strlen(ip) + strlen(fp) + 1;
    char *all = qp_need(p, qn_mem_alloc(p->memory, room));
    snprintf(all, room, "%s%s", ip, fp);
    SQL_NUMERIC_STRUCT check;
    too_long = string_to_numeric(all, &check, v->precision, v->scale) != 0;
    qn_mem_free(p->memory, all);
  }
  if (dot != NULL) *dot = '.';
  /* The constructors give no value, or one without a type, for more digits
   * than an exact numeric holds. */
  if (too_long || (v != NULL && v->value_type == 0))
    qp_refuse(p, "22003", "Numeric value out of range at position %d: more than 38 digits",
              (int)p->tok_start + 1);
  if (v == NULL) qp_syntax(p, "out of memory");
  return (node_header *)v;
}

/* Reads a run of digits at *s into *out (at most nine: the caller refuses
 * more as an overflow). Returns how many digits there were. */
static int digits_at(const char **s, long *out) {
  int n = 0;
  long v = 0;
  while (isdigit((unsigned char)**s)) {
    if (n < 9) v = v * 10 + (**s - '0');
    n++;
    (*s)++;
  }
  *out = v;
  return n;
}

typedef struct datetime_fields {
  long year, month, day, hour, minute, second, fraction;
} datetime_fields;

static void bad_datetime(parser *p, const char *body) {
  qp_refuse(p, "22007", "Invalid datetime format at position %d: '%.40s'", (int)p->tok_start + 1,
            body);
}

static void datetime_overflow(parser *p, const char *body) {
  qp_refuse(p, "22008", "Datetime field overflow at position %d: '%.40s'", (int)p->tok_start + 1,
            body);
}

/* Reads n digit groups separated by sep into out[0..n-1]. */
static const char *groups(parser *p, const char *s, const char *body, char sep, int n, long *out) {
  for (int i = 0; i < n; i++) {
    if (i > 0 && *s++ != sep) bad_datetime(p, body);
    int count = digits_at(&s, &out[i]);
    if (count == 0) bad_datetime(p, body);
    if (count > 9) datetime_overflow(p, body);
  }
  return s;
}

/* Checks the text between the quotes of a date (yyyy-mm-dd), time
 * (hh:mm:ss) or timestamp (yyyy-mm-dd hh:mm:ss[.fraction], up to nine
 * fraction digits) literal and returns its fields. A text of another shape
 * is refused with 22007; a field out of range (a year outside 1..9999, a day
 * its month lacks in the library's calendar, 24 hours, 60 minutes or
 * seconds) with 22008. */
static datetime_fields check_datetime(parser *p, int cls, const char *quoted) {
  datetime_fields f;
  memset(&f, 0, sizeof f);
  size_t n = strlen(quoted);
  char *body = qp_need(p, qn_mem_alloc(p->memory, n));
  memcpy(body, quoted + 1, n - 2);
  body[n - 2] = '\0';
  const char *s = body;
  while (*s == ' ') s++;
  long parts[3];
  if (cls != QN_LIT_TIME) {
    s = groups(p, s, body, '-', 3, parts);
    f.year = parts[0], f.month = parts[1], f.day = parts[2];
    if (cls == QN_LIT_TIMESTAMP) {
      if (*s != ' ') bad_datetime(p, body);
      while (*s == ' ') s++;
    }
  }
  if (cls != QN_LIT_DATE) {
    s = groups(p, s, body, ':', 3, parts);
    f.hour = parts[0], f.minute = parts[1], f.second = parts[2];
    if (cls == QN_LIT_TIMESTAMP && *s == '.') {
      s++;
      const char *start = s;
      int count = digits_at(&s, &f.fraction);
      if (count == 0) bad_datetime(p, body);
      if (count > 9) datetime_overflow(p, body);
      for (int k = (int)(s - start); k < 9; k++) f.fraction *= 10;
    }
  }
  while (*s == ' ') s++;
  if (*s != '\0') bad_datetime(p, body);
  if (cls != QN_LIT_TIME) {
    int ok =
        f.year >= 1 && f.year <= 9999 && f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= 31;
    if (ok) {
      /* A day the calendar has converts back to itself; 30 February, 31
       * April and the days dropped in September 1752 do not. */
      int32_t y = 0, m = 0, d = 0;
      jdnl_to_ymd(ymd_to_jdnl((int)f.year, (int)f.month, (int)f.day, -1), &y, &m, &d, -1);
      ok = y == f.year && m == f.month && d == f.day;
    }
    if (!ok) datetime_overflow(p, body);
  }
  if (cls != QN_LIT_DATE && (f.hour > 23 || f.minute > 59 || f.second > 59))
    datetime_overflow(p, body);
  qn_mem_free(p->memory, body);
  return f;
}

/* DATE '...', TIME '...', TIMESTAMP '...' and the {d}, {t}, {ts} escapes. */
node_header *qp_datetime_literal(parser *p, int cls) {
  if (p->tok != T_STRING) qp_syntax(p, "quoted date or time");
  datetime_fields f = check_datetime(p, cls, p->text);
  Value *v = MakeLiteral(cls, p->text, p->memory);
  if (v == NULL) qp_syntax(p, "bad date or time literal");
  /* The constructor reads no fraction: the checked digits give it. */
  if (cls == QN_LIT_TIMESTAMP) v->data.timestamp_value.fraction = (SQLUINTEGER)f.fraction;
  qp_advance(p);
  return (node_header *)v;
}

/* A precision written in parentheses: a number token of at most four
 * digits (no precision is larger). */
int qp_precision_number(parser *p) {
  if (p->tok != T_NUMBER || strlen(p->text) > 4 || strchr(p->text, '.') != NULL ||
      strpbrk(p->text, "eE") != NULL)
    qp_syntax(p, "precision");
  int n = atoi(p->text);
  qp_advance(p);
  return n;
}

static const char *const field_names[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};

int qp_field_code(parser *p) {
  for (int i = 0; i < 6; i++)
    if (qp_is_word(p, field_names[i])) return i + 1;
  return 0;
}

/* One field of an interval qualifier, with its optional precisions. */
static node_interval_field *interval_field(parser *p, int end) {
  int code = qp_field_code(p);
  if (code == 0) qp_syntax(p, "interval field");
  qp_advance(p);
  node_interval_field *f =
      qp_need(p, newNode(sizeof(node_interval_field), NODE_INTERVAL_FIELD, p->memory));
  f->field = (code == 6 && !end) ? 7 : code;
  if (qp_accept_punct(p, "(")) {
    int first = qp_precision_number(p);
    int second = -1;
    if (qp_accept_punct(p, ",")) second = qp_precision_number(p);
    qp_expect_punct(p, ")");
    if (f->field == 7) {
      node_precision_scale *ps =
          qp_need(p, newNode(sizeof(node_precision_scale), NODE_PRECISION_SCALE, p->memory));
      ps->precision = first;
      ps->scale = second < 0 ? 0 : second;
      f->precision_node = (node_header *)ps;
    } else {
      f->leading_precision = first;
    }
  }
  return f;
}

static void interval_overflow(parser *p) {
  qp_refuse(p, "22015", "Interval field overflow at position %d", (int)p->tok_start + 1);
}

/* A component of an interval literal: its digits as a count that fits the
 * 32-bit fields of IntervalParts (22015 otherwise, where atoi would wrap). */
static int32_t interval_count(parser *p, const char *s) {
  int64_t v = 0;
  for (; isdigit((unsigned char)*s); s++) {
    v = v * 10 + (*s - '0');
    if (v > INT32_MAX) interval_overflow(p);
  }
  return (int32_t)v;
}

/* Breaks the quoted text of an interval literal into its parts:
 * [D blank] N1 [sep N2] [sep S], S being the part with a fraction or the
 * third number. */
static void interval_parts(parser *p, const char *text, IntervalParts *parts, char *sign) {
  const char *s = text;
  while (*s == ' ') s++;
  if (*s == '-' || *s == '+') {
    if (*s == '-') *sign = (*sign == '-') ? '+' : '-';
    s++;
  }
  const char *blank = strchr(s, ' ');
  if (blank != NULL) {
    parts->blank_seen = 1;
    parts->day_part = interval_count(p, s);
    s = blank;
    while (*s == ' ') s++;
  }
  const char *piece[3];
  int count = 0;
  piece[count++] = s;
  for (const char *q = s; *q != '\0'; q++) {
    if (*q == '-' || *q == ':') {
      if (*q == '-') parts->dash_seen = 1;
      if (count == 3) qp_syntax(p, "interval literal");
      piece[count++] = q + 1;
    } else if (!isdigit((unsigned char)*q) && *q != '.') {
      qp_syntax(p, "interval literal");
    }
  }
  int numbers = count;
  const char *last = piece[count - 1];
  size_t last_len = strcspn(last, "-:");
  if (count == 3 || memchr(last, '.', last_len) != NULL) {
    char *sec = qp_copy_text(p, last, last_len);
    Value *seconds = MakeFloat(sec, p->memory);
    qn_mem_free(p->memory, sec);
    if (seconds == NULL) qp_syntax(p, "out of memory");
    if (!(seconds->data.double_value < 2147483648.0)) interval_overflow(p);
    parts->seconds_value = seconds;
    numbers--;
  }
  if (numbers >= 1) parts->number1 = interval_count(p, piece[0]);
  if (numbers >= 2) parts->number2 = interval_count(p, piece[1]);
  parts->number_count = numbers;
}

/* Interval arithmetic works on one signed 32-bit count (months, or seconds
 * for day-time intervals): a literal beyond it is refused here rather than
 * wrapping later. */
static void check_interval_total(parser *p, const Value *v) {
  const SQL_INTERVAL_STRUCT *iv = &v->data.interval_value;
  int64_t total;
  if (v->value_type == VT_INTERVAL_YM) {
    total = (int64_t)iv->intval.year_month.year * 12 + iv->intval.year_month.month;
  } else {
    const SQL_DAY_SECOND_STRUCT *ds = &iv->intval.day_second;
    total =
        (int64_t)ds->day * 86400 + (int64_t)ds->hour * 3600 + (int64_t)ds->minute * 60 + ds->second;
  }
  if (total > INT32_MAX) interval_overflow(p);
}

node_header *qp_interval_literal(parser *p) {
  char sign = '+';
  if (qp_accept_punct(p, "-"))
    sign = '-';
  else
    qp_accept_punct(p, "+");
  if (p->tok != T_STRING) qp_syntax(p, "quoted interval");
  size_t n = strlen(p->text);
  char *body = qp_copy_text(p, p->text + 1, n - 2);
  qp_advance(p);
  node_interval_qualifier *q =
      qp_need(p, newNode(sizeof(node_interval_qualifier), NODE_INTERVAL_QUALIFIER, p->memory));
  node_interval_field *start = interval_field(p, 0);
  if (qp_accept_word(p, "TO")) {
    q->start_field = (node_header *)start;
    if (start->field == 7) qp_syntax(p, "SECOND TO");
    q->end_field = (node_header *)interval_field(p, 1);
  } else {
    q->single_field = (node_header *)start;
  }
  IntervalParts parts;
  memset(&parts, 0, sizeof parts);
  interval_parts(p, body, &parts, &sign);
  qn_mem_free(p->memory, body);
  Value *v = MakeInterval(sign, &parts, q, p->memory);
  if (v == NULL) qp_syntax(p, "interval literal does not fit its qualifier");
  check_interval_total(p, v);
  return (node_header *)v;
}
