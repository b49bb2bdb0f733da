/*
 * The driver's checks of a parsed statement, before anything runs.
 * The tree is walked once, each expression's type worked out as far as the
 * tree tells it, and three things are refused at prepare rather than giving
 * wrong values at execution:
 *  - a tree deeper than QS_MAX_DEPTH: evaluating and printing recurse on
 *    it, so a deeper one would run them out of stack (42000);
 *  - a function argument outside its catalogue type-class mask: a text
 *    where a number or a date is wanted, a number where a date is wanted
 *    (07006; a text argument takes any value, read as its text);
 *  - VALUES rows whose types do not combine into one column type (07006:
 *    the standard's 42804 has no ODBC counterpart, and 07006 is ODBC's state
 *    for a value that cannot take the type required, as the library's
 *    execute_function reports an argument outside its class at run time).
 * Parameter markers and NULL are not known until execution and pass; the
 * evaluator checks what they bring.
 */
#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "driver.h"

typedef struct checker {
  jmp_buf fail;
  const char *state;
  char why[200];
} checker;

/* Refuses the statement: the record is posted once the walk has unwound. */
static void refuse(checker *p, const char *state, const char *format, ...)
    __attribute__((format(printf, 3, 4), noreturn));
static void refuse(checker *p, const char *state, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vsnprintf(p->why, sizeof p->why, format, ap);
  va_end(ap);
  p->state = state;
  longjmp(p->fail, 1);
}

/* The type an expression's value will have, as far as the tree tells: a
 * value type (VT_INTEGER standing for any integer), VT_NULL when nothing is
 * known yet (NULL, a parameter marker), or one of these. */
enum { T_ANY_TYPE = -2, T_KEYWORD_TYPE = -3 };

static const char *type_name(int32_t t) {
  switch (t) {
    case VT_INTEGER:
    case VT_BIGINT:
    case VT_BIT:
    case VT_DOUBLE:
    case VT_NUMERIC:
      return "a number";
    case VT_CHAR:
    case VT_LONG_CHAR:
      return "a character string";
    case VT_BINARY:
    case VT_LONG_BINARY:
      return "a binary string";
    case VT_DATE:
      return "a date";
    case VT_TIME:
      return "a time";
    case VT_TIMESTAMP:
      return "a timestamp";
    case VT_INTERVAL_YM:
      return "a year-month interval";
    case VT_INTERVAL_DS:
      return "a day-time interval";
    case T_KEYWORD_TYPE:
      return "a keyword";
    default:
      return "a value of another type";
  }
}

static int is_number_type(int32_t t) {
  return t == VT_INTEGER || t == VT_BIGINT || t == VT_BIT || t == VT_DOUBLE || t == VT_NUMERIC;
}

/* Whether an argument of type t fits a catalogue argument class. A class
 * that takes character strings takes every value, read as text the way ||
 * reads it (CONCAT(1, 2) is '12'); numbers fit both numeric classes (SQL
 * converts between them); dates, times, timestamps and intervals fit their
 * own classes. Nothing else converts: a text where a number or a date is
 * wanted, a number where a date is wanted. */
static int fits_class(uint32_t mask, int32_t t) {
  if (t == VT_NULL || t == T_ANY_TYPE || (mask & (FN_ANY | FN_KEYWORD)) != 0) return 1;
  if (t == T_KEYWORD_TYPE) return 0;
  if ((mask & (FN_STRING | FN_CHARACTER)) != 0) return 1;
  if (is_number_type(t)) return (mask & (FN_INTEGER | FN_DOUBLE)) != 0;
  switch (t) {
    case VT_DATE:
      return (mask & FN_DATE) != 0;
    case VT_TIME:
      return (mask & FN_TIME) != 0;
    case VT_TIMESTAMP:
      return (mask & FN_TIMESTAMP) != 0;
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
      return (mask & FN_INTERVAL) != 0;
    default:
      return 0;
  }
}

/* The classes of a mask in words, for the message of a refused argument. */
static void class_words(uint32_t mask, char *out, size_t size) {
  static const struct {
    uint32_t bit;
    const char *word;
  } words[] = {{FN_INTEGER | FN_DOUBLE, "a number"},
               {FN_DATE, "a date"},
               {FN_TIME, "a time"},
               {FN_TIMESTAMP, "a timestamp"},
               {FN_INTERVAL, "an interval"}};
  size_t used = 0;
  out[0] = '\0';
  for (size_t i = 0; i < sizeof words / sizeof words[0]; i++) {
    if ((mask & words[i].bit) == 0) continue;
    int n = snprintf(out + used, size - used, "%s%s", used ? " or " : "", words[i].word);
    if (n < 0 || (size_t)n >= size - used) return;
    used += (size_t)n;
  }
}

