/*
 * Literals sent to a back end as bound values.
 *
 * Applications that write their values into the text (WHERE id = 42,
 * VALUES (1, 'a')) make every statement a new text, and an engine that
 * caches its compiled statements by text compiles each one afresh. The
 * integer and text literals of a statement's search conditions, of its
 * VALUES row and of its SET clause are therefore printed as numbered
 * markers ?N after the application's own markers, and handed to the back
 * end with the application's parameters, so that statements differing only
 * in those literals print the same text.
 *
 * Only places where a bound value means exactly what the literal meant are
 * lifted: operands of comparisons, of AND, OR, NOT and arithmetic, IN lists,
 * VALUES rows and SET values. The select list (whose literals name result
 * columns), ORDER BY and GROUP BY (where an integer is a column position),
 * function arguments, LIKE patterns, CASE, subqueries and the DDL keep their
 * literals in the text.
 */
#include <stdio.h>
#include <string.h>

#include "driver.h"

/* At most this many literals of one statement are lifted; the rest stay in
 * the text. */
#define QS_LIFT_MAX 256

static int liftable_value(const node_header *n) {
  if (n == NULL || n->kind != NODE_VALUE) return 0;
  const Value *v = (const Value *)n;
  if (v->null_indicator != 0) return 0;
  return v->value_type == VT_INTEGER || v->value_type == VT_CHAR;
}

static void mark(qs_lifting *l, const node_header *n) {
  if (l->node_count < QS_LIFT_MAX) l->nodes[l->node_count++] = n;
}

/* Marks the literals of an expression in a place where a bound value means
 * what the literal means. */
static void walk_expression(qs_lifting *l, const node_header *n, int depth) {
  if (n == NULL || depth > 64) return;
  if (liftable_value(n)) {
    mark(l, n);
    return;
  }
  switch (n->kind) {
    case NODE_EXPRESSION: {
      const node_expression *e = (const node_expression *)n;
      if (e->pass_through) return;
      walk_expression(l, e->left, depth + 1);
      walk_expression(l, e->right, depth + 1);
      return;
    }
    case NODE_IN_PREDICATE: {
      const node_in_predicate *in = (const node_in_predicate *)n;
      walk_expression(l, in->operand, depth + 1);
      if (in->subquery == NULL && in->values != NULL)
        for (ListNode *i = ListFirst(in->values->list); i != NULL; i = ListNext(i))
          walk_expression(l, ListData(i), depth + 1);
      return;
    }
    case NODE_NULL_PREDICATE:
    default:
      return;
  }
}

static void walk_query(qs_lifting *l, const node_header *n, int depth) {
  if (n == NULL || depth > 64) return;
  switch (n->kind) {
    case NODE_QUERY_SPECIFICATION: {
      const node_query_specification *q = (const node_query_specification *)n;
      const node_select_prolog *p = (const node_select_prolog *)q->prolog;
      if (p != NULL && p->kind == NODE_SELECT_PROLOG) walk_expression(l, p->search_condition, 0);
      return;
    }
    case NODE_QUERY_EXPRESSION: {
      const node_query_expression *q = (const node_query_expression *)n;
      walk_query(l, q->left, depth + 1);
      walk_query(l, q->right, depth + 1);
      return;
    }
    default:
      return;
  }
}

static void walk_statement(qs_lifting *l, const node_header *n) {
  if (n == NULL) return;
  switch (n->kind) {
    case NODE_SELECT_STATEMENT:
      walk_query(l, ((const node_select_statement *)n)->query, 0);
      return;
    case NODE_DELETE_SEARCHED:
      walk_expression(l, ((const node_delete_searched *)n)->search_condition, 0);
      return;
    case NODE_UPDATE_SEARCHED: {
      const node_update_searched *u = (const node_update_searched *)n;
      if (u->set_columns != NULL)
        for (ListNode *i = ListFirst(u->set_columns->list); i != NULL; i = ListNext(i)) {
          const node_set_column *c = ListData(i);
          if (c != NULL && c->kind == NODE_SET_COLUMN && c->subquery == NULL)
            walk_expression(l, c->value, 0);
        }
      walk_expression(l, u->search_condition, 0);
      return;
    }
    case NODE_INSERT: {
      const node_insert_source *src = (const node_insert_source *)((const node_insert *)n)->source;
      if (src == NULL || src->kind != NODE_INSERT_SOURCE || src->values == NULL) return;
      for (ListNode *i = ListFirst(src->values->list); i != NULL; i = ListNext(i))
        walk_expression(l, ListData(i), 0);
      return;
    }
    default:
      return;
  }
}

