/*
 * The expression grammar and the routing of a statement. Expressions build
 * the library's nodes in the statement's parse memory: operators and
 * comparisons as NODE_EXPRESSION, functions as NODE_SCALAR_FUNCTION with ids
 * from the function catalogue, literals through the literal constructors
 * (literal.c), parameter markers through MakeDynamic.
 *
 *   expr       := and {OR and}
 *   and        := not {AND not}
 *   not        := NOT not | predicate
 *   predicate  := sum [compare sum | compare (ANY | ALL | SOME) ( query )
 *               | IS [NOT] NULL | [NOT] IN ( expr {, expr} ) | [NOT] IN ( query )
 *               | [NOT] LIKE sum [ESCAPE primary | {escape primary}]
 *               | [NOT] BETWEEN sum AND sum]
 *   sum        := product {(+ | - | ||) product}
 *   product    := unary {(* | /) unary}
 *   unary      := (- | +) unary | primary
 *   primary    := literal | ? | ( expr ) | ( query ) | column | CASE ... END
 *               | CAST ( expr AS type ) | EXISTS ( query ) | set-function
 *               | TRIM ( [[LEADING | TRAILING | BOTH] [expr] FROM] expr )
 *               | { fn call } | {d|t|ts '...'} | call | COALESCE ( ... )
 *               | NULLIF ( a , b ) | CURRENT_DATE ...
 *   column     := name [. name [. name]]
 *
 * BETWEEN has no node: it is written as the AND of two comparisons. A
 * scalar subquery is read where the printer writes it in parentheses, as
 * the right operand of an operator; elsewhere it is refused.
 *
 * qs_parse routes the statement by its first word (SELECT, VALUES, INSERT,
 * UPDATE, DELETE, CREATE, DROP, COMMIT, ROLLBACK): the evaluator's forms
 * become rows of expressions, checked by qs_check_query (check.c); the
 * others a node tree. Anything else, or another dialect's clause inside one
 * of these, is kept as its text with the ODBC escapes translated
 * (escapes.c).
 */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sql/sql.h"

static node_header *primary(parser *p);

static node_list *argument_list(parser *p) {
  node_list *args = qp_new_list(p);
  if (qp_accept_punct(p, ")")) return args;
  do {
    qp_list_add(p, args, qp_expression(p));
  } while (qp_accept_punct(p, ","));
  qp_expect_punct(p, ")");
  return args;
}

/* TRIM ( [[LEADING | TRAILING | BOTH] [c] FROM] s ) after "(": the SQL-92
 * form, a NODE_TRIM_EXPRESSION under QN_FN_SQL92_TRIM (TRIM(s) alone takes
 * s itself). */
static node_header *trim(parser *p) {
  static const struct {
    const char *word;
    intptr_t code;
  } trim_words[] = {
      {"LEADING", QN_TRIM_LEADING}, {"TRAILING", QN_TRIM_TRAILING}, {"BOTH", QN_TRIM_BOTH}};
  node_scalar_function *f = (node_scalar_function *)qp_function(p, QN_FN_SQL92_TRIM, NULL);
  node_trim_expression *t =
      qp_need(p, newNode(sizeof(node_trim_expression), NODE_TRIM_EXPRESSION, p->memory));
  for (size_t i = 0; i < sizeof trim_words / sizeof trim_words[0]; i++)
    if (qp_accept_word(p, trim_words[i].word)) t->trim_spec = trim_words[i].code;
  if (t->trim_spec != QN_TRIM_NONE || qp_is_word(p, "FROM")) {
    if (!qp_is_word(p, "FROM")) t->trim_character = qp_expression(p);
    qp_expect_word(p, "FROM");
    t->source = qp_expression(p);
    f->operand1 = (node_header *)t;
  } else {
    node_header *first = qp_expression(p);
    if (qp_accept_word(p, "FROM")) {
      t->trim_character = first;
      t->source = qp_expression(p);
      f->operand1 = (node_header *)t;
    } else {
      qn_mem_free(p->memory, t);
      f->operand1 = first;
    }
  }
  qp_expect_punct(p, ")");
  return (node_header *)f;
}

/* name ( ... ) after the name, which the caller has read. The SQL-92 forms
 * with keywords inside the parentheses are read here too. */
