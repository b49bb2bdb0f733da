/*
 * INSERT, UPDATE and DELETE, as the library's statement nodes.
 *
 *   insert := INSERT INTO table [( name {, name} )]
 *             (VALUES ( value {, value} ) | query | DEFAULT VALUES)
 *   value  := expr | DEFAULT
 *   update := UPDATE table SET name = source {, name = source} [WHERE expr]
 *   source := expr | ( query )
 *   delete := DELETE FROM table [WHERE expr]
 *
 * The catalogue's insert source holds one row of values: an INSERT of
 * several rows, like INSERT OR ..., takes the text route. SET c = DEFAULT
 * has no faithful printed form (the printer writes DEFAULT VALUE) and is
 * refused.
 */
#include <string.h>

#include "sql/sql.h"

static void *new_node(parser *p, size_t size, int32_t kind) {
  return qp_need(p, newNode(size, kind, p->memory));
}

/* One value of a VALUES row: an expression, or DEFAULT. */
static node_header *insert_value(parser *p) {
  if (qp_accept_word(p, "DEFAULT")) {
    node_column_spec *d = new_node(p, sizeof(node_column_spec), NODE_COLUMN_SPEC);
    d->spec_code = QN_COLSPEC_DEFAULT;
    return (node_header *)d;
  }
  return qp_expression(p);
}

node_header *qp_insert(parser *p) {
  qp_expect_word(p, "INSERT");
  if (!qp_is_word(p, "INTO")) qp_foreign(p); /* INSERT OR REPLACE, ... */
  qp_advance(p);
  node_insert *n = new_node(p, sizeof(node_insert), NODE_INSERT);
  n->table_name = qp_table_name(p);
  node_insert_source *src = new_node(p, sizeof(node_insert_source), NODE_INSERT_SOURCE);
  n->source = (node_header *)src;
  char next[16];
  if (qp_is_punct(p, "(") &&
      !(qp_peek(p, next, sizeof next) == T_IDENT && strcmp(next, "SELECT") == 0))
    src->columns = qp_name_list(p);
  if (qp_accept_word(p, "DEFAULT")) {
    qp_expect_word(p, "VALUES");
    if (src->columns != NULL) qp_syntax(p, "a column list with DEFAULT VALUES");
    src->default_values = 1;
  } else if (qp_accept_word(p, "VALUES")) {
    qp_expect_punct(p, "(");
    src->values = qp_new_list(p);
    do {
      qp_list_add(p, src->values, insert_value(p));
    } while (qp_accept_punct(p, ","));
    qp_expect_punct(p, ")");
    if (qp_is_punct(p, ",")) qp_foreign(p); /* several rows: no node holds them */
  } else if (qp_is_word(p, "SELECT")) {
    src->query = qp_query(p);
  } else if (qp_accept_punct(p, "(")) {
    if (!qp_is_word(p, "SELECT")) qp_syntax(p, "VALUES or a query");
    src->query = qp_subquery(p);
  } else {
    qp_syntax(p, "VALUES or a query");
  }
  return (node_header *)n;
}

/* name = source of SET. */
static node_header *assignment(parser *p) {
  node_set_column *c = new_node(p, sizeof(node_set_column), NODE_SET_COLUMN);
  node_column_name *name = new_node(p, sizeof(node_column_name), NODE_COLUMN_NAME);
  name->column = qp_identifier(p);
  c->column = (node_header *)name;
  qp_expect_punct(p, "=");
  if (qp_is_word(p, "DEFAULT")) qp_unrepresentable(p, "SET column = DEFAULT");
  char next[16];
  if (qp_is_punct(p, "(") && qp_peek(p, next, sizeof next) == T_IDENT &&
      strcmp(next, "SELECT") == 0) {
    /* A value that starts with a subquery: the subquery alone is the
     * assignment's own; one inside an expression is refused there. */
    node_header *v = qp_sum(p);
    if (v->kind == NODE_QUERY_SPECIFICATION)
      c->subquery = v;
    else
      c->value = v;
  } else {
    c->value = qp_expression(p);
  }
  return (node_header *)c;
}

node_header *qp_update(parser *p) {
  qp_expect_word(p, "UPDATE");
  if (qp_is_word(p, "OR")) qp_foreign(p); /* UPDATE OR REPLACE */
  node_update_searched *n = new_node(p, sizeof(node_update_searched), NODE_UPDATE_SEARCHED);
  n->table_name = qp_table_name(p);
  if (p->tok == T_IDENT && !qp_is_word(p, "SET")) qp_foreign(p); /* an alias, INDEXED BY */
  qp_expect_word(p, "SET");
  n->set_columns = qp_new_list(p);
  do {
    qp_list_add(p, n->set_columns, assignment(p));
  } while (qp_accept_punct(p, ","));
  if (qp_is_word(p, "FROM")) qp_foreign(p); /* UPDATE ... FROM */
  if (qp_accept_word(p, "WHERE")) {
    if (qp_is_word(p, "CURRENT")) qp_foreign(p); /* positioned: not through this route */
    n->search_condition = qp_expression(p);
  }
  return (node_header *)n;
}

node_header *qp_delete(parser *p) {
  qp_expect_word(p, "DELETE");
  if (!qp_is_word(p, "FROM")) qp_foreign(p); /* DELETE t, ... */
  qp_advance(p);
  node_delete_searched *n = new_node(p, sizeof(node_delete_searched), NODE_DELETE_SEARCHED);
  n->table_name = qp_table_name(p);
  if (qp_accept_word(p, "WHERE")) {
    if (qp_is_word(p, "CURRENT")) qp_foreign(p);
    n->search_condition = qp_expression(p);
  }
  return (node_header *)n;
}
