/*
 * The driver's evaluator: walks an expression tree and returns a value
 * node from the execution context's memory handle. Exact numerics go to
 * numeric_operation, 64-bit integers to bigint_operation, intervals and
 * datetimes to interval_operation, comparisons of texts, datetimes and
 * intervals to compare_values, scalar functions to execute_function. Every
 * error leaves through the context's recovery point with its record posted
 * on the statement, as the library's own operations do. The back end that
 * runs it (statements, results, their description) is evaluate_backend.c.
 */
#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "driver.h"

/* One run of the rows: the library's context first, so that the callbacks
 * it is handed (IFNULL's evaluate) find the run from it. */
typedef struct eval_run {
  ExecContext ctx;
  ErrorHeader *error;   /* where the run's errors are posted */
  Value *const *params; /* the markers' values, ? n being params[n - 1] */
  int32_t param_count;
} eval_run;

/* Posts an error on the statement and leaves through the recovery point. */
static void fail(ExecContext *ctx, const char *sqlstate, const char *message) {
  ErrorHeader *h = ((eval_run *)ctx)->error;
  PostError(h, QN_CLASS_ODBC3, 0, NULL, 0, 0, "ODBC 3.0", sqlstate, "%s", message);
  SetReturnCode(h, SQL_ERROR);
  ctx->return_code = SQL_ERROR;
  longjmp(ctx->jump_buffer, -1);
}

static Value *new_value(ExecContext *ctx, int32_t type) {
  Value *v = qn_new_value(ctx->memory, type, 0);
  if (v == NULL) fail(ctx, "HY001", "Memory allocation error");
  return v;
}

static int is_null(const Value *v) {
  return v == NULL || v->null_indicator != 0 || v->value_type == VT_NULL;
}

static Value *truth(ExecContext *ctx, int t) {
  Value *v = new_value(ctx, VT_INTEGER);
  set_trivalue_in_value(v, t);
  return v;
}

static Value *eval(ExecContext *ctx, node_header *node);

static int truth_of(ExecContext *ctx, node_header *node) {
  Value *v = eval(ctx, node);
  if (is_null(v)) return QN_UNKNOWN;
  return get_int_from_value(v) != 0 ? QN_TRUE : QN_FALSE;
}

static int is_datetime(int t) { return t == VT_DATE || t == VT_TIME || t == VT_TIMESTAMP; }
static int is_interval(int t) { return t == VT_INTERVAL_YM || t == VT_INTERVAL_DS; }
static int is_exact_int(int t) { return t == VT_INTEGER || t == VT_BIT || t == VT_BIGINT; }
static int is_number(int t) { return is_exact_int(t) || t == VT_DOUBLE || t == VT_NUMERIC; }

/* A value's text for ||: its own text, or how it reads as a literal. */
static Value *as_char(ExecContext *ctx, Value *v) {
  if (v->value_type == VT_CHAR || v->value_type == VT_LONG_CHAR) return v;
  int32_t room = 512;
  if (v->value_type == VT_BINARY) room = 2 * v->length + 3;
  Value *c = qn_new_value(ctx->memory, VT_CHAR, room + 1);
  if (c == NULL) fail(ctx, "HY001", "Memory allocation error");
  char *text = c->data.string_value;
  qs_value_text(v, text, (size_t)room + 1);
  c->length = (int32_t)strlen(text);
  return c;
}

/* Runs the catalogue's function id on already evaluated arguments. */
static Value *run_function(ExecContext *ctx, int32_t id, int32_t count, Value **args) {
  const FunctionInfo *info = sql92_get_function_info(id);
  if (info == NULL) fail(ctx, "42000", "Unknown function");
  Value *r = execute_function(info, ctx, count, args, 0, NULL);
  if (r == NULL) {
    char message[160];
    snprintf(message, sizeof message, "Function %s gives no result for these arguments",
             info->name);
    fail(ctx, "HY000", message);
  }
  return r;
}

