/*
 * A small recursive-descent parser for the two statement forms the evaluator
 * driver runs. It builds the library's parse-tree nodes in the statement's
 * memory handle: literals through the literal constructors, parameter
 * markers through MakeDynamic, operators as NODE_EXPRESSION, functions as
 * NODE_SCALAR_FUNCTION with ids from the function catalogue.
 *
 *   statement  := SELECT item {, item} | VALUES row {, row}
 *   item       := expr [[AS] name]
 *   row        := ( expr {, expr} )
 *   expr       := and {OR and}
 *   and        := not {AND not}
 *   not        := NOT not | predicate
 *   predicate  := sum [compare sum | IS [NOT] NULL | [NOT] IN ( expr {, expr} )]
 *   sum        := product {(+ | - | ||) product}
 *   product    := unary {(* | /) unary}
 *   unary      := (- | +) unary | primary
 *   primary    := literal | ? | ( expr ) | CASE ... END | { fn call } | {d|t|ts '...'}
 *               | call | COALESCE ( ... ) | NULLIF ( a , b ) | CURRENT_DATE ...
 *
 * A syntax error posts SQLSTATE 42000 with the byte position of the token at
 * which the parse stopped. Literals are range-checked as they are read
 * (the constructors do not), and the finished tree goes through
 * qs_check_query (check.c) before anything runs.
 *
 * Memory: the nodes, the rows and the names go to the statement's
 * parse_memory, which the next prepare releases whole. A token's text is not
 * kept: it lives in one scratch block, as long as the statement, reused for
 * every token and given back when the parse ends.
 */
#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <setjmp.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "driver.h"

enum tok {
  T_EOF,
  T_IDENT,  /* a name or keyword; `upper` holds it upper-cased */
  T_QIDENT, /* "quoted name" */
  T_NUMBER, /* digits, optional fraction and exponent */
  T_STRING, /* '...' with its quotes */
  T_BITS,   /* B'...' */
  T_HEX,    /* X'...' */
  T_PARAM,  /* ? */
  T_PUNCT   /* operators and punctuation; `upper` holds them */
};

typedef struct parser {
  const char *src;
  size_t pos;       /* where the next token starts */
  size_t tok_start; /* where the current token starts */
  enum tok tok;
  char *text;    /* the current token's text, in scratch: valid until the next advance */
  char *scratch; /* one block as long as the statement, reused for every token */
  char upper[64];
  mem_handle *memory;
  qs_stmt *stmt;
  int32_t params;
  int depth; /* how deep the parse has recursed */
  jmp_buf fail;
  const char *state; /* the SQLSTATE to post */
  int formatted;     /* why is the whole message (refuse), not a syntax error's detail */
  char why[200];
} parser;

static void syntax(parser *p, const char *why) {
  p->state = "42000";
  p->formatted = 0;
  snprintf(p->why, sizeof p->why, "%s", why);
  longjmp(p->fail, 1);
}

/* Refuses the statement with a state other than a syntax error; the message
 * is printf-formatted and cut to fit. */
static void refuse(parser *p, const char *state, const char *format, ...)
    __attribute__((format(printf, 3, 4), noreturn));
static void refuse(parser *p, const char *state, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vsnprintf(p->why, sizeof p->why, format, ap);
  va_end(ap);
  p->state = state;
  p->formatted = 1;
  longjmp(p->fail, 1);
}

/* Each level of recursion the grammar takes (a parenthesis, a unary
 * operator, NOT) counts against QS_MAX_DEPTH, so that no statement can run
 * the parse out of stack. */
static void enter(parser *p) {
  if (++p->depth > QS_MAX_DEPTH)
    refuse(p, "42000", "Statement too deeply nested (more than %d levels)", QS_MAX_DEPTH);
}

static void leave(parser *p) { p->depth--; }

static void *need(parser *p, void *block) {
  if (block == NULL) syntax(p, "out of memory");
  return block;
}

static char *copy_text(parser *p, const char *from, size_t n) {
  char *t = need(p, qn_mem_alloc(p->memory, n + 1));
  memcpy(t, from, n);
  t[n] = '\0';
  return t;
}