static node_header *call(parser *p, const char *name, int escape) {
  if (!escape) {
    if (strcmp(name, "SUBSTRING") == 0) {
      node_header *source = qp_expression(p);
      if (qp_accept_punct(p, ",")) { /* the ODBC form SUBSTRING(s, start, length) */
        node_list *args = qp_new_list(p);
        qp_list_add(p, args, source);
        qp_list_add(p, args, qp_expression(p));
        qp_expect_punct(p, ",");
        qp_list_add(p, args, qp_expression(p));
        qp_expect_punct(p, ")");
        return qp_function(p, sql92_get_function_id("SUBSTRING", 0), args);
      }
      qp_expect_word(p, "FROM");
      node_scalar_function *f = (node_scalar_function *)qp_function(p, -4, NULL);
      f->operand1 = source;
      f->operand2 = qp_expression(p);
      if (qp_accept_word(p, "FOR")) f->operand3 = qp_expression(p);
      qp_expect_punct(p, ")");
      return (node_header *)f;
    }
    if (strcmp(name, "POSITION") == 0) {
      /* Below the predicates, so that IN is POSITION's own keyword. */
      node_header *needle = qp_sum(p);
      if (qp_accept_word(p, "IN")) {
        node_scalar_function *f = (node_scalar_function *)qp_function(p, -3, NULL);
        f->operand1 = needle;
        f->operand2 = qp_expression(p);
        qp_expect_punct(p, ")");
        return (node_header *)f;
      }
      node_list *args = qp_new_list(p);
      qp_list_add(p, args, needle);
      qp_expect_punct(p, ",");
      qp_list_add(p, args, qp_expression(p));
      qp_expect_punct(p, ")");
      return qp_function(p, QN_FN_POSITION, args);
    }
  }
  if (strcmp(name, "EXTRACT") == 0) {
    int code = qp_field_code(p);
    if (code == 0) qp_syntax(p, "EXTRACT field");
    qp_advance(p);
    qp_expect_word(p, "FROM");
    char digits[12];
    snprintf(digits, sizeof digits, "%d", code - 1);
    node_list *args = qp_new_list(p);
    qp_list_add(p, args, qp_need(p, MakeInteger(digits, p->memory)));
    qp_list_add(p, args, qp_expression(p));
    qp_expect_punct(p, ")");
    return qp_function(p, QN_FN_EXTRACT, args);
  }
  if (strcmp(name, "TIMESTAMPADD") == 0 || strcmp(name, "TIMESTAMPDIFF") == 0) {
    if (p->tok != T_IDENT) qp_syntax(p, "interval keyword");
    node_list *args = qp_new_list(p);
    qp_list_add(p, args, qp_keyword_node(p, p->upper));
    qp_advance(p);
    while (qp_accept_punct(p, ",")) qp_list_add(p, args, qp_expression(p));
    qp_expect_punct(p, ")");
    return qp_function(
        p, strcmp(name, "TIMESTAMPADD") == 0 ? QN_FN_TIMESTAMPADD : QN_FN_TIMESTAMPDIFF, args);
  }
  if (strcmp(name, "TRIM") == 0 && !escape) return trim(p);
  if (strcmp(name, "TRIM") == 0) qp_syntax(p, "TRIM is not supported");
  int32_t id = sql92_get_function_id(name, 0);
  int sql92 = 0;
  if (id == -99 && !escape) {
    id = sql92_get_function_id(name, 1);
    sql92 = 1;
  }
  if (id == -99 && !escape) qp_foreign(p); /* a back end's own function */
  if (id == -99) qp_syntax(p, "unknown function");
  node_list *args = argument_list(p);
  int32_t least = 0, greatest = 0;
  sql92_get_function_arg_range(id, &least, &greatest);
  int32_t given = ListCount(args->list);
  if (given < least || given > greatest) qp_syntax(p, "wrong number of arguments");
  if (!sql92) return qp_function(p, id, args);
  node_scalar_function *f = (node_scalar_function *)qp_function(p, id, NULL);
  node_header **operand[] = {&f->operand1, &f->operand2, &f->operand3};
  int k = 0;
  for (ListNode *e = ListFirst(args->list); e != NULL && k < 3; e = ListNext(e))
    *operand[k++] = ListData(e);
  return (node_header *)f;
}