/* The truth of comparison op for c below, equal to or above 0. */
static int compare_truth(int op, int c) {
  switch (op) {
    case QN_OP_LT:
      return c < 0 ? QN_TRUE : QN_FALSE;
    case QN_OP_GT:
      return c > 0 ? QN_TRUE : QN_FALSE;
    case QN_OP_GE:
      return c >= 0 ? QN_TRUE : QN_FALSE;
    case QN_OP_LE:
      return c <= 0 ? QN_TRUE : QN_FALSE;
    case QN_OP_EQ:
      return c == 0 ? QN_TRUE : QN_FALSE;
    default:
      return c != 0 ? QN_TRUE : QN_FALSE;
  }
}

static Value *arithmetic(ExecContext *ctx, int op, Value *l, Value *r) {
  int lt = l->value_type, rt = r->value_type;
  if (op == QN_OP_CONCAT) {
    if (is_null(l) || is_null(r)) {
      Value *n = new_value(ctx, VT_CHAR);
      n->null_indicator = SQL_NULL_DATA;
      return n;
    }
    /* SQL's || keeps every character of both operands (the CONCAT function
     * drops the first one's trailing blanks). */
    Value *a = as_char(ctx, l), *b = as_char(ctx, r);
    if (a->value_type != VT_CHAR || b->value_type != VT_CHAR) {
      Value *args[2] = {a, b};
      return run_function(ctx, QN_FN_CONCAT, 2, args);
    }
    if (a->length > INT32_MAX - 1 - b->length) fail(ctx, "HY001", "Memory allocation error");
    int32_t n = a->length + b->length;
    Value *c = qn_new_value(ctx->memory, VT_CHAR, n + 1);
    if (c == NULL) fail(ctx, "HY001", "Memory allocation error");
    char *text = c->data.string_value;
    c->length = n;
    memcpy(text, a->data.string_value, (size_t)a->length);
    memcpy(text + a->length, b->data.string_value, (size_t)b->length);
    text[n] = '\0';
    return c;
  }
  int comparison = op >= QN_OP_LT && op <= QN_OP_NE;
  if (is_null(l) || is_null(r)) {
    if (comparison) return truth(ctx, QN_UNKNOWN);
    Value *n = new_value(ctx, is_null(l) ? (lt == VT_NULL ? rt : lt) : lt);
    if (n->value_type == VT_NULL) n->value_type = VT_INTEGER;
    n->null_indicator = SQL_NULL_DATA;
    return n;
  }
  if (!comparison && (is_interval(lt) || is_interval(rt) || is_datetime(lt) || is_datetime(rt))) {
    if (op != QN_OP_PLUS && op != QN_OP_MINUS)
      fail(ctx, "22018", "Invalid operand for an interval or datetime operator");
    Value *res = new_value(ctx, 0);
    interval_operation(l, r, res, ctx, op == QN_OP_PLUS ? 1 : 2);
    if (res->null_indicator != 0) fail(ctx, "22018", "Operands that do not combine");
    return res;
  }
  if (lt == VT_NUMERIC || rt == VT_NUMERIC) {
    Value *res = new_value(ctx, 0);
    numeric_operation(l, r, res, ctx, op);
    return res;
  }
  if (comparison && !(is_number(lt) && is_number(rt))) {
    return truth(ctx, compare_truth(op, compare_values(l, r)));
  }
  if (lt == VT_DOUBLE || rt == VT_DOUBLE || lt == VT_CHAR || rt == VT_CHAR) {
    double a = get_double_from_value(l), b = get_double_from_value(r);
    if (comparison) {
      if (isnan(a) || isnan(b)) return truth(ctx, op == QN_OP_NE ? QN_TRUE : QN_FALSE);
      return truth(ctx, compare_truth(op, (a > b) - (a < b)));
    }
    double x;
    switch (op) {
      case QN_OP_PLUS:
        x = a + b;
        break;
      case QN_OP_MINUS:
        x = a - b;
        break;
      case QN_OP_TIMES:
        x = a * b;
        break;
      default:
        if (b == 0.0) fail(ctx, "22012", "Division by zero");
        x = a / b;
    }
    if (!isfinite(x)) fail(ctx, "22003", "Numeric value out of range");
    Value *res = new_value(ctx, VT_DOUBLE);
    set_value_to_double(res, x);
    return res;
  }
  /* Integers: 64-bit arithmetic, narrowed back when both were 32-bit and
   * the result fits. */
  Value *res = new_value(ctx, 0);
  bigint_operation(l, r, res, ctx, op);
  if (!comparison && lt != VT_BIGINT && rt != VT_BIGINT && res->value_type == VT_BIGINT &&
      res->data.bigint_value >= INT32_MIN && res->data.bigint_value <= INT32_MAX) {
    int32_t narrow = (int32_t)res->data.bigint_value;
    res->value_type = VT_INTEGER;
    res->data.int_value = narrow;
  }
  return res;
}