/* Reads the next token. */
static void advance(parser *p) {
  const char *s = p->src;
  size_t i = p->pos;
  while (s[i] != '\0' && isspace((unsigned char)s[i])) i++;
  p->tok_start = i;
  p->upper[0] = '\0';
  if (s[i] == '\0') {
    p->tok = T_EOF;
    p->text = "";
    p->pos = i;
    return;
  }
  size_t start = i;
  unsigned char c = (unsigned char)s[i];
  if ((c == 'B' || c == 'b' || c == 'X' || c == 'x') && s[i + 1] == '\'') {
    i += 2;
    while (s[i] != '\0' && s[i] != '\'') i++;
    if (s[i] != '\'') syntax(p, "unterminated string");
    i++;
    p->tok = (c == 'B' || c == 'b') ? T_BITS : T_HEX;
  } else if (c == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
             isxdigit((unsigned char)s[i + 2])) {
    i += 2;
    while (isxdigit((unsigned char)s[i])) i++;
    p->tok = T_HEX;
  } else if (isalpha(c) || c == '_') {
    while (isalnum((unsigned char)s[i]) || s[i] == '_') i++;
    p->tok = T_IDENT;
  } else if (isdigit(c) || (c == '.' && isdigit((unsigned char)s[i + 1]))) {
    while (isdigit((unsigned char)s[i])) i++;
    if (s[i] == '.') {
      i++;
      while (isdigit((unsigned char)s[i])) i++;
    }
    if ((s[i] == 'e' || s[i] == 'E') &&
        (isdigit((unsigned char)s[i + 1]) ||
         ((s[i + 1] == '+' || s[i + 1] == '-') && isdigit((unsigned char)s[i + 2])))) {
      i += 2;
      while (isdigit((unsigned char)s[i])) i++;
    }
    p->tok = T_NUMBER;
  } else if (c == '\'') {
    i++;
    for (;;) {
      if (s[i] == '\0') syntax(p, "unterminated string");
      if (s[i] == '\'') {
        if (s[i + 1] == '\'') {
          i += 2;
          continue;
        }
        break;
      }
      i++;
    }
    i++;
    p->tok = T_STRING;
  } else if (c == '"') {
    i++;
    for (;;) {
      if (s[i] == '\0') syntax(p, "unterminated identifier");
      if (s[i] == '"') {
        if (s[i + 1] == '"') {
          i += 2;
          continue;
        }
        break;
      }
      i++;
    }
    i++;
    p->tok = T_QIDENT;
  } else if (c == '?') {
    i++;
    p->tok = T_PARAM;
  } else {
    static const char *const two[] = {"<>", "<=", ">=", "!=", "||"};
    p->tok = T_PUNCT;
    size_t n = 1;
    for (size_t k = 0; k < sizeof two / sizeof two[0]; k++)
      if (s[i] == two[k][0] && s[i + 1] == two[k][1]) n = 2;
    if (n == 1 && strchr("+-*/=<>(),{};", c) == NULL) syntax(p, "unexpected character");
    i += n;
  }
  memcpy(p->scratch, s + start, i - start);
  p->scratch[i - start] = '\0';
  p->text = p->scratch;
  if (p->tok == T_IDENT || p->tok == T_PUNCT) {
    size_t k = 0;
    for (; p->text[k] != '\0' && k + 1 < sizeof p->upper; k++)
      p->upper[k] = (char)toupper((unsigned char)p->text[k]);
    p->upper[k] = '\0';
  }
  p->pos = i;
}

static int is_word(parser *p, const char *word) {
  return p->tok == T_IDENT && strcmp(p->upper, word) == 0;
}

static int is_punct(parser *p, const char *punct) {
  return p->tok == T_PUNCT && strcmp(p->upper, punct) == 0;
}

static int accept_word(parser *p, const char *word) {
  if (!is_word(p, word)) return 0;
  advance(p);
  return 1;
}

static int accept_punct(parser *p, const char *punct) {
  if (!is_punct(p, punct)) return 0;
  advance(p);
  return 1;
}

static void expect_punct(parser *p, const char *punct) {
  if (!accept_punct(p, punct)) syntax(p, punct);
}

static void expect_word(parser *p, const char *word) {
  if (!accept_word(p, word)) syntax(p, word);
}

/* ---- node builders ---------------------------------------------------- */

static node_list *new_list(parser *p) {
  node_list *l = need(p, newNode(sizeof(node_list), NODE_LIST, p->memory));
  return l;
}