static int32_t infer(checker *p, node_header *node, int depth);

/* The common type of two row or branch types; T_ANY_TYPE when they do not
 * combine (the caller decides whether that is an error). */
static int32_t combine(int32_t a, int32_t b) {
  if (a == T_ANY_TYPE || b == T_ANY_TYPE) return T_ANY_TYPE;
  int32_t t = qs_common_type(a, b);
  return t < 0 ? T_ANY_TYPE : t;
}

static int32_t infer_function(checker *p, node_scalar_function *f, int depth) {
  const FunctionInfo *info = sql92_get_function_info((int32_t)f->function_id);
  node_header *nodes[QN_FUNCTION_MAX_ARGS];
  int32_t n = 0;
  if (f->function_id >= 0) {
    for (ListNode *e = f->arguments ? ListFirst(f->arguments->list) : NULL;
         e != NULL && n < QN_FUNCTION_MAX_ARGS; e = ListNext(e))
      nodes[n++] = ListData(e);
  } else {
    node_header *ops[3] = {f->operand1, f->operand2, f->operand3};
    for (int i = 0; i < 3 && ops[i] != NULL; i++) nodes[n++] = ops[i];
  }
  int32_t common = VT_NULL;
  for (int32_t i = 0; i < n; i++) {
    int32_t t = infer(p, nodes[i], depth + 1);
    common = combine(common, t);
    uint32_t mask = info ? info->arg_types[i] & ~(uint32_t)FN_OPTIONAL : FN_ANY;
    if (!fits_class(mask, t)) {
      char wanted[96];
      class_words(mask, wanted, sizeof wanted);
      refuse(p, "07006",
             "Restricted data type attribute violation: argument %d of %s must be %s, not %s",
             (int)i + 1, info->name, wanted, type_name(t));
    }
  }
  if (info == NULL) return T_ANY_TYPE;
  uint32_t r = info->result_types;
  if (r & (FN_STRING | FN_CHARACTER)) return VT_CHAR;
  if (r & FN_ANY) return (r & FN_DOUBLE) && !is_number_type(common) ? VT_DOUBLE : common;
  if (r & FN_INTEGER) return VT_INTEGER;
  if (r & FN_DOUBLE) return VT_DOUBLE;
  if (r & FN_DATE) return VT_DATE;
  if (r & FN_TIME) return VT_TIME;
  if (r & FN_TIMESTAMP) return VT_TIMESTAMP;
  return T_ANY_TYPE;
}

/* The result type of an arithmetic operator, by the evaluator's rules. */
static int32_t arithmetic_type(int32_t l, int32_t r) {
  if (l == VT_DATE || l == VT_TIME || l == VT_TIMESTAMP || l == VT_INTERVAL_YM ||
      l == VT_INTERVAL_DS)
    return l;
  if (r == VT_INTERVAL_YM || r == VT_INTERVAL_DS) return VT_INTERVAL_DS;
  if (r == VT_DATE || r == VT_TIME || r == VT_TIMESTAMP || l == T_ANY_TYPE || r == T_ANY_TYPE)
    return T_ANY_TYPE;
  if (l == VT_NUMERIC || r == VT_NUMERIC) return VT_NUMERIC;
  if (l == VT_DOUBLE || r == VT_DOUBLE || !is_number_type(l) || !is_number_type(r))
    return l == VT_NULL && r == VT_NULL ? VT_INTEGER : VT_DOUBLE;
  return VT_INTEGER;
}

/* Walks an expression once before it runs: refuses a tree deeper than
 * QS_MAX_DEPTH (everything after the parse recurses on it) and function
 * arguments that do not fit their class, and returns the expression's
 * type. */