static Value *negate(ExecContext *ctx, Value *v) {
  if (is_null(v)) return v;
  if (is_interval(v->value_type)) {
    Value *res = new_value(ctx, 0);
    mem_handle *memory = res->memory;
    *res = *v;
    res->memory = memory;
    res->share_count = 0;
    res->data.interval_value.interval_sign = v->data.interval_value.interval_sign ? 0 : 1;
    return res;
  }
  Value zero;
  memset(&zero, 0, sizeof zero);
  zero.kind = NODE_VALUE;
  zero.value_type = VT_INTEGER;
  return arithmetic(ctx, QN_OP_MINUS, &zero, v);
}

/* Arguments of a function node, evaluated, in a context-owned array. Keyword
 * operands (NODE_COLUMN_NAME) are handed over as nodes. */
static Value **arguments(ExecContext *ctx, node_scalar_function *f, int32_t *count, int lazy) {
  node_header *nodes[10];
  int32_t n = 0;
  if (f->function_id >= 0) {
    for (ListNode *e = f->arguments ? ListFirst(f->arguments->list) : NULL; e != NULL && n < 10;
         e = ListNext(e))
      nodes[n++] = ListData(e);
  } else {
    node_header *ops[3] = {f->operand1, f->operand2, f->operand3};
    for (int i = 0; i < 3 && ops[i] != NULL; i++) nodes[n++] = ops[i];
  }
  Value **args = qn_mem_alloc(ctx->memory, sizeof(Value *) * (size_t)(n > 0 ? n : 1));
  if (args == NULL) fail(ctx, "HY001", "Memory allocation error");
  for (int32_t i = 0; i < n; i++) {
    if (lazy || nodes[i]->kind == NODE_COLUMN_NAME)
      args[i] = (Value *)nodes[i];
    else
      args[i] = eval(ctx, nodes[i]);
  }
  *count = n;
  return args;
}

/* Whether an argument class takes character strings only: an argument of
 * another type is then read as its text, as || reads it. */
static int text_class(uint32_t mask) {
  return (mask & (FN_STRING | FN_CHARACTER)) != 0 &&
         (mask & ~(uint32_t)(FN_STRING | FN_CHARACTER | FN_OPTIONAL)) == 0;
}

static Value *scalar_function(ExecContext *ctx, node_scalar_function *f) {
  if (f->function_id == QN_FN_SQL92_TRIM)
    fail(ctx, "HYC00", "TRIM ( ... ) is not supported by this driver's evaluator");
  const FunctionInfo *info = sql92_get_function_info((int32_t)f->function_id);
  if (info == NULL) fail(ctx, "42000", "Unknown function");
  int ifnull = info->handler == func_ifnull;
  int32_t count = 0;
  Value **args = arguments(ctx, f, &count, ifnull);
  if (ifnull) {
    Value *r = execute_function(info, ctx, count, args, 0, NULL);
    if (r == NULL) fail(ctx, "HY000", "IFNULL gives no result");
    return r;
  }
  /* The prepare checked every argument against its class; a number or a
   * date handed to a text argument becomes its text here (LENGTH(12345) is
   * 5, CONCAT(1, 2) is '12'). */
  for (int32_t i = 0; i < count && i < QN_FUNCTION_MAX_ARGS; i++)
    if (text_class(info->arg_types[i]) && !is_null(args[i]) && args[i]->kind == NODE_VALUE)
      args[i] = as_char(ctx, args[i]);
  return run_function(ctx, (int32_t)f->function_id, count, args);
}