static node_header *case_expression(parser *p) {
  node_case_expression *c =
      qp_need(p, newNode(sizeof(node_case_expression), NODE_CASE_EXPRESSION, p->memory));
  if (!qp_is_word(p, "WHEN")) c->operand = qp_expression(p);
  c->when_clauses = qp_new_list(p);
  while (qp_accept_word(p, "WHEN")) {
    node_when_clause *w =
        qp_need(p, newNode(sizeof(node_when_clause), NODE_WHEN_CLAUSE, p->memory));
    w->condition = qp_expression(p);
    qp_expect_word(p, "THEN");
    w->result = qp_expression(p);
    qp_list_add(p, c->when_clauses, w);
  }
  if (ListCount(c->when_clauses->list) == 0) qp_syntax(p, "WHEN");
  if (qp_accept_word(p, "ELSE")) c->else_result = qp_expression(p);
  qp_expect_word(p, "END");
  return (node_header *)c;
}

/* { fn ... }, { d '...' }, { t '...' }, { ts '...' }, { INTERVAL ... } */
static node_header *escape(parser *p) {
  node_header *n;
  if (qp_accept_word(p, "FN")) {
    if (p->tok != T_IDENT) qp_syntax(p, "function name");
    char name[64];
    snprintf(name, sizeof name, "%s", p->upper);
    qp_advance(p);
    qp_expect_punct(p, "(");
    n = call(p, name, 1);
  } else if (qp_accept_word(p, "D")) {
    n = qp_datetime_literal(p, QN_LIT_DATE);
  } else if (qp_accept_word(p, "T")) {
    n = qp_datetime_literal(p, QN_LIT_TIME);
  } else if (qp_accept_word(p, "TS")) {
    n = qp_datetime_literal(p, QN_LIT_TIMESTAMP);
  } else if (qp_accept_word(p, "INTERVAL")) {
    n = qp_interval_literal(p);
  } else {
    qp_syntax(p, "escape");
  }
  qp_expect_punct(p, "}");
  return n;
}

/* Words that stand for values, not names: read by primary as before. */
static int is_keyword_value(const char *name) {
  static const char *const words[] = {
      "NULL", "TRUE",     "FALSE", "USER", "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP",
      "CASE", "INTERVAL", "EXISTS"};
  for (size_t i = 0; i < sizeof words / sizeof words[0]; i++)
    if (strcmp(name, words[i]) == 0) return 1;
  return 0;
}

/* ( SELECT ... ) as a value, after "(": a single SELECT block, which
 * the printer writes in parentheses where it is an operator's right operand
 * (qp_binary and qp_expression refuse it anywhere else). */
static node_header *scalar_subquery(parser *p) {
  size_t at = p->tok_start;
  node_header *q = qp_subquery(p);
  if (q->kind != NODE_QUERY_SPECIFICATION) {
    p->tok_start = at;
    qp_unrepresentable(p, "a UNION as a scalar subquery");
  }
  return q;
}

/* [[schema .] table .] column, or table.* where the select list allows it
 * (p->star_item). */
static node_header *column_reference(parser *p) {
  if (p->first_column == 0) p->first_column = p->tok_start + 1;
  node_header *parts[3];
  int n = 0;
  parts[n++] = qp_identifier(p);
  while (qp_accept_punct(p, ".")) {
    if (p->star_item == p->depth && qp_accept_punct(p, "*")) {
      node_select_sublist *all =
          qp_need(p, newNode(sizeof(node_select_sublist), NODE_SELECT_SUBLIST, p->memory));
      if (n == 1) {
        all->qualifier = parts[0];
      } else {
        node_table_name *t =
            qp_need(p, newNode(sizeof(node_table_name), NODE_TABLE_NAME, p->memory));
        t->schema = parts[0];
        t->table = parts[1];
        all->qualifier = (node_header *)t;
      }
      return (node_header *)all;
    }
    if (n == 3) qp_syntax(p, "name with more than three parts");
    parts[n++] = qp_identifier(p);
  }
  node_column_name *c = qp_need(p, newNode(sizeof(node_column_name), NODE_COLUMN_NAME, p->memory));
  c->column = parts[n - 1];
  if (n >= 2) c->table = parts[n - 2];
  if (n == 3) c->schema = parts[0];
  return (node_header *)c;
}

/* COUNT(*), COUNT(DISTINCT x), SUM, AVG, MIN, MAX ([ALL | DISTINCT] x); null
 * when name is none of them (the current token is the name, "(" follows). */
