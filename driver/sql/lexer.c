/*
 * The parser's token reader, its ways out, and the node builders the
 * grammar files share (sql.h).
 *
 * Tokens: names (letters, digits, underscores and the bytes of UTF-8
 * letters), "delimited names", numbers, 'strings', B'..' and X'..', ?, and
 * the punctuation of SQL-92. Blanks and comments (-- to the end of the line,
 * slash-star to star-slash) separate them. Another dialect's tokens ([name],
 * `name`, ?1, :name, @name, $name, %, &, |, ~, ==, <<, >>) make the
 * statement foreign: it goes on as its text.
 *
 * A token's text is not kept: it lives in one scratch block, as long as the
 * statement, reused for every token.
 */
#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sql/sql.h"

void qp_syntax(parser *p, const char *why) {
  p->state = "42000";
  p->formatted = 0;
  snprintf(p->why, sizeof p->why, "%s", why);
  longjmp(p->fail, 1);
}

/* Refuses the statement with a state other than a syntax error; the message
 * is printf-formatted and cut to fit. */
void qp_refuse(parser *p, const char *state, const char *format, ...) {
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
void qp_enter(parser *p) {
  if (++p->depth > QS_MAX_DEPTH)
    qp_refuse(p, "42000", "Statement too deeply nested (more than %d levels)", QS_MAX_DEPTH);
}

void qp_leave(parser *p) { p->depth--; }

void *qp_need(parser *p, void *block) {
  if (block == NULL) qp_syntax(p, "out of memory");
  return block;
}

char *qp_copy_text(parser *p, const char *from, size_t n) {
  char *t = qp_need(p, qn_mem_alloc(p->memory, n + 1));
  memcpy(t, from, n);
  t[n] = '\0';
  return t;
}

/* Reads the next token. */
void qp_advance(parser *p) {
  const char *s = p->src;
  size_t i = p->pos;
  for (;;) { /* blanks and comments between tokens */
    while (s[i] != '\0' && isspace((unsigned char)s[i])) i++;
    if (s[i] == '-' && s[i + 1] == '-') {
      while (s[i] != '\0' && s[i] != '\n') i++;
    } else if (s[i] == '/' && s[i + 1] == '*') {
      const char *end = strstr(s + i + 2, "*/");
      if (end == NULL) {
        p->tok_start = i;
        qp_syntax(p, "unterminated comment");
      }
      i = (size_t)(end - s) + 2;
    } else {
      break;
    }
  }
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
    if (s[i] != '\'') qp_syntax(p, "unterminated string");
    i++;
    p->tok = (c == 'B' || c == 'b') ? T_BITS : T_HEX;
  } else if (c == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
             isxdigit((unsigned char)s[i + 2])) {
    i += 2;
    while (isxdigit((unsigned char)s[i])) i++;
    p->tok = T_HEX;
  } else if (isalpha(c) || c == '_' || c >= 0x80) { /* bytes of UTF-8 letters too */
    while (isalnum((unsigned char)s[i]) || s[i] == '_' || (unsigned char)s[i] >= 0x80) i++;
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
      if (s[i] == '\0') qp_syntax(p, "unterminated string");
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
      if (s[i] == '\0') qp_syntax(p, "unterminated identifier");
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
    /* ?NNN numbers a parameter: another dialect's marker. */
    if (isdigit((unsigned char)s[i])) qp_foreign(p);
    p->tok = T_PARAM;
  } else if (strchr("`[:@$%&|~", c) != NULL && !(c == '|' && s[i + 1] == '|')) {
    /* Names quoted as `name` or [name], named parameters, the bit and
     * remainder operators: another dialect's tokens. */
    qp_foreign(p);
  } else if ((c == '=' && s[i + 1] == '=') || (c == '<' && s[i + 1] == '<') ||
             (c == '>' && s[i + 1] == '>')) {
    qp_foreign(p);
  } else {
    static const char *const two[] = {"<>", "<=", ">=", "!=", "||"};
    p->tok = T_PUNCT;
    size_t n = 1;
    for (size_t k = 0; k < sizeof two / sizeof two[0]; k++)
      if (s[i] == two[k][0] && s[i + 1] == two[k][1]) n = 2;
    if (n == 1 && strchr("+-*/=<>(),{};.", c) == NULL) qp_syntax(p, "unexpected character");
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

int qp_is_word(parser *p, const char *word) {
  return p->tok == T_IDENT && strcmp(p->upper, word) == 0;
}

int qp_is_punct(parser *p, const char *punct) {
  return p->tok == T_PUNCT && strcmp(p->upper, punct) == 0;
}

int qp_accept_word(parser *p, const char *word) {
  if (!qp_is_word(p, word)) return 0;
  qp_advance(p);
  return 1;
}

int qp_accept_punct(parser *p, const char *punct) {
  if (!qp_is_punct(p, punct)) return 0;
  qp_advance(p);
  return 1;
}

void qp_expect_punct(parser *p, const char *punct) {
  if (!qp_accept_punct(p, punct)) qp_syntax(p, punct);
}

void qp_expect_word(parser *p, const char *word) {
  if (!qp_accept_word(p, word)) qp_syntax(p, word);
}

/* ---- node builders ---------------------------------------------------- */

node_list *qp_new_list(parser *p) {
  node_list *l = qp_need(p, newNode(sizeof(node_list), NODE_LIST, p->memory));
  return l;
}

void qp_list_add(parser *p, node_list *l, void *child) {
  List *grown = ListAppend(child, l->list, p->memory);
  if (grown == NULL) qp_syntax(p, "out of memory");
  l->list = grown;
}

/* An operator, connective or NOT. A bare subquery is printed in
 * parentheses only as an operator's right operand: anywhere else here it is
 * refused, as the printer would write it without them. */
node_header *qp_binary(parser *p, intptr_t cls, intptr_t op, node_header *left,
                       node_header *right) {
  if ((left != NULL && left->kind == NODE_SELECT_SUBLIST) ||
      (right != NULL && right->kind == NODE_SELECT_SUBLIST))
    qp_syntax(p, "table.* outside a select list");
  if (left != NULL && left->kind == NODE_QUERY_SPECIFICATION) qp_misplaced_subquery(p, left);
  if (cls != QN_EXPR_OPERATOR && right != NULL && right->kind == NODE_QUERY_SPECIFICATION)
    qp_misplaced_subquery(p, right);
  node_expression *e = qp_need(p, newNode(sizeof(node_expression), NODE_EXPRESSION, p->memory));
  e->expression_class = cls;
  e->op = op;
  e->left = left;
  e->right = right;
  return (node_header *)e;
}

node_header *qp_function(parser *p, int32_t id, node_list *args) {
  node_scalar_function *f =
      qp_need(p, newNode(sizeof(node_scalar_function), NODE_SCALAR_FUNCTION, p->memory));
  f->function_id = id;
  f->arguments = args;
  return (node_header *)f;
}

/* A keyword operand of TIMESTAMPADD and TIMESTAMPDIFF: a column name whose
 * column identifier holds the keyword. */
node_header *qp_keyword_node(parser *p, const char *word) {
  node_identifier *id = qp_need(p, newNode(sizeof(node_identifier), NODE_IDENTIFIER, p->memory));
  id->text = qp_copy_text(p, word, strlen(word));
  node_column_name *c = qp_need(p, newNode(sizeof(node_column_name), NODE_COLUMN_NAME, p->memory));
  c->column = (node_header *)id;
  return (node_header *)c;
}

/* A quoted character literal: the lexer keeps doubled quotes, the value
 * holds them single. */
node_header *qp_string_literal(parser *p, const char *quoted) {
  size_t n = strlen(quoted);
  char *t = qp_need(p, qn_mem_alloc(p->memory, n + 1));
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
  if (v == NULL) qp_syntax(p, "bad character literal");
  return (node_header *)v;
}

/* A delimited identifier's name: the text between the outer quotes with
 * each doubled quote read as one ("a""b" names a"b). */
char *qp_identifier_name(parser *p, const char *quoted) {
  size_t n = strlen(quoted);
  char *t = qp_need(p, qn_mem_alloc(p->memory, n));
  size_t k = 0;
  for (size_t i = 1; i + 1 < n; i++) {
    t[k++] = quoted[i];
    if (quoted[i] == '"' && quoted[i + 1] == '"') i++;
  }
  t[k] = '\0';
  return t;
}

/* Makes room for one more element in an array of the statement's handle
 * that holds used elements of size bytes in *capacity places: the room
 * doubles when it runs out, so n appends copy O(n) elements in all. */
void *qp_reserve(parser *p, void *old, int32_t used, int32_t *capacity, size_t size) {
  if (used < *capacity) return old;
  int32_t grown = *capacity < 4 ? 4 : *capacity > INT32_MAX / 2 ? INT32_MAX : *capacity * 2;
  if (used >= grown || (size_t)grown > SIZE_MAX / size) qp_syntax(p, "out of memory");
  void *n = qp_need(p, qn_mem_alloc(p->memory, size * (size_t)grown));
  if (used > 0) memcpy(n, old, size * (size_t)used);
  if (old != NULL) qn_mem_free(p->memory, old);
  *capacity = grown;
  return n;
}

void qp_unrepresentable(parser *p, const char *what) {
  qp_refuse(p, "42000", "Syntax error at position %d: not supported: %s", (int)p->tok_start + 1,
            what);
}

void qp_misplaced_subquery(parser *p, node_header *core) {
  node_select_prolog *prolog = (node_select_prolog *)((node_query_specification *)core)->prolog;
  if (prolog != NULL && prolog->reserved2 > 0) p->tok_start = (size_t)prolog->reserved2 - 1;
  qp_unrepresentable(p,
                     "a subquery here (a scalar subquery is printed in parentheses only as "
                     "the right operand of an operator or a comparison)");
}

void qp_foreign(parser *p) {
  p->foreign = 1;
  longjmp(p->fail, 1);
}

enum tok qp_peek(parser *p, char *upper, size_t size) {
  const char *s = p->src;
  size_t i = p->pos;
  for (;;) {
    while (s[i] != '\0' && isspace((unsigned char)s[i])) i++;
    if (s[i] == '-' && s[i + 1] == '-') {
      while (s[i] != '\0' && s[i] != '\n') i++;
    } else if (s[i] == '/' && s[i + 1] == '*') {
      const char *end = strstr(s + i + 2, "*/");
      if (end == NULL) break;
      i = (size_t)(end - s) + 2;
    } else {
      break;
    }
  }
  upper[0] = '\0';
  unsigned char c = (unsigned char)s[i];
  if (c == '\0') return T_EOF;
  if (c == '"') return T_QIDENT;
  if (isalpha(c) || c == '_' || c >= 0x80) {
    size_t k = 0;
    while (isalnum((unsigned char)s[i]) || s[i] == '_' || (unsigned char)s[i] >= 0x80) {
      if (k + 1 < size) upper[k++] = (char)toupper((unsigned char)s[i]);
      i++;
    }
    upper[k] = '\0';
    return T_IDENT;
  }
  if (size > 1) {
    upper[0] = (char)c;
    upper[1] = '\0';
  }
  return T_PUNCT;
}

/* Words that end or join clauses, and so are never names or aliases; kept
 * in strcmp order, as qp_is_reserved searches them by halves. */
static const char *const reserved_words[] = {
    "ALL",   "AND",      "ANY",        "AS",         "ASC",    "BETWEEN", "BY",      "CASE",
    "CAST",  "CHECK",    "COLLATE",    "CONSTRAINT", "CREATE", "CROSS",   "DEFAULT", "DELETE",
    "DESC",  "DISTINCT", "DROP",       "ELSE",       "END",    "ESCAPE",  "EXCEPT",  "EXISTS",
    "FETCH", "FOR",      "FOREIGN",    "FROM",       "FULL",   "GROUP",   "HAVING",  "IN",
    "INNER", "INSERT",   "INTERSECT",  "INTO",       "IS",     "JOIN",    "LEFT",    "LIKE",
    "LIMIT", "NATURAL",  "NOT",        "NULL",       "OFFSET", "ON",      "OR",      "ORDER",
    "OUTER", "PRIMARY",  "REFERENCES", "RETURNING",  "RIGHT",  "SELECT",  "SET",     "SOME",
    "THEN",  "TO",       "UNION",      "UNIQUE",     "UPDATE", "USING",   "VALUES",  "WHEN",
    "WHERE", "WINDOW",   "WITH"};

int qp_is_reserved(parser *p) {
  if (p->tok != T_IDENT) return 0;
  size_t low = 0, high = sizeof reserved_words / sizeof reserved_words[0];
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    int order = strcmp(p->upper, reserved_words[mid]);
    if (order == 0) return 1;
    if (order < 0)
      high = mid;
    else
      low = mid + 1;
  }
  return 0;
}

int qp_at_name(parser *p) {
  return p->tok == T_QIDENT || (p->tok == T_IDENT && !qp_is_reserved(p));
}

int32_t qp_list_count(const node_list *l) { return l == NULL ? 0 : ListCount(l->list); }

node_header *qp_identifier(parser *p) {
  if (!qp_at_name(p)) qp_syntax(p, "name");
  node_identifier *id = qp_need(p, newNode(sizeof(node_identifier), NODE_IDENTIFIER, p->memory));
  id->text = p->tok == T_QIDENT ? qp_identifier_name(p, p->text)
                                : qp_copy_text(p, p->text, strlen(p->text));
  if (id->text[0] == '\0') qp_syntax(p, "empty name");
  id->quoted = 1; /* the printer writes every name delimited, its quotes doubled */
  qp_advance(p);
  return (node_header *)id;
}

node_header *qp_table_name(parser *p) {
  node_table_name *t = qp_need(p, newNode(sizeof(node_table_name), NODE_TABLE_NAME, p->memory));
  t->table = qp_identifier(p);
  if (qp_accept_punct(p, ".")) {
    t->schema = t->table;
    t->table = qp_identifier(p);
    if (qp_is_punct(p, ".")) qp_foreign(p); /* catalog.schema.table: not SQLite's or ours */
  }
  return (node_header *)t;
}

node_list *qp_name_list(parser *p) {
  qp_expect_punct(p, "(");
  node_list *l = qp_new_list(p);
  do {
    node_column_name *c =
        qp_need(p, newNode(sizeof(node_column_name), NODE_COLUMN_NAME, p->memory));
    c->column = qp_identifier(p);
    qp_list_add(p, l, c);
  } while (qp_accept_punct(p, ","));
  qp_expect_punct(p, ")");
  return l;
}