static void list_add(parser *p, node_list *l, void *child) {
  List *grown = ListAppend(child, l->list, p->memory);
  if (grown == NULL) syntax(p, "out of memory");
  l->list = grown;
}

static node_header *binary(parser *p, intptr_t cls, intptr_t op, node_header *left,
                           node_header *right) {
  node_expression *e = need(p, newNode(sizeof(node_expression), NODE_EXPRESSION, p->memory));
  e->expression_class = cls;
  e->op = op;
  e->left = left;
  e->right = right;
  return (node_header *)e;
}

static node_header *function(parser *p, int32_t id, node_list *args) {
  node_scalar_function *f =
      need(p, newNode(sizeof(node_scalar_function), NODE_SCALAR_FUNCTION, p->memory));
  f->function_id = id;
  f->arguments = args;
  return (node_header *)f;
}

/* A keyword operand of TIMESTAMPADD and TIMESTAMPDIFF: a column name whose
 * column identifier holds the keyword. */
static node_header *keyword_node(parser *p, const char *word) {
  node_identifier *id = need(p, newNode(sizeof(node_identifier), NODE_IDENTIFIER, p->memory));
  id->text = copy_text(p, word, strlen(word));
  node_column_name *c = need(p, newNode(sizeof(node_column_name), NODE_COLUMN_NAME, p->memory));
  c->column = (node_header *)id;
  return (node_header *)c;
}

/* A quoted character literal: the lexer keeps doubled quotes, the value
 * holds them single. */
static node_header *string_literal(parser *p, const char *quoted) {
  size_t n = strlen(quoted);
  char *t = need(p, qn_mem_alloc(p->memory, n + 1));
  size_t k = 0;
  t[k++] = '\'';
  for (size_t i = 1; i + 1 < n; i++) {
    t[k++] = quoted[i];
    if (quoted[i] == '\'' && quoted[i + 1] == '\'') i++;
  }
  t[k++] = '\'';
  t[k] = '\0';
  Value *v = MakeLiteral(QN_LIT_CHAR, t, p->memory);
  qn_mem_free(p->memory, t); /* the value holds its own copy */
  if (v == NULL) syntax(p, "bad character literal");
  return (node_header *)v;
}

/* A delimited identifier's name: the text between the outer quotes with
 * each doubled quote read as one ("a""b" names a"b). */
static char *identifier_name(parser *p, const char *quoted) {
  size_t n = strlen(quoted);
  char *t = need(p, qn_mem_alloc(p->memory, n));
  size_t k = 0;
  for (size_t i = 1; i + 1 < n; i++) {
    t[k++] = quoted[i];
    if (quoted[i] == '"' && quoted[i + 1] == '"') i++;
  }
  t[k] = '\0';
  return t;
}

/* A number: an integer, an exact numeric or a double by the literal
 * constructors' rules. A number no value can hold (1e999, an exact numeric
 * beyond 38 digits) is refused with 22003 rather than read as infinity or
 * as a cut magnitude. */
static node_header *number_literal(parser *p, char *text) {
  Value *v;
  if (strpbrk(text, "eE") != NULL) {
    v = MakeFloat(text, p->memory);
    if (v != NULL && v->value_type == VT_DOUBLE && !isfinite(v->data.double_value))
      refuse(p, "22003", "Numeric value out of range at position %d: %.40s", (int)p->tok_start + 1,
             text);
    if (v == NULL) syntax(p, "out of memory");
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
    char *all = need(p, qn_mem_alloc(p->memory, room));
    snprintf(all, room, "%s%s", ip, fp);
    SQL_NUMERIC_STRUCT check;
    too_long = string_to_numeric(all, &check, v->precision, v->scale) != 0;
    qn_mem_free(p->memory, all);
  }
  if (dot != NULL) *dot = '.';
  /* The constructors give no value, or one without a type, for more digits
   * than an exact numeric holds. */
  if (too_long || (v != NULL && v->value_type == 0))
    refuse(p, "22003", "Numeric value out of range at position %d: more than 38 digits",
           (int)p->tok_start + 1);
  if (v == NULL) syntax(p, "out of memory");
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
  refuse(p, "22007", "Invalid datetime format at position %d: '%.40s'", (int)p->tok_start + 1,
         body);
}