static node_header *set_function(parser *p, const char *name) {
  static const struct {
    const char *name;
    intptr_t code;
  } kinds[] = {{"COUNT", QN_SETFN_COUNT},
               {"SUM", QN_SETFN_SUM},
               {"AVG", QN_SETFN_AVG},
               {"MIN", QN_SETFN_MIN},
               {"MAX", QN_SETFN_MAX}};
  intptr_t code = 0;
  for (size_t i = 0; i < sizeof kinds / sizeof kinds[0]; i++)
    if (strcmp(name, kinds[i].name) == 0) code = kinds[i].code;
  if (code == 0) return NULL;
  size_t at = p->tok_start;
  qp_advance(p);
  qp_expect_punct(p, "(");
  node_set_function *f =
      qp_need(p, newNode(sizeof(node_set_function), NODE_SET_FUNCTION, p->memory));
  f->function = code;
  if (code == QN_SETFN_COUNT && qp_accept_punct(p, "*")) {
    f->function = QN_SETFN_COUNT_STAR;
  } else if (qp_accept_word(p, "DISTINCT")) {
    f->distinct = 1;
    f->distinct_operand = qp_expression(p);
  } else {
    qp_accept_word(p, "ALL");
    f->operand = qp_expression(p);
    if (code == QN_SETFN_COUNT) {
      /* The printer writes COUNT without DISTINCT as COUNT(*), which counts
       * the rows where a column's NULLs would not be. */
      p->tok_start = at;
      qp_unrepresentable(
          p, "COUNT(expression) without DISTINCT, which the printer writes as COUNT(*)");
    }
  }
  qp_expect_punct(p, ")");
  return (node_header *)f;
}

static node_header *primary(parser *p) {
  node_header *n;
  switch (p->tok) {
    case T_NUMBER:
      n = qp_number_literal(p, p->text);
      qp_advance(p);
      return n;
    case T_STRING:
      n = qp_string_literal(p, p->text);
      qp_advance(p);
      return n;
    case T_BITS:
      n = (node_header *)MakeLiteral(QN_LIT_BIT, p->text, p->memory);
      if (n == NULL) qp_syntax(p, "bad bit literal");
      qp_advance(p);
      return n;
    case T_HEX:
      n = (node_header *)MakeLiteral(QN_LIT_HEX, p->text, p->memory);
      if (n == NULL) qp_syntax(p, "bad hexadecimal literal");
      qp_advance(p);
      return n;
    case T_PARAM:
      qp_advance(p);
      return qp_need(p, MakeDynamic(++p->params, p->memory));
    case T_PUNCT:
      if (qp_accept_punct(p, "(")) {
        if (qp_is_word(p, "SELECT")) return scalar_subquery(p);
        n = qp_expression(p);
        qp_expect_punct(p, ")");
        return n;
      }
      if (qp_accept_punct(p, "{")) return escape(p);
      qp_syntax(p, "expression");
      break;
    case T_QIDENT:
      return column_reference(p);
    case T_IDENT: {
      char name[64];
      snprintf(name, sizeof name, "%s", p->upper);
      char next[8];
      enum tok ahead = qp_peek(p, next, sizeof next);
      if (ahead != T_PUNCT || strcmp(next, "(") != 0) {
        /* DATE, TIME and TIMESTAMP open a literal only before its quote:
         * otherwise they name a column, as any word the grammar does not
         * reserve. */
        int literal = (strcmp(name, "DATE") == 0 || strcmp(name, "TIME") == 0 ||
                       strcmp(name, "TIMESTAMP") == 0) &&
                      ahead == T_PUNCT && strcmp(next, "'") == 0;
        if (qp_at_name(p) && !literal && !is_keyword_value(name)) return column_reference(p);
      } else if ((n = set_function(p, name)) != NULL) {
        return n;
      }
      size_t at = p->tok_start;
      qp_advance(p);
      if (strcmp(name, "EXISTS") == 0) {
        qp_expect_punct(p, "(");
        if (!qp_is_word(p, "SELECT")) qp_syntax(p, "subquery");
        node_exists_predicate *e =
            qp_need(p, newNode(sizeof(node_exists_predicate), NODE_EXISTS_PREDICATE, p->memory));
        e->subquery = qp_subquery(p);
        return (node_header *)e;
      }
      if (strcmp(name, "CAST") == 0) {
        qp_expect_punct(p, "(");
        node_cast_expression *c =
            qp_need(p, newNode(sizeof(node_cast_expression), NODE_CAST_EXPRESSION, p->memory));
        c->operand = qp_expression(p);
        qp_expect_word(p, "AS");
        c->data_type = qp_data_type(p);
        qp_expect_punct(p, ")");
        return (node_header *)c;
      }
      if (strcmp(name, "NULL") == 0) return qp_need(p, MakeNull(p->memory));
      if (strcmp(name, "CASE") == 0) return case_expression(p);
      if (strcmp(name, "DATE") == 0 && p->tok == T_STRING)
        return qp_datetime_literal(p, QN_LIT_DATE);
      if (strcmp(name, "TIME") == 0 && p->tok == T_STRING)
        return qp_datetime_literal(p, QN_LIT_TIME);
      if (strcmp(name, "TIMESTAMP") == 0 && p->tok == T_STRING)
        return qp_datetime_literal(p, QN_LIT_TIMESTAMP);
      if (strcmp(name, "INTERVAL") == 0) return qp_interval_literal(p);
      if (strcmp(name, "TRUE") == 0 || strcmp(name, "FALSE") == 0) {
        Value *v = qp_need(p, MakeInteger(name[0] == 'T' ? "1" : "0", p->memory));
        return (node_header *)v;
      }
      if (strcmp(name, "USER") == 0 && !qp_is_punct(p, "("))
        return qp_need(p, MakeLiteral(QN_LIT_USER, "USER", p->memory));
      if (strcmp(name, "CURRENT_DATE") == 0 && !qp_is_punct(p, "("))
        return qp_need(p, MakeLiteral(QN_LIT_CURRENT_DATE, "CURRENT_DATE", p->memory));
      if ((strcmp(name, "CURRENT_TIME") == 0 || strcmp(name, "CURRENT_TIMESTAMP") == 0)) {
        int cls = name[12] == '\0' ? QN_LIT_CURRENT_TIME : QN_LIT_CURRENT_TIMESTAMP;
        if (qp_accept_punct(p, "(")) {
          int precision = qp_precision_number(p);
          qp_expect_punct(p, ")");
          return qp_need(p, MakeLiteralWithPrec(cls, NULL, precision, p->memory));
        }
        return qp_need(p, MakeLiteral(cls, name, p->memory));
      }
      if (strcmp(name, "COALESCE") == 0) {
        qp_expect_punct(p, "(");
        node_coalesce_expression *c = qp_need(
            p, newNode(sizeof(node_coalesce_expression), NODE_COALESCE_EXPRESSION, p->memory));
        c->operands = argument_list(p);
        if (ListCount(c->operands->list) == 0) qp_syntax(p, "COALESCE operand");
        return (node_header *)c;
      }
      if (strcmp(name, "NULLIF") == 0) {
        qp_expect_punct(p, "(");
        node_null_if_expression *ni = qp_need(
            p, newNode(sizeof(node_null_if_expression), NODE_NULL_IF_EXPRESSION, p->memory));
        ni->first = qp_expression(p);
        qp_expect_punct(p, ",");
        ni->second = qp_expression(p);
        qp_expect_punct(p, ")");
        return (node_header *)ni;
      }
      if (qp_accept_punct(p, "(")) return call(p, name, 0);
      p->tok_start = at;
      qp_syntax(p, "expression");
      break;
    }
    default:
      qp_syntax(p, "expression");
  }
  return NULL;
}

