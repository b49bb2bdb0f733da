/*
 * Queries: SELECT with FROM, joins, UNION, GROUP BY, HAVING, ORDER BY and
 * subqueries, as the library's query nodes.
 *
 *   select     := SELECT [DISTINCT | ALL] items FROM refs [WHERE expr]
 *                 [GROUP BY expr {, expr}] [HAVING expr]
 *                 {UNION [ALL] term} [ORDER BY sort {, sort}]
 *   items      := * | item {, item}
 *   item       := expr [[AS] name] | name . * | name . name . *
 *   term       := select_core | ( select_core )
 *   refs       := ref {, ref}
 *   ref        := primary-ref {join}
 *   primary-ref:= table [[AS] name] | ( query ) [AS] name | { oj ref }
 *   join       := [NATURAL] [INNER | (LEFT | RIGHT | FULL) [OUTER]] JOIN primary-ref
 *                 [ON expr | USING ( name {, name} )]
 *   sort       := expr [ASC | DESC]          (a column, an expression or an ordinal)
 *
 * A single SELECT block stands alone (NODE_QUERY_SPECIFICATION),
 * which is what the printer writes in parentheses as a scalar subquery; a
 * UNION is a left-deep chain of NODE_QUERY_EXPRESSION, so it prints back in
 * its order without parentheses. The catalogue has no EXCEPT, INTERSECT or
 * CROSS JOIN, and nothing for LIMIT or OFFSET: those take the text route.
 */
#include <string.h>

#include "sql/sql.h"

static node_header *table_reference(parser *p);

static void *new_node(parser *p, size_t size, int32_t kind) {
  return qp_need(p, newNode(size, kind, p->memory));
}

/* [AS] name after a table or a derived table; null when there is none. */
static node_header *correlation(parser *p) {
  int as = qp_accept_word(p, "AS");
  if (!qp_at_name(p)) {
    if (as) qp_syntax(p, "correlation name");
    return NULL;
  }
  node_header *name = qp_identifier(p);
  if (qp_is_punct(p, "(")) qp_unrepresentable(p, "a derived column list");
  return name;
}

/* The select list: null for *, else NODE_SELECT_SUBLIST elements. */
static node_list *select_list(parser *p) {
  if (qp_accept_punct(p, "*")) {
    if (qp_is_punct(p, ",")) qp_unrepresentable(p, "* with other select-list items");
    return NULL;
  }
  node_list *items = qp_new_list(p);
  do {
    int outer = p->star_item;
    p->star_item = p->depth + 1;
    node_header *e = qp_expression(p);
    p->star_item = outer;
    node_select_sublist *item;
    if (e->kind == NODE_SELECT_SUBLIST) {
      item = (node_select_sublist *)e;
    } else {
      item = new_node(p, sizeof(node_select_sublist), NODE_SELECT_SUBLIST);
      item->expression = e;
      int as = qp_accept_word(p, "AS");
      if (qp_at_name(p))
        item->alias = qp_identifier(p);
      else if (as)
        qp_syntax(p, "column name");
    }
    qp_list_add(p, items, item);
  } while (qp_accept_punct(p, ","));
  return items;
}

static intptr_t quantifier(parser *p) {
  if (qp_accept_word(p, "DISTINCT")) return QN_SETQ_DISTINCT;
  if (qp_accept_word(p, "ALL")) return QN_SETQ_ALL;
  return QN_SETQ_NONE;
}

static node_list *expression_list(parser *p) {
  node_list *l = qp_new_list(p);
  do {
    qp_list_add(p, l, qp_expression(p));
  } while (qp_accept_punct(p, ","));
  return l;
}

/* FROM ... [WHERE] [GROUP BY] [HAVING] after the select list, which the
 * caller has read; at is where SELECT stood. */