static int32_t infer(checker *p, node_header *node, int depth) {
  if (depth > QS_MAX_DEPTH)
    refuse(p, "42000", "Statement too deeply nested (more than %d levels)", QS_MAX_DEPTH);
  if (node == NULL) return VT_NULL;
  switch (node->kind) {
    case NODE_VALUE: {
      int32_t t = ((Value *)node)->value_type;
      switch (t) {
        case VT_USER:
          return VT_CHAR;
        case VT_CURRENT_DATE:
          return VT_DATE;
        case VT_CURRENT_TIME:
          return VT_TIME;
        case VT_CURRENT_TIMESTAMP:
          return VT_TIMESTAMP;
        case VT_BIGINT:
        case VT_BIT:
          return VT_INTEGER;
        default:
          return t;
      }
    }
    case NODE_PARAMETER:
      return VT_NULL;
    case NODE_COLUMN_NAME:
      return T_KEYWORD_TYPE;
    case NODE_EXPRESSION: {
      node_expression *e = (node_expression *)node;
      int32_t l = infer(p, e->left, depth + 1);
      int32_t r = infer(p, e->right, depth + 1);
      if (e->expression_class != QN_EXPR_OPERATOR) return VT_INTEGER;
      switch (e->op) {
        case QN_OP_NEGATE:
          return r == VT_NULL ? VT_INTEGER : r;
        case QN_OP_CONCAT:
          return VT_CHAR;
        case QN_OP_PLUS:
        case QN_OP_MINUS:
        case QN_OP_TIMES:
        case QN_OP_DIVIDE:
          return arithmetic_type(l, r);
        default:
          return VT_INTEGER; /* a comparison's truth value */
      }
    }
    case NODE_NULL_PREDICATE:
      infer(p, ((node_null_predicate *)node)->operand, depth + 1);
      return VT_INTEGER;
    case NODE_IN_PREDICATE: {
      node_in_predicate *n = (node_in_predicate *)node;
      infer(p, n->operand, depth + 1);
      if (n->values == NULL) return VT_INTEGER; /* a subquery: not evaluated here */
      for (ListNode *e = ListFirst(n->values->list); e != NULL; e = ListNext(e))
        infer(p, ListData(e), depth + 1);
      return VT_INTEGER;
    }
    case NODE_CASE_EXPRESSION: {
      node_case_expression *c = (node_case_expression *)node;
      infer(p, c->operand, depth + 1);
      int32_t t = VT_NULL;
      for (ListNode *e = ListFirst(c->when_clauses->list); e != NULL; e = ListNext(e)) {
        node_when_clause *w = ListData(e);
        infer(p, w->condition, depth + 2);
        t = combine(t, infer(p, w->result, depth + 2));
      }
      return combine(t, infer(p, c->else_result, depth + 1));
    }
    case NODE_COALESCE_EXPRESSION: {
      int32_t t = VT_NULL;
      node_coalesce_expression *c = (node_coalesce_expression *)node;
      for (ListNode *e = ListFirst(c->operands->list); e != NULL; e = ListNext(e))
        t = combine(t, infer(p, ListData(e), depth + 1));
      return t;
    }
    case NODE_NULL_IF_EXPRESSION: {
      node_null_if_expression *n = (node_null_if_expression *)node;
      int32_t t = infer(p, n->first, depth + 1);
      infer(p, n->second, depth + 1);
      return t;
    }
    case NODE_SCALAR_FUNCTION:
      return infer_function(p, (node_scalar_function *)node, depth);
    default:
      return T_ANY_TYPE;
  }
}

/* Every expression of the query is checked, and the rows of each column
 * must combine into one type: VALUES (1), (2.5) is a column of doubles, and
 * VALUES (1), ('abc') is refused here, since no SQL type holds both. */
SQLRETURN qs_check_query(qs_stmt *s) {
  checker checks;
  checker *p = &checks;
  memset(p, 0, sizeof *p);
  qs_query *q = &s->query;
  if (setjmp(p->fail) != 0) return qs_post(s->error, p->state, "%s", p->why);
  int32_t *types = qn_mem_alloc(s->parse_memory, sizeof(int32_t) * (size_t)q->column_count);
  if (types == NULL) return qs_post(s->error, "HY001", "Memory allocation error");
  for (int32_t c = 0; c < q->column_count; c++) types[c] = VT_NULL;
  for (int32_t r = 0; r < q->row_count; r++) {
    for (int32_t c = 0; c < q->column_count; c++) {
      int32_t t = infer(p, q->rows[r][c], 1);
      if (types[c] == T_ANY_TYPE || t == T_ANY_TYPE) {
        types[c] = T_ANY_TYPE; /* known only when it runs: checked then */
        continue;
      }
      int32_t common = qs_common_type(types[c], t);
      if (common < 0)
        refuse(p, "07006",
               "Restricted data type attribute violation: VALUES column %d is %s in row %d "
               "and %s in an earlier row; the types do not combine",
               (int)c + 1, type_name(t), (int)r + 1, type_name(types[c]));
      types[c] = common;
    }
  }
  qn_mem_free(s->parse_memory, types);
  return SQL_SUCCESS;
}