static int equal(ExecContext *ctx, Value *a, Value *b) {
  return get_trivalue_from_value(arithmetic(ctx, QN_OP_EQ, a, b));
}

static Value *null_value(ExecContext *ctx) {
  Value *n = new_value(ctx, VT_NULL);
  n->null_indicator = SQL_NULL_DATA;
  return n;
}

static Value *eval(ExecContext *ctx, node_header *node) {
  if (node == NULL) fail(ctx, "HY000", "Missing operand");
  switch (node->kind) {
    case NODE_VALUE: {
      Value *v = (Value *)node;
      switch (v->value_type) {
        case VT_USER:
          return run_function(ctx, QN_FN_USER, 0, NULL);
        case VT_CURRENT_DATE:
          return run_function(ctx, QN_FN_CURDATE, 0, NULL);
        case VT_CURRENT_TIME:
          return run_function(ctx, QN_FN_CURTIME, 0, NULL);
        case VT_CURRENT_TIMESTAMP:
          return run_function(ctx, QN_FN_CURRENT_TIMESTAMP, 0, NULL);
        default:
          return v;
      }
    }
    case NODE_PARAMETER: {
      /* A copy in the row's handle: the values given are only read. */
      eval_run *run = (eval_run *)ctx;
      int32_t number = (int32_t)((node_parameter *)node)->number;
      if (number < 1 || number > run->param_count)
        fail(ctx, "07002", "COUNT field incorrect: parameter not bound");
      const Value *given = run->params[number - 1];
      if (given == NULL) return null_value(ctx);
      Value *v = duplicate_value(ctx->memory, given);
      if (v == NULL) fail(ctx, "HY001", "Memory allocation error");
      return v;
    }
    case NODE_EXPRESSION: {
      node_expression *e = (node_expression *)node;
      switch (e->expression_class) {
        case QN_EXPR_NOT: {
          int t = truth_of(ctx, e->right);
          return truth(ctx, t == QN_UNKNOWN ? t : !t);
        }
        case QN_EXPR_AND: {
          int a = truth_of(ctx, e->left);
          if (a == QN_FALSE) return truth(ctx, QN_FALSE);
          int b = truth_of(ctx, e->right);
          if (b == QN_FALSE) return truth(ctx, QN_FALSE);
          return truth(ctx, a == QN_TRUE && b == QN_TRUE ? QN_TRUE : QN_UNKNOWN);
        }
        case QN_EXPR_OR: {
          int a = truth_of(ctx, e->left);
          if (a == QN_TRUE) return truth(ctx, QN_TRUE);
          int b = truth_of(ctx, e->right);
          if (b == QN_TRUE) return truth(ctx, QN_TRUE);
          return truth(ctx, a == QN_FALSE && b == QN_FALSE ? QN_FALSE : QN_UNKNOWN);
        }
        default:
          if (e->op == QN_OP_NEGATE) return negate(ctx, eval(ctx, e->right));
          return arithmetic(ctx, (int)e->op, eval(ctx, e->left), eval(ctx, e->right));
      }
    }
    case NODE_NULL_PREDICATE: {
      node_null_predicate *n = (node_null_predicate *)node;
      int null = is_null(eval(ctx, n->operand));
      return truth(ctx, (null != 0) != (n->negated != 0) ? QN_TRUE : QN_FALSE);
    }
    case NODE_IN_PREDICATE: {
      node_in_predicate *n = (node_in_predicate *)node;
      if (n->values == NULL)
        fail(ctx, "HYC00", "Subqueries need tables: not supported by this driver");
      Value *v = eval(ctx, n->operand);
      int result = QN_FALSE;
      for (ListNode *e = ListFirst(n->values->list); e != NULL; e = ListNext(e)) {
        int t = equal(ctx, v, eval(ctx, ListData(e)));
        if (t == QN_TRUE) {
          result = QN_TRUE;
          break;
        }
        if (t == QN_UNKNOWN) result = QN_UNKNOWN;
      }
      if (n->negated && result != QN_UNKNOWN) result = !result;
      return truth(ctx, result);
    }
    case NODE_CASE_EXPRESSION: {
      node_case_expression *c = (node_case_expression *)node;
      Value *operand = c->operand ? eval(ctx, c->operand) : NULL;
      for (ListNode *e = ListFirst(c->when_clauses->list); e != NULL; e = ListNext(e)) {
        node_when_clause *w = ListData(e);
        int t =
            operand ? equal(ctx, operand, eval(ctx, w->condition)) : truth_of(ctx, w->condition);
        if (t == QN_TRUE) return eval(ctx, w->result);
      }
      return c->else_result ? eval(ctx, c->else_result) : null_value(ctx);
    }
    case NODE_NULL_IF_EXPRESSION: {
      node_null_if_expression *n = (node_null_if_expression *)node;
      Value *a = eval(ctx, n->first);
      if (equal(ctx, a, eval(ctx, n->second)) == QN_TRUE) {
        Value *r = new_value(ctx, a->value_type);
        r->null_indicator = SQL_NULL_DATA;
        return r;
      }
      return a;
    }
    case NODE_COALESCE_EXPRESSION: {
      node_coalesce_expression *c = (node_coalesce_expression *)node;
      Value *last = NULL;
      for (ListNode *e = ListFirst(c->operands->list); e != NULL; e = ListNext(e)) {
        last = eval(ctx, ListData(e));
        if (!is_null(last)) return last;
      }
      return last ? last : null_value(ctx);
    }
    case NODE_SCALAR_FUNCTION:
      return scalar_function(ctx, (node_scalar_function *)node);
    default:
      fail(ctx, "HYC00", "Expression not supported by this driver");
  }
  return NULL;
}