static node_header *select_core_rest(parser *p, intptr_t setq, node_list *items, size_t at) {
  qp_expect_word(p, "FROM");
  node_select_prolog *prolog = new_node(p, sizeof(node_select_prolog), NODE_SELECT_PROLOG);
  prolog->set_quantifier = setq;
  prolog->reserved2 = (intptr_t)at + 1; /* where the query starts, for messages */
  prolog->select_list = items;
  prolog->table_references = qp_new_list(p);
  do {
    qp_list_add(p, prolog->table_references, table_reference(p));
  } while (qp_accept_punct(p, ","));
  if (qp_accept_word(p, "WHERE")) prolog->search_condition = qp_expression(p);
  node_query_specification *core =
      new_node(p, sizeof(node_query_specification), NODE_QUERY_SPECIFICATION);
  core->prolog = (node_header *)prolog;
  if (qp_accept_word(p, "GROUP")) {
    qp_expect_word(p, "BY");
    core->group_by = expression_list(p);
  }
  if (qp_accept_word(p, "HAVING")) core->having = qp_expression(p);
  return (node_header *)core;
}

/* SELECT ... FROM ...: a SELECT block. A SELECT without FROM inside
 * a query is another dialect's. */
static node_header *select_core(parser *p) {
  size_t at = p->tok_start;
  qp_expect_word(p, "SELECT");
  intptr_t setq = quantifier(p);
  node_list *items = select_list(p);
  if (!qp_is_word(p, "FROM")) {
    if (p->tok == T_IDENT || qp_is_punct(p, ")") || p->tok == T_EOF || qp_is_punct(p, ";"))
      qp_foreign(p);
    qp_syntax(p, "FROM");
  }
  return select_core_rest(p, setq, items, at);
}

/* A term of a UNION: a select_core, or one in parentheses (printed
 * without them, which reads the same). */
static node_header *term(parser *p) {
  if (qp_accept_punct(p, "(")) {
    qp_enter(p);
    size_t at = p->tok_start;
    if (!qp_is_word(p, "SELECT")) qp_syntax(p, "SELECT");
    node_header *core = select_core(p);
    if (qp_is_word(p, "UNION")) {
      p->tok_start = at;
      qp_unrepresentable(p, "a UNION in parentheses as the right operand of a UNION");
    }
    if (qp_is_word(p, "ORDER") || qp_is_word(p, "LIMIT")) qp_foreign(p);
    qp_expect_punct(p, ")");
    qp_leave(p);
    return core;
  }
  return select_core(p);
}

/* { UNION [ALL] term } after the first term. */
static node_header *unions(parser *p, node_header *left) {
  int links = 0; /* each UNION deepens the left-deep chain: counted as nesting */
  for (;;) {
    if (qp_is_word(p, "EXCEPT") || qp_is_word(p, "INTERSECT")) qp_foreign(p);
    if (!qp_accept_word(p, "UNION")) {
      p->depth -= links;
      return left;
    }
    qp_enter(p);
    links++;
    node_query_expression *u = new_node(p, sizeof(node_query_expression), NODE_QUERY_EXPRESSION);
    u->all = qp_accept_word(p, "ALL");
    u->left = left;
    u->right = term(p);
    left = (node_header *)u;
  }
}

/* [ORDER BY sort {, sort}] and the statement node. */
static node_header *with_order(parser *p, node_header *query) {
  node_select_statement *st = new_node(p, sizeof(node_select_statement), NODE_SELECT_STATEMENT);
  st->query = query;
  if (qp_accept_word(p, "ORDER")) {
    qp_expect_word(p, "BY");
    st->sort_specifications = qp_new_list(p);
    do {
      node_sort_specification *s =
          new_node(p, sizeof(node_sort_specification), NODE_SORT_SPECIFICATION);
      s->sort_key = qp_expression(p);
      if (qp_accept_word(p, "DESC"))
        s->ordering = QN_ORDER_DESC;
      else if (qp_accept_word(p, "ASC"))
        s->ordering = QN_ORDER_ASC;
      else
        s->ordering = QN_ORDER_ASC;
      qp_list_add(p, st->sort_specifications, s);
    } while (qp_accept_punct(p, ","));
  }
  return (node_header *)st;
}

node_header *qp_select_statement(parser *p, node_list **items) {
  size_t at = p->tok_start; /* past SELECT: near enough for a message */
  intptr_t setq = quantifier(p);
  node_list *list = select_list(p);
  if (!qp_is_word(p, "FROM")) {
    if (setq != QN_SETQ_NONE) qp_foreign(p); /* SELECT DISTINCT without FROM */
    *items = list;
    if (list == NULL) qp_syntax(p, "* needs a table (a FROM clause)");
    return NULL;
  }
  node_header *query = unions(p, select_core_rest(p, setq, list, at));
  return with_order(p, query);
}