static void datetime_overflow(parser *p, const char *body) {
  refuse(p, "22008", "Datetime field overflow at position %d: '%.40s'", (int)p->tok_start + 1,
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
  char *body = need(p, qn_mem_alloc(p->memory, n));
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
static node_header *datetime_literal(parser *p, int cls) {
  if (p->tok != T_STRING) syntax(p, "quoted date or time");
  datetime_fields f = check_datetime(p, cls, p->text);
  Value *v = MakeLiteral(cls, p->text, p->memory);
  if (v == NULL) syntax(p, "bad date or time literal");
  /* The constructor reads no fraction: the checked digits give it. */
  if (cls == QN_LIT_TIMESTAMP) v->data.timestamp_value.fraction = (SQLUINTEGER)f.fraction;
  advance(p);
  return (node_header *)v;
}

/* A precision written in parentheses: a number token of at most four
 * digits (no precision is larger). */
static int precision_number(parser *p) {
  if (p->tok != T_NUMBER || strlen(p->text) > 4 || strchr(p->text, '.') != NULL ||
      strpbrk(p->text, "eE") != NULL)
    syntax(p, "precision");
  int n = atoi(p->text);
  advance(p);
  return n;
}

static const char *const field_names[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};

static int field_code(parser *p) {
  for (int i = 0; i < 6; i++)
    if (is_word(p, field_names[i])) return i + 1;
  return 0;
}

/* One field of an interval qualifier, with its optional precisions. */
static node_interval_field *interval_field(parser *p, int end) {
  int code = field_code(p);
  if (code == 0) syntax(p, "interval field");
  advance(p);
  node_interval_field *f =
      need(p, newNode(sizeof(node_interval_field), NODE_INTERVAL_FIELD, p->memory));
  f->field = (code == 6 && !end) ? 7 : code;
  if (accept_punct(p, "(")) {
    int first = precision_number(p);
    int second = -1;
    if (accept_punct(p, ",")) second = precision_number(p);
    expect_punct(p, ")");
    if (f->field == 7) {
      node_precision_scale *ps =
          need(p, newNode(sizeof(node_precision_scale), NODE_PRECISION_SCALE, p->memory));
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
  refuse(p, "22015", "Interval field overflow at position %d", (int)p->tok_start + 1);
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
      if (count == 3) syntax(p, "interval literal");
      piece[count++] = q + 1;
    } else if (!isdigit((unsigned char)*q) && *q != '.') {
      syntax(p, "interval literal");
    }
  }
  int numbers = count;
  const char *last = piece[count - 1];
  size_t last_len = strcspn(last, "-:");
  if (count == 3 || memchr(last, '.', last_len) != NULL) {
    char *sec = copy_text(p, last, last_len);
    Value *seconds = MakeFloat(sec, p->memory);
    qn_mem_free(p->memory, sec);
    if (seconds == NULL) syntax(p, "out of memory");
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

static node_header *interval_literal(parser *p) {
  char sign = '+';
  if (accept_punct(p, "-"))
    sign = '-';
  else
    accept_punct(p, "+");
  if (p->tok != T_STRING) syntax(p, "quoted interval");
  size_t n = strlen(p->text);
  char *body = copy_text(p, p->text + 1, n - 2);
  advance(p);
  node_interval_qualifier *q =
      need(p, newNode(sizeof(node_interval_qualifier), NODE_INTERVAL_QUALIFIER, p->memory));
  node_interval_field *start = interval_field(p, 0);
  if (accept_word(p, "TO")) {
    q->start_field = (node_header *)start;
    if (start->field == 7) syntax(p, "SECOND TO");
    q->end_field = (node_header *)interval_field(p, 1);
  } else {
    q->single_field = (node_header *)start;
  }
  IntervalParts parts;
  memset(&parts, 0, sizeof parts);
  interval_parts(p, body, &parts, &sign);
  qn_mem_free(p->memory, body);
  Value *v = MakeInterval(sign, &parts, q, p->memory);
  if (v == NULL) syntax(p, "interval literal does not fit its qualifier");
  check_interval_total(p, v);
  return (node_header *)v;
}

static node_header *expression(parser *p);
static node_header *sum(parser *p);

static node_list *argument_list(parser *p) {
  node_list *args = new_list(p);
  if (accept_punct(p, ")")) return args;
  do {
    list_add(p, args, expression(p));
  } while (accept_punct(p, ","));
  expect_punct(p, ")");
  return args;
}

/* name ( ... ) after the name, which the caller has read. The SQL-92 forms
 * with keywords inside the parentheses are read here too. */
static node_header *call(parser *p, const char *name, int escape) {
  if (!escape) {
    if (strcmp(name, "SUBSTRING") == 0) {
      node_header *source = expression(p);
      if (accept_punct(p, ",")) { /* the ODBC form SUBSTRING(s, start, length) */
        node_list *args = new_list(p);
        list_add(p, args, source);
        list_add(p, args, expression(p));
        expect_punct(p, ",");
        list_add(p, args, expression(p));
        expect_punct(p, ")");
        return function(p, sql92_get_function_id("SUBSTRING", 0), args);
      }
      expect_word(p, "FROM");
      node_scalar_function *f = (node_scalar_function *)function(p, -4, NULL);
      f->operand1 = source;
      f->operand2 = expression(p);
      if (accept_word(p, "FOR")) f->operand3 = expression(p);
      expect_punct(p, ")");
      return (node_header *)f;
    }
    if (strcmp(name, "POSITION") == 0) {
      /* Below the predicates, so that IN is POSITION's own keyword. */
      node_header *needle = sum(p);
      if (accept_word(p, "IN")) {
        node_scalar_function *f = (node_scalar_function *)function(p, -3, NULL);
        f->operand1 = needle;
        f->operand2 = expression(p);
        expect_punct(p, ")");
        return (node_header *)f;
      }
      node_list *args = new_list(p);
      list_add(p, args, needle);
      expect_punct(p, ",");
      list_add(p, args, expression(p));
      expect_punct(p, ")");
      return function(p, QN_FN_POSITION, args);
    }
  }
  if (strcmp(name, "EXTRACT") == 0) {
    int code = field_code(p);
    if (code == 0) syntax(p, "EXTRACT field");
    advance(p);
    expect_word(p, "FROM");
    char digits[4];
    snprintf(digits, sizeof digits, "%d", code - 1);
    node_list *args = new_list(p);
    list_add(p, args, need(p, MakeInteger(digits, p->memory)));
    list_add(p, args, expression(p));
    expect_punct(p, ")");
    return function(p, QN_FN_EXTRACT, args);
  }
  if (strcmp(name, "TIMESTAMPADD") == 0 || strcmp(name, "TIMESTAMPDIFF") == 0) {
    if (p->tok != T_IDENT) syntax(p, "interval keyword");
    node_list *args = new_list(p);
    list_add(p, args, keyword_node(p, p->upper));
    advance(p);
    while (accept_punct(p, ",")) list_add(p, args, expression(p));
    expect_punct(p, ")");
    return function(p, strcmp(name, "TIMESTAMPADD") == 0 ? QN_FN_TIMESTAMPADD : QN_FN_TIMESTAMPDIFF,
                    args);
  }
  if (strcmp(name, "TRIM") == 0) syntax(p, "TRIM is not supported");
  int32_t id = sql92_get_function_id(name, 0);
  int sql92 = 0;
  if (id == -99 && !escape) {
    id = sql92_get_function_id(name, 1);
    sql92 = 1;
  }
  if (id == -99) syntax(p, "unknown function");
  node_list *args = argument_list(p);
  int32_t least = 0, greatest = 0;
  sql92_get_function_arg_range(id, &least, &greatest);
  int32_t given = ListCount(args->list);
  if (given < least || given > greatest) syntax(p, "wrong number of arguments");
  if (!sql92) return function(p, id, args);
  node_scalar_function *f = (node_scalar_function *)function(p, id, NULL);
  node_header **operand[] = {&f->operand1, &f->operand2, &f->operand3};
  int k = 0;
  for (ListNode *e = ListFirst(args->list); e != NULL && k < 3; e = ListNext(e))
    *operand[k++] = ListData(e);
  return (node_header *)f;
}

static node_header *case_expression(parser *p) {
  node_case_expression *c =
      need(p, newNode(sizeof(node_case_expression), NODE_CASE_EXPRESSION, p->memory));
  if (!is_word(p, "WHEN")) c->operand = expression(p);
  c->when_clauses = new_list(p);
  while (accept_word(p, "WHEN")) {
    node_when_clause *w = need(p, newNode(sizeof(node_when_clause), NODE_WHEN_CLAUSE, p->memory));
    w->condition = expression(p);
    expect_word(p, "THEN");
    w->result = expression(p);
    list_add(p, c->when_clauses, w);
  }
  if (ListCount(c->when_clauses->list) == 0) syntax(p, "WHEN");
  if (accept_word(p, "ELSE")) c->else_result = expression(p);
  expect_word(p, "END");
  return (node_header *)c;
}

/* { fn ... }, { d '...' }, { t '...' }, { ts '...' }, { INTERVAL ... } */
static node_header *escape(parser *p) {
  node_header *n;
  if (accept_word(p, "FN")) {
    if (p->tok != T_IDENT) syntax(p, "function name");
    char name[64];
    snprintf(name, sizeof name, "%s", p->upper);
    advance(p);
    expect_punct(p, "(");
    n = call(p, name, 1);
  } else if (accept_word(p, "D")) {
    n = datetime_literal(p, QN_LIT_DATE);
  } else if (accept_word(p, "T")) {
    n = datetime_literal(p, QN_LIT_TIME);
  } else if (accept_word(p, "TS")) {
    n = datetime_literal(p, QN_LIT_TIMESTAMP);
  } else if (accept_word(p, "INTERVAL")) {
    n = interval_literal(p);
  } else {
    syntax(p, "escape");
  }
  expect_punct(p, "}");
  return n;
}

static node_header *primary(parser *p) {
  node_header *n;
  switch (p->tok) {
    case T_NUMBER:
      n = number_literal(p, p->text);
      advance(p);
      return n;
    case T_STRING:
      n = string_literal(p, p->text);
      advance(p);
      return n;
    case T_BITS:
      n = (node_header *)MakeLiteral(QN_LIT_BIT, p->text, p->memory);
      if (n == NULL) syntax(p, "bad bit literal");
      advance(p);
      return n;
    case T_HEX:
      n = (node_header *)MakeLiteral(QN_LIT_HEX, p->text, p->memory);
      if (n == NULL) syntax(p, "bad hexadecimal literal");
      advance(p);
      return n;
    case T_PARAM:
      advance(p);
      return need(p, MakeDynamic(++p->params, p->memory));
    case T_PUNCT:
      if (accept_punct(p, "(")) {
        n = expression(p);
        expect_punct(p, ")");
        return n;
      }
      if (accept_punct(p, "{")) return escape(p);
      syntax(p, "expression");
      break;
    case T_IDENT: {
      char name[64];
      snprintf(name, sizeof name, "%s", p->upper);
      advance(p);
      if (strcmp(name, "NULL") == 0) return need(p, MakeNull(p->memory));
      if (strcmp(name, "CASE") == 0) return case_expression(p);
      if (strcmp(name, "DATE") == 0 && p->tok == T_STRING) return datetime_literal(p, QN_LIT_DATE);
      if (strcmp(name, "TIME") == 0 && p->tok == T_STRING) return datetime_literal(p, QN_LIT_TIME);
      if (strcmp(name, "TIMESTAMP") == 0 && p->tok == T_STRING)
        return datetime_literal(p, QN_LIT_TIMESTAMP);
      if (strcmp(name, "INTERVAL") == 0) return interval_literal(p);
      if (strcmp(name, "TRUE") == 0 || strcmp(name, "FALSE") == 0) {
        Value *v = need(p, MakeInteger(name[0] == 'T' ? "1" : "0", p->memory));
        return (node_header *)v;
      }
      if (strcmp(name, "USER") == 0 && !is_punct(p, "("))
        return need(p, MakeLiteral(QN_LIT_USER, "USER", p->memory));
      if (strcmp(name, "CURRENT_DATE") == 0 && !is_punct(p, "("))
        return need(p, MakeLiteral(QN_LIT_CURRENT_DATE, "CURRENT_DATE", p->memory));
      if ((strcmp(name, "CURRENT_TIME") == 0 || strcmp(name, "CURRENT_TIMESTAMP") == 0)) {
        int cls = name[12] == '\0' ? QN_LIT_CURRENT_TIME : QN_LIT_CURRENT_TIMESTAMP;
        if (accept_punct(p, "(")) {
          int precision = precision_number(p);
          expect_punct(p, ")");
          return need(p, MakeLiteralWithPrec(cls, NULL, precision, p->memory));
        }
        return need(p, MakeLiteral(cls, name, p->memory));
      }
      if (strcmp(name, "COALESCE") == 0) {
        expect_punct(p, "(");
        node_coalesce_expression *c =
            need(p, newNode(sizeof(node_coalesce_expression), NODE_COALESCE_EXPRESSION, p->memory));
        c->operands = argument_list(p);
        if (ListCount(c->operands->list) == 0) syntax(p, "COALESCE operand");
        return (node_header *)c;
      }
      if (strcmp(name, "NULLIF") == 0) {
        expect_punct(p, "(");
        node_null_if_expression *ni =
            need(p, newNode(sizeof(node_null_if_expression), NODE_NULL_IF_EXPRESSION, p->memory));
        ni->first = expression(p);
        expect_punct(p, ",");
        ni->second = expression(p);
        expect_punct(p, ")");
        return (node_header *)ni;
      }
      if (accept_punct(p, "(")) return call(p, name, 0);
      syntax(p, "column references need a table; this driver has none");
      break;
    }
    default:
      syntax(p, "expression");
  }
  return NULL;
}

static node_header *unary(parser *p) {
  if (accept_punct(p, "-")) {
    enter(p);
    node_header *operand = unary(p);
    leave(p);
    return binary(p, QN_EXPR_OPERATOR, QN_OP_NEGATE, NULL, operand);
  }
  if (accept_punct(p, "+")) {
    enter(p);
    node_header *operand = unary(p);
    leave(p);
    return operand;
  }
  return primary(p);
}

static node_header *product(parser *p) {
  node_header *left = unary(p);
  for (;;) {
    if (accept_punct(p, "*"))
      left = binary(p, QN_EXPR_OPERATOR, QN_OP_TIMES, left, unary(p));
    else if (accept_punct(p, "/"))
      left = binary(p, QN_EXPR_OPERATOR, QN_OP_DIVIDE, left, unary(p));
    else
      return left;
  }
}

static node_header *sum(parser *p) {
  node_header *left = product(p);
  for (;;) {
    if (accept_punct(p, "+"))
      left = binary(p, QN_EXPR_OPERATOR, QN_OP_PLUS, left, product(p));
    else if (accept_punct(p, "-"))
      left = binary(p, QN_EXPR_OPERATOR, QN_OP_MINUS, left, product(p));
    else if (accept_punct(p, "||"))
      left = binary(p, QN_EXPR_OPERATOR, QN_OP_CONCAT, left, product(p));
    else
      return left;
  }
}

static node_header *predicate(parser *p) {
  node_header *left = sum(p);
  static const struct {
    const char *text;
    intptr_t op;
  } compare[] = {{"=", QN_OP_EQ}, {"<>", QN_OP_NE}, {"!=", QN_OP_NE}, {"<", QN_OP_LT},
                 {">", QN_OP_GT}, {"<=", QN_OP_LE}, {">=", QN_OP_GE}};
  for (size_t i = 0; i < sizeof compare / sizeof compare[0]; i++)
    if (accept_punct(p, compare[i].text)) return binary(p, 4, compare[i].op, left, sum(p));
  if (accept_word(p, "IS")) {
    node_null_predicate *n =
        need(p, newNode(sizeof(node_null_predicate), NODE_NULL_PREDICATE, p->memory));
    n->operand = left;
    n->negated = accept_word(p, "NOT");
    expect_word(p, "NULL");
    return (node_header *)n;
  }
  int negated = 0;
  if (is_word(p, "NOT")) {
    size_t save = p->pos, start = p->tok_start;
    advance(p);
    if (!is_word(p, "IN")) { /* not ours: put NOT back */
      p->pos = start;
      (void)save;
      advance(p);
      return left;
    }
    negated = 1;
  }
  if (accept_word(p, "IN")) {
    expect_punct(p, "(");
    node_in_predicate *n =
        need(p, newNode(sizeof(node_in_predicate), NODE_IN_PREDICATE, p->memory));
    n->operand = left;
    n->negated = negated;
    n->values = argument_list(p);
    if (ListCount(n->values->list) == 0) syntax(p, "IN list");
    return (node_header *)n;
  }
  return left;
}

static node_header *negation(parser *p) {
  if (accept_word(p, "NOT")) {
    enter(p);
    node_header *operand = negation(p);
    leave(p);
    return binary(p, QN_EXPR_NOT, 0, NULL, operand);
  }
  return predicate(p);
}

static node_header *conjunction(parser *p) {
  node_header *left = negation(p);
  while (accept_word(p, "AND")) left = binary(p, QN_EXPR_AND, 0, left, negation(p));
  return left;
}

static node_header *expression(parser *p) {
  enter(p);
  node_header *left = conjunction(p);
  while (accept_word(p, "OR")) left = binary(p, QN_EXPR_OR, 0, left, conjunction(p));
  leave(p);
  return left;
}

/* Makes room for one more element in an array of the statement's handle
 * that holds used elements of size bytes in *capacity places: the room
 * doubles when it runs out, so n appends copy O(n) elements in all. */
static void *reserve(parser *p, void *old, int32_t used, int32_t *capacity, size_t size) {
  if (used < *capacity) return old;
  int32_t grown = *capacity < 4 ? 4 : *capacity > INT32_MAX / 2 ? INT32_MAX : *capacity * 2;
  if (used >= grown || (size_t)grown > SIZE_MAX / size) syntax(p, "out of memory");
  void *n = need(p, qn_mem_alloc(p->memory, size * (size_t)grown));
  if (used > 0) memcpy(n, old, size * (size_t)used);
  if (old != NULL) qn_mem_free(p->memory, old);
  *capacity = grown;
  return n;
}

static node_header **row(parser *p, int32_t *count, char ***names) {
  node_header **cells = NULL;
  int32_t n = 0, room = 0, name_room = 0;
  do {
    cells = reserve(p, cells, n, &room, sizeof *cells);
    cells[n] = expression(p);
    if (names != NULL) {
      *names = reserve(p, *names, n, &name_room, sizeof **names);
      (*names)[n] = NULL;
      int as = accept_word(p, "AS");
      if (p->tok == T_IDENT || p->tok == T_QIDENT) {
        (*names)[n] = p->tok == T_QIDENT ? identifier_name(p, p->text)
                                         : copy_text(p, p->text, strlen(p->text));
        advance(p);
      } else if (as) {
        syntax(p, "column name");
      }
    }
    n++;
  } while (accept_punct(p, ","));
  *count = n;
  return cells;
}

SQLRETURN qs_parse(qs_stmt *s, const char *text) {
  parser p;
  memset(&p, 0, sizeof p);
  p.src = text;
  p.memory = s->parse_memory;
  p.stmt = s;
  qs_query *q = &s->query;
  memset(q, 0, sizeof *q);
  if (setjmp(p.fail) != 0) {
    memset(q, 0, sizeof *q);
    qn_mem_free(p.memory, p.scratch);
    if (p.formatted) return qs_post(s->error, p.state, "%s", p.why);
    if (strcmp(p.why, "out of memory") == 0)
      return qs_post(s->error, "HY001", "Memory allocation error");
    return qs_post(s->error, "42000", "Syntax error at position %d: %s", (int)p.tok_start + 1,
                   p.why[0] ? p.why : "unexpected text");
  }
  p.scratch = need(&p, qn_mem_alloc(p.memory, strlen(text) + 1));
  advance(&p);
  if (accept_word(&p, "SELECT")) {
    q->rows = need(&p, qn_mem_alloc(p.memory, sizeof *q->rows));
    q->rows[0] = row(&p, &q->column_count, &q->names);
    q->row_count = 1;
    if (is_word(&p, "FROM")) syntax(&p, "FROM is not supported: this driver has no tables");
  } else if (accept_word(&p, "VALUES")) {
    int32_t room = 0;
    do {
      expect_punct(&p, "(");
      int32_t n = 0;
      node_header **cells = row(&p, &n, NULL);
      expect_punct(&p, ")");
      if (q->row_count > 0 && n != q->column_count) syntax(&p, "rows of different lengths");
      q->column_count = n;
      q->rows = reserve(&p, q->rows, q->row_count, &room, sizeof *q->rows);
      q->rows[q->row_count++] = cells;
    } while (accept_punct(&p, ","));
  } else {
    syntax(&p, "SELECT or VALUES");
  }
  accept_punct(&p, ";");
  if (p.tok != T_EOF) syntax(&p, "end of statement");
  q->param_count = p.params;
  qn_mem_free(p.memory, p.scratch);
  p.scratch = NULL;
  if (qs_check_query(s) != SQL_SUCCESS) {
    memset(q, 0, sizeof *q);
    return SQL_ERROR;
  }
  return SQL_SUCCESS;
}