static node_header *unary(parser *p) {
  if (qp_accept_punct(p, "-")) {
    qp_enter(p);
    node_header *operand = unary(p);
    qp_leave(p);
    return qp_binary(p, QN_EXPR_OPERATOR, QN_OP_NEGATE, NULL, operand);
  }
  if (qp_accept_punct(p, "+")) {
    qp_enter(p);
    node_header *operand = unary(p);
    qp_leave(p);
    return operand;
  }
  return primary(p);
}

/* Each link of an operator chain deepens the left-deep tree it builds by
 * one level: the links count against QS_MAX_DEPTH while the chain is read,
 * so that no chain builds a tree deeper than the walks after the parse
 * (printing, checking, evaluating) can follow. */
static void link(parser *p, int *links) {
  qp_enter(p);
  ++*links;
}

static node_header *product(parser *p) {
  node_header *left = unary(p);
  int links = 0;
  for (;;) {
    intptr_t op;
    if (qp_accept_punct(p, "*"))
      op = QN_OP_TIMES;
    else if (qp_accept_punct(p, "/"))
      op = QN_OP_DIVIDE;
    else
      break;
    link(p, &links);
    left = qp_binary(p, QN_EXPR_OPERATOR, op, left, unary(p));
  }
  p->depth -= links;
  return left;
}