/* Where a type stands among the numbers: a column of numbers takes the
 * highest rank among its rows. -1 for a type that is not a number. */
static int number_rank(int32_t t) {
  switch (t) {
    case VT_BIT:
      return 0;
    case VT_INTEGER:
      return 1;
    case VT_BIGINT:
      return 2;
    case VT_NUMERIC:
      return 3;
    case VT_DOUBLE:
      return 4;
    default:
      return -1;
  }
}

int32_t qs_common_type(int32_t a, int32_t b) {
  if (a == VT_NULL) return b;
  if (b == VT_NULL || a == b) return a;
  int ra = number_rank(a), rb = number_rank(b);
  if (ra >= 0 && rb >= 0) return ra > rb ? a : b;
  if ((a == VT_CHAR || a == VT_LONG_CHAR) && (b == VT_CHAR || b == VT_LONG_CHAR))
    return VT_LONG_CHAR;
  if ((a == VT_BINARY || a == VT_LONG_BINARY) && (b == VT_BINARY || b == VT_LONG_BINARY))
    return VT_LONG_BINARY;
  if ((a == VT_DATE && b == VT_TIMESTAMP) || (a == VT_TIMESTAMP && b == VT_DATE))
    return VT_TIMESTAMP;
  return -1;
}

/* v as a value of the number or timestamp type target, in memory. */
static Value *widen(ExecContext *ctx, const Value *v, int32_t target) {
  Value *w = new_value(ctx, target);
  switch (target) {
    case VT_INTEGER:
      w->data.int_value = get_int_from_value(v);
      break;
    case VT_BIGINT:
      w->data.bigint_value = get_bigint_from_value(v);
      break;
    case VT_NUMERIC:
      w->precision = v->value_type == VT_BIGINT ? 19 : 10;
      w->scale = 0;
      if (bigint_to_numeric(get_bigint_from_value(v), &w->data.numeric_value, w->precision, 0) != 0)
        fail(ctx, "22003", "Numeric value out of range");
      break;
    case VT_DOUBLE:
      w->data.double_value = get_double_from_value(v);
      break;
    case VT_TIMESTAMP:
      w->data.timestamp_value.year = v->data.date_value.year;
      w->data.timestamp_value.month = v->data.date_value.month;
      w->data.timestamp_value.day = v->data.date_value.day;
      break;
    default:
      break;
  }
  return w;
}