static int is_marked(const qs_lifting *l, const void *node) {
  for (int32_t i = 0; i < l->node_count; i++)
    if (l->nodes[i] == node) return 1;
  return 0;
}

/* A call the engine has no expression for, on literals and markers alone:
 * the ODBC layer computes it at each execution and sends the result. */
static int computed_here(const qs_lifting *l, const void *node) {
  const node_scalar_function *f = node;
  if (l->writes_function == NULL || f->function_id < 0 || l->writes_function(node)) return 0;
  if (f->arguments != NULL)
    for (ListNode *i = ListFirst(f->arguments->list); i != NULL; i = ListNext(i)) {
      const node_header *a = ListData(i);
      if (a == NULL || (a->kind != NODE_VALUE && a->kind != NODE_PARAMETER)) return 0;
    }
  return 1;
}

/* The node hook in front of the back end's: marked literals become ?N (and
 * the value is recorded in marker order), the application's markers ?n with
 * their own numbers, every other kind goes to the back end's hook. */
static int lift_hook(const void *node, const qn_print_dialect *d, PrintCallback callback,
                     int mode) {
  qs_lifting *l = (qs_lifting *)d; /* the dialect is the struct's first member */
  const node_header *n = node;
  char piece[32];
  if (n->kind == NODE_PARAMETER) {
    snprintf(piece, sizeof piece, " ?%ld ", (long)((const node_parameter *)n)->number);
    return callback(piece, d->user_data);
  }
  int computed = n->kind == NODE_SCALAR_FUNCTION && computed_here(l, node);
  if (computed || (n->kind == NODE_VALUE && is_marked(l, n))) {
    if (l->count == l->room) {
      int32_t room = l->room ? l->room * 2 : 8;
      Value **grown = qn_mem_alloc(l->memory, sizeof(Value *) * (size_t)room);
      node_header **calls = qn_mem_alloc(l->memory, sizeof(node_header *) * (size_t)room);
      if (grown == NULL || calls == NULL) return QS_LIFT_NO_MEMORY;
      if (l->count) {
        memcpy(grown, l->values, sizeof(Value *) * (size_t)l->count);
        memcpy(calls, l->functions, sizeof(node_header *) * (size_t)l->count);
      }
      l->values = grown;
      l->functions = calls;
      l->room = room;
    }
    l->values[l->count] = computed ? NULL : (Value *)n;
    l->functions[l->count++] = computed ? (node_header *)n : NULL;
    const char *cast = l->lifted_cast && !computed ? l->lifted_cast((const Value *)n) : NULL;
    snprintf(piece, sizeof piece, " ?%ld%.16s ", (long)(l->first_number + l->count - 1),
             cast ? cast : "");
    return callback(piece, d->user_data);
  }
  if (l->inner_node != NULL &&
      ((l->inner_kinds >> (n->kind >= NODE_ALTER_TABLE_ADD && n->kind <= NODE_ROLLBACK
                               ? n->kind - NODE_ALTER_TABLE_ADD
                               : 63)) &
       1))
    return l->inner_node(node, d, callback, mode);
  return QN_PRINT_NOT_HANDLED;
}

int32_t qs_lift_setup(qs_lifting *l, const qn_backend *backend, const qs_query *q,
                      mem_handle *memory) {
  memset(l, 0, sizeof *l);
  l->memory = memory;
  if (backend == NULL || backend->dialect == NULL) return 0;
  if (q->route != QS_ROUTE_TREE && (q->route != QS_ROUTE_ROWS || backend->writes_function == NULL))
    return 0;
  l->nodes = qn_mem_alloc(memory, sizeof(void *) * QS_LIFT_MAX);
  if (l->nodes == NULL) return 0; /* the literals stay in the text */
  walk_statement(l, q->tree);
  if (l->node_count == 0 && backend->writes_function == NULL) return 0;
  backend->dialect(&l->dialect);
  l->inner_node = l->dialect.node;
  l->inner_kinds = l->dialect.node_kinds != 0 ? l->dialect.node_kinds : ~(uint64_t)0;
  l->dialect.node = lift_hook;
  l->dialect.node_kinds = l->inner_kinds | QN_PRINT_KIND_BIT(NODE_VALUE) |
                          QN_PRINT_KIND_BIT(NODE_PARAMETER) |
                          (backend->writes_function ? QN_PRINT_KIND_BIT(NODE_SCALAR_FUNCTION) : 0);
  l->writes_function = backend->writes_function;
  l->first_number = q->param_count + 1;
  l->lifted_cast = backend->lifted_cast;
  return l->node_count > 0 ? l->node_count : 1;
}