node_header *qp_sum(parser *p) {
  node_header *left = product(p);
  int links = 0;
  for (;;) {
    intptr_t op;
    if (qp_accept_punct(p, "+"))
      op = QN_OP_PLUS;
    else if (qp_accept_punct(p, "-"))
      op = QN_OP_MINUS;
    else if (qp_accept_punct(p, "||"))
      op = QN_OP_CONCAT;
    else
      break;
    link(p, &links);
    left = qp_binary(p, QN_EXPR_OPERATOR, op, left, product(p));
  }
  p->depth -= links;
  return left;
}

/* An operand that must be a plain value: not a bare subquery (printed
 * without its parentheses there) nor table.* (a select-list item only). */
static node_header *plain(parser *p, node_header *n) {
  if (n != NULL && n->kind == NODE_QUERY_SPECIFICATION) qp_misplaced_subquery(p, n);
  if (n != NULL && n->kind == NODE_SELECT_SUBLIST) qp_syntax(p, "table.* outside a select list");
  return n;
}

/* x LIKE pattern [ESCAPE c | {escape 'c'}], after LIKE. */
static node_header *like(parser *p, node_header *left, int negated) {
  node_like_predicate *n =
      qp_need(p, newNode(sizeof(node_like_predicate), NODE_LIKE_PREDICATE, p->memory));
  n->match_value = plain(p, left);
  n->negated = negated;
  n->pattern = plain(p, qp_sum(p));
  char next[16];
  if (qp_accept_word(p, "ESCAPE")) {
    n->escape = plain(p, primary(p));
  } else if (qp_is_punct(p, "{") && qp_peek(p, next, sizeof next) == T_IDENT &&
             strcmp(next, "ESCAPE") == 0) {
    qp_advance(p);
    qp_advance(p);
    n->escape = plain(p, primary(p));
    qp_expect_punct(p, "}");
  }
  return (node_header *)n;
}

/* x BETWEEN low AND high, after BETWEEN. The catalogue has no node for it:
 * it is written as (x >= low AND x <= high), NOT BETWEEN as (x < low OR x >
 * high), with x twice, which a parameter marker in x would make two
 * markers. */
static node_header *between(parser *p, node_header *left, int negated, int32_t params_before,
                            size_t at) {
  if (p->params != params_before) {
    p->tok_start = at;
    qp_unrepresentable(p, "BETWEEN with a parameter in its operand, which would be written twice");
  }
  plain(p, left);
  node_header *low = plain(p, qp_sum(p));
  qp_expect_word(p, "AND");
  node_header *high = plain(p, qp_sum(p));
  if (negated)
    return qp_binary(p, QN_EXPR_OR, 0, qp_binary(p, QN_EXPR_OPERATOR, QN_OP_LT, left, low),
                     qp_binary(p, QN_EXPR_OPERATOR, QN_OP_GT, left, high));
  return qp_binary(p, QN_EXPR_AND, 0, qp_binary(p, QN_EXPR_OPERATOR, QN_OP_GE, left, low),
                   qp_binary(p, QN_EXPR_OPERATOR, QN_OP_LE, left, high));
}