/* Gives every row of each column the column's common type, so that the
 * column is described and read as one type: VALUES (1), (2.5) reads 1.0 and
 * 2.5. The prepare refused rows whose types cannot combine; values known
 * only now (parameters, functions of any type) are checked here. */
static void unify_columns(ExecContext *ctx, const qs_query *q, Value ***values) {
  for (int32_t c = 0; c < q->column_count; c++) {
    int32_t target = VT_NULL;
    for (int32_t r = 0; r < q->row_count; r++) {
      const Value *v = values[r][c];
      int32_t t = is_null(v) ? VT_NULL : v->value_type;
      int32_t common = qs_common_type(target, t);
      if (common < 0) {
        char message[160];
        snprintf(message, sizeof message,
                 "Restricted data type attribute violation: the rows of VALUES column %d have "
                 "types that do not combine",
                 (int)c + 1);
        fail(ctx, "07006", message);
      }
      target = common;
    }
    if (number_rank(target) < 0 && target != VT_TIMESTAMP) continue;
    for (int32_t r = 0; r < q->row_count; r++) {
      Value *v = values[r][c];
      if (v->value_type == target || is_null(v)) continue;
      values[r][c] = widen(ctx, v, target);
    }
  }
}

Value *qs_evaluate(void *node, ExecContext *ctx, intptr_t word1, void *word2, intptr_t word3) {
  (void)word1;
  (void)word2;
  (void)word3;
  return eval(ctx, node);
}

SQLRETURN qs_evaluate_rows(const qs_query *q, Value *const *params, int32_t count,
                           driver_statement *statement, ErrorHeader *error, mem_handle *memory,
                           const int *interrupted, Value ****out) {
  *out = NULL;
  /* The evaluator runs the forms without tables; a statement parsed into a
   * tree, or kept as its text, needs an engine. */
  if (q->route != QS_ROUTE_ROWS)
    return qs_post(error, "HYC00",
                   "Statement needs tables: the data source has no back end that runs it "
                   "(Backend=sqlite)");
  static eval_run zero_run;
  eval_run run = zero_run;
  run.ctx.statement = statement;
  run.ctx.memory = memory;
  run.ctx.evaluate = qs_evaluate;
  run.error = error;
  run.params = params;
  run.param_count = count;
  ExecContext *ctx = &run.ctx;
  Value ***values =
      qn_mem_alloc(memory, sizeof(Value **) * (size_t)(q->row_count > 0 ? q->row_count : 1));
  if (values == NULL) return qs_post(error, "HY001", "Memory allocation error");
  if (setjmp(ctx->jump_buffer) != 0) return SQL_ERROR; /* the caller drops memory */
  for (int32_t r = 0; r < q->row_count; r++) {
    /* A cancel of the connection stops the run as the statement's own does. */
    if (interrupted != NULL && __atomic_load_n(interrupted, __ATOMIC_SEQ_CST))
      __atomic_store_n(&statement->cancel_requested, 1, __ATOMIC_SEQ_CST);
    if (check_timeout(statement) != 0) longjmp(ctx->jump_buffer, -1);
    values[r] = qn_mem_alloc(memory, sizeof(Value *) * (size_t)(q->column_count + 1));
    /* Intermediate values and scratch texts of a row go with the row's own
     * handle; only the results are kept, copied into the run's. */
    ctx->memory = qn_mem_alloc_handle(memory);
    if (values[r] == NULL || ctx->memory == NULL) {
      ctx->memory = memory;
      fail(ctx, "HY001", "Memory allocation error");
    }
    for (int32_t c = 0; c < q->column_count; c++) {
      Value *v = duplicate_value(memory, eval(ctx, q->rows[r][c]));
      if (v == NULL) fail(ctx, "HY001", "Memory allocation error");
      values[r][c] = v;
    }
    qn_mem_release_handle(ctx->memory);
  }
  ctx->memory = memory;
  if (q->row_count > 1) unify_columns(ctx, q, values);
  *out = values;
  return SQL_SUCCESS;
}