node_header *qp_query(parser *p) {
  if (!qp_is_word(p, "SELECT")) qp_syntax(p, "SELECT");
  return with_order(p, unions(p, select_core(p)));
}

node_header *qp_subquery(parser *p) {
  qp_enter(p);
  size_t outer_column = p->first_column;
  int outer_star = p->star_item;
  p->star_item = 0;
  node_header *q = unions(p, select_core(p));
  if (qp_is_word(p, "ORDER") || qp_is_word(p, "LIMIT") || qp_is_word(p, "OFFSET")) qp_foreign(p);
  qp_expect_punct(p, ")");
  p->first_column = outer_column;
  p->star_item = outer_star;
  qp_leave(p);
  return q;
}

static node_header *plain_table(parser *p) {
  node_table_reference *r = new_node(p, sizeof(node_table_reference), NODE_TABLE_REFERENCE);
  r->table_name = qp_table_name(p);
  r->correlation_name = correlation(p);
  return (node_header *)r;
}

static node_header *primary_reference(parser *p) {
  if (qp_accept_punct(p, "{")) {
    if (!qp_accept_word(p, "OJ")) qp_syntax(p, "oj");
    qp_enter(p);
    node_header *r = table_reference(p);
    qp_leave(p);
    qp_expect_punct(p, "}");
    return r;
  }
  if (qp_accept_punct(p, "(")) {
    if (!qp_is_word(p, "SELECT")) qp_foreign(p); /* a parenthesised join */
    node_table_reference *r = new_node(p, sizeof(node_table_reference), NODE_TABLE_REFERENCE);
    r->derived_query = qp_subquery(p);
    r->correlation_name = correlation(p);
    return (node_header *)r;
  }
  return plain_table(p);
}

/* The join operator ahead, if any: fills the join's codes and returns 1. */
static int join_operator(parser *p, node_qualified_join *j) {
  if (qp_is_word(p, "CROSS")) qp_foreign(p);
  if (qp_accept_word(p, "NATURAL")) j->natural = QN_JOIN_NATURAL;
  if (qp_accept_word(p, "INNER")) {
    j->join_type = QN_JOIN_INNER;
  } else if (qp_is_word(p, "LEFT") || qp_is_word(p, "RIGHT") || qp_is_word(p, "FULL")) {
    j->join_type = QN_JOIN_OUTER;
    j->outer_side = qp_is_word(p, "LEFT")    ? QN_JOIN_LEFT
                    : qp_is_word(p, "RIGHT") ? QN_JOIN_RIGHT
                                             : QN_JOIN_FULL;
    qp_advance(p);
    qp_accept_word(p, "OUTER");
  } else if (qp_is_word(p, "JOIN")) {
    j->join_type = QN_JOIN_INNER;
  } else {
    if (j->natural) qp_syntax(p, "JOIN");
    return 0;
  }
  qp_expect_word(p, "JOIN");
  return 1;
}

static node_header *table_reference(parser *p) {
  node_header *left = primary_reference(p);
  int links = 0; /* each join deepens the left-deep chain: counted as nesting */
  for (;;) {
    node_qualified_join probe;
    memset(&probe, 0, sizeof probe);
    if (!join_operator(p, &probe)) {
      p->depth -= links;
      return left;
    }
    qp_enter(p);
    links++;
    node_qualified_join *j = new_node(p, sizeof(node_qualified_join), NODE_QUALIFIED_JOIN);
    j->natural = probe.natural;
    j->join_type = probe.join_type;
    j->outer_side = probe.outer_side;
    j->left = left;
    j->right = primary_reference(p);
    if (j->natural != QN_JOIN_NATURAL) {
      if (qp_accept_word(p, "ON"))
        j->condition = qp_expression(p);
      else if (qp_accept_word(p, "USING"))
        j->using_columns = qp_name_list(p);
      else
        qp_syntax(p, "ON or USING");
    }
    node_table_reference *r = new_node(p, sizeof(node_table_reference), NODE_TABLE_REFERENCE);
    r->joined_table = (node_header *)j;
    left = (node_header *)r;
  }
}