static node_header *predicate(parser *p) {
  int32_t params_before = p->params;
  size_t at = p->tok_start;
  node_header *left = qp_sum(p);
  static const struct {
    const char *text;
    intptr_t op;
  } compare[] = {{"=", QN_OP_EQ}, {"<>", QN_OP_NE}, {"!=", QN_OP_NE}, {"<", QN_OP_LT},
                 {">", QN_OP_GT}, {"<=", QN_OP_LE}, {">=", QN_OP_GE}};
  for (size_t i = 0; i < sizeof compare / sizeof compare[0]; i++) {
    if (!qp_accept_punct(p, compare[i].text)) continue;
    static const struct {
      const char *word;
      intptr_t code;
    } quantifiers[] = {{"ANY", QN_QUANT_ANY}, {"ALL", QN_QUANT_ALL}, {"SOME", QN_QUANT_SOME}};
    for (size_t k = 0; k < sizeof quantifiers / sizeof quantifiers[0]; k++) {
      if (!qp_accept_word(p, quantifiers[k].word)) continue;
      qp_expect_punct(p, "(");
      if (!qp_is_word(p, "SELECT")) qp_syntax(p, "subquery");
      node_quantified_predicate *n = qp_need(
          p, newNode(sizeof(node_quantified_predicate), NODE_QUANTIFIED_PREDICATE, p->memory));
      n->operand = plain(p, left);
      n->op = compare[i].op;
      n->quantifier = quantifiers[k].code;
      n->subquery = qp_subquery(p);
      return (node_header *)n;
    }
    return qp_binary(p, QN_EXPR_OPERATOR, compare[i].op, left, qp_sum(p));
  }
  if (qp_accept_word(p, "IS")) {
    node_null_predicate *n =
        qp_need(p, newNode(sizeof(node_null_predicate), NODE_NULL_PREDICATE, p->memory));
    n->operand = plain(p, left);
    n->negated = qp_accept_word(p, "NOT");
    if (!qp_is_word(p, "NULL") && p->tok == T_IDENT) qp_foreign(p); /* IS DISTINCT FROM, IS TRUE */
    qp_expect_word(p, "NULL");
    return (node_header *)n;
  }
  int negated = 0;
  char next[16];
  if (qp_is_word(p, "NOT") && qp_peek(p, next, sizeof next) == T_IDENT &&
      (strcmp(next, "IN") == 0 || strcmp(next, "LIKE") == 0 || strcmp(next, "BETWEEN") == 0)) {
    qp_advance(p);
    negated = 1;
  }
  if (qp_accept_word(p, "LIKE")) return like(p, left, negated);
  if (qp_accept_word(p, "BETWEEN")) return between(p, left, negated, params_before, at);
  if (qp_accept_word(p, "IN")) {
    qp_expect_punct(p, "(");
    node_in_predicate *n =
        qp_need(p, newNode(sizeof(node_in_predicate), NODE_IN_PREDICATE, p->memory));
    n->operand = plain(p, left);
    n->negated = negated;
    if (qp_is_word(p, "SELECT")) {
      n->subquery = qp_subquery(p);
    } else {
      n->values = argument_list(p);
      if (ListCount(n->values->list) == 0) qp_syntax(p, "IN list");
    }
    return (node_header *)n;
  }
  if (qp_is_word(p, "GLOB") || qp_is_word(p, "REGEXP") || qp_is_word(p, "MATCH") ||
      qp_is_word(p, "ISNULL") || qp_is_word(p, "NOTNULL") || qp_is_word(p, "COLLATE") ||
      qp_is_word(p, "ILIKE") || qp_is_word(p, "SIMILAR"))
    qp_foreign(p);
  return left;
}

static node_header *negation(parser *p) {
  if (qp_accept_word(p, "NOT")) {
    qp_enter(p);
    node_header *operand = negation(p);
    qp_leave(p);
    return qp_binary(p, QN_EXPR_NOT, 0, NULL, operand);
  }
  return predicate(p);
}

static node_header *conjunction(parser *p) {
  node_header *left = negation(p);
  int links = 0;
  while (qp_accept_word(p, "AND")) {
    link(p, &links);
    left = qp_binary(p, QN_EXPR_AND, 0, left, negation(p));
  }
  p->depth -= links;
  return left;
}

node_header *qp_expression(parser *p) {
  qp_enter(p);
  node_header *left = conjunction(p);
  int links = 0;
  while (qp_accept_word(p, "OR")) {
    link(p, &links);
    left = qp_binary(p, QN_EXPR_OR, 0, left, conjunction(p));
  }
  p->depth -= links;
  qp_leave(p);
  if (left->kind == NODE_SELECT_SUBLIST && p->star_item == p->depth + 1) return left;
  return plain(p, left);
}

/* ( expr, ... ) of VALUES. */
static node_header **row(parser *p, int32_t *count) {
  node_header **cells = NULL;
  int32_t n = 0, room = 0;
  do {
    cells = qp_reserve(p, cells, n, &room, sizeof *cells);
    cells[n++] = qp_expression(p);
  } while (qp_accept_punct(p, ","));
  *count = n;
  return cells;
}

/* The evaluator's SELECT: the select list as one row of expressions and
 * their names. */
static void evaluator_select(parser *p, qs_query *q, node_list *items) {
  if (p->first_column != 0) {
    p->tok_start = p->first_column - 1;
    qp_syntax(p, "column references need a table (a FROM clause)");
  }
  if (items == NULL) qp_syntax(p, "* needs a table (a FROM clause)");
  int32_t n = qp_list_count(items);
  q->rows = qp_need(p, qn_mem_alloc(p->memory, sizeof *q->rows));
  q->rows[0] = qp_need(p, qn_mem_alloc(p->memory, sizeof(node_header *) * (size_t)n));
  q->names = qp_need(p, qn_mem_alloc(p->memory, sizeof(char *) * (size_t)n));
  int32_t c = 0;
  for (ListNode *e = ListFirst(items->list); e != NULL; e = ListNext(e), c++) {
    node_select_sublist *item = ListData(e);
    if (item->qualifier != NULL) qp_syntax(p, "table.* needs a table (a FROM clause)");
    q->rows[0][c] = item->expression;
    q->names[c] = item->alias ? ((node_identifier *)item->alias)->text : NULL;
  }
  q->column_count = n;
  q->row_count = 1;
}

/* A statement the grammar does not cover: its text, escapes translated. */
static SQLRETURN text_route(qs_stmt *s, const char *text) {
  qs_query *q = &s->query;
  int32_t params = 0;
  const qs_escape_hooks *hooks = s->dbc != NULL ? s->dbc->escapes : NULL;
  char *native = qs_translate_escapes(text, hooks, s->parse_memory, s->error, &params);
  if (native == NULL) return SQL_ERROR;
  q->route = QS_ROUTE_TEXT;
  q->native = native;
  q->param_count = params;
  return SQL_SUCCESS;
}

/* The statement the first word opens, as a tree; null for the evaluator's
 * forms, which fill q's rows. */
static node_header *statement(parser *p, qs_query *q) {
  if (p->tok != T_IDENT) {
    if (qp_is_punct(p, "{")) qp_foreign(p); /* {call ...}: the escapes decide */
    qp_syntax(p, "statement");
  }
  if (qp_accept_word(p, "SELECT")) {
    node_list *items = NULL;
    node_header *tree = qp_select_statement(p, &items);
    if (tree == NULL) evaluator_select(p, q, items);
    return tree;
  }
  if (qp_accept_word(p, "VALUES")) {
    int32_t room = 0;
    do {
      qp_expect_punct(p, "(");
      int32_t n = 0;
      node_header **cells = row(p, &n);
      qp_expect_punct(p, ")");
      if (q->row_count > 0 && n != q->column_count) qp_syntax(p, "rows of different lengths");
      q->column_count = n;
      q->rows = qp_reserve(p, q->rows, q->row_count, &room, sizeof *q->rows);
      q->rows[q->row_count++] = cells;
    } while (qp_accept_punct(p, ","));
    return NULL;
  }
  if (qp_is_word(p, "INSERT")) return qp_insert(p);
  if (qp_is_word(p, "UPDATE")) return qp_update(p);
  if (qp_is_word(p, "DELETE")) return qp_delete(p);
  if (qp_is_word(p, "CREATE")) return qp_create(p);
  if (qp_is_word(p, "DROP")) return qp_drop(p);
  if (qp_is_word(p, "COMMIT") || qp_is_word(p, "ROLLBACK")) {
    int commit = qp_is_word(p, "COMMIT");
    qp_advance(p);
    qp_accept_word(p, "WORK");
    return qp_need(p,
                   newNode(sizeof(node_commit), commit ? NODE_COMMIT : NODE_ROLLBACK, p->memory));
  }
  qp_foreign(p); /* PRAGMA, WITH, BEGIN, ALTER, EXPLAIN, REPLACE, ...: a back end's */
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
    if (p.foreign) return text_route(s, text);
    if (p.formatted) return qs_post(s->error, p.state, "%s", p.why);
    if (strcmp(p.why, "out of memory") == 0)
      return qs_post(s->error, "HY001", "Memory allocation error");
    return qs_post(s->error, "42000", "Syntax error at position %d: %s", (int)p.tok_start + 1,
                   p.why[0] ? p.why : "unexpected text");
  }
  p.scratch = qp_need(&p, qn_mem_alloc(p.memory, strlen(text) + 1));
  qp_advance(&p);
  node_header *tree = statement(&p, q);
  qp_accept_punct(&p, ";");
  /* A word past the end of the grammar's form opens another dialect's
   * clause (LIMIT, RETURNING, WITHOUT ROWID, ON CONFLICT, ...). */
  if (p.tok == T_IDENT) qp_foreign(&p);
  if (p.tok != T_EOF) qp_syntax(&p, "end of statement");
  q->param_count = p.params;
  qn_mem_free(p.memory, p.scratch);
  p.scratch = NULL;
  if (tree != NULL) {
    q->route = QS_ROUTE_TREE;
    q->tree = tree;
    return SQL_SUCCESS;
  }
  if (qs_check_query(s) != SQL_SUCCESS) {
    memset(q, 0, sizeof *q);
    return SQL_ERROR;
  }
  return SQL_SUCCESS;
}
