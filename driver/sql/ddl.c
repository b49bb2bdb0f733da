/*
 * CREATE TABLE, CREATE VIEW, CREATE INDEX, DROP TABLE, VIEW and INDEX, and
 * the data types of columns and CAST, as the library's schema nodes.
 *
 *   create-table := CREATE TABLE table ( element {, element} )
 *   element      := name type {column-constraint} | table-constraint
 *   column-constraint := NOT NULL | NULL | PRIMARY KEY | UNIQUE | DEFAULT sum
 *                | REFERENCES table [( name {, name} )] | CHECK ( expr )
 *   table-constraint := PRIMARY KEY ( names ) | UNIQUE ( names ) | CHECK ( expr )
 *                | FOREIGN KEY ( names ) REFERENCES table ( names )
 *                  [ON DELETE (NO ACTION | CASCADE | SET NULL | SET DEFAULT)]
 *   create-view  := CREATE VIEW table [( names )] AS query [WITH CHECK OPTION]
 *   create-index := CREATE [UNIQUE] INDEX table ON table ( name [ASC | DESC] {, ...} )
 *   drop         := DROP (TABLE | VIEW) table [CASCADE | RESTRICT] | DROP INDEX table
 *   type         := INTEGER | INT | SMALLINT | TINYINT | BIGINT | REAL
 *                | FLOAT [( n )] | DOUBLE [PRECISION]
 *                | (NUMERIC | DECIMAL | DEC) [( p [, s] )]
 *                | (CHAR | CHARACTER) [( n )] | (VARCHAR | CHAR VARYING
 *                | CHARACTER VARYING) ( n ) | TEXT | LONG VARCHAR | CLOB
 *                | DATE | TIME [( p )] | TIMESTAMP [( p )]
 *                | BINARY ( n ) | VARBINARY ( n ) | BLOB | LONG VARBINARY
 *                | BOOLEAN | BIT
 *
 * What the printer cannot write back faithfully is refused with 42000: a
 * named constraint (CONSTRAINT c), a column CHECK whose condition it
 * writes without parentheses, a foreign key without its referenced
 * columns, ON UPDATE, a VARCHAR or VARBINARY without a length. Another
 * dialect's forms (TEMP, IF [NOT] EXISTS, WITHOUT ROWID, AS SELECT,
 * AUTOINCREMENT, a type the grammar does not know) take the text route.
 */
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "sql/sql.h"

static void *new_node(parser *p, size_t size, int32_t kind) {
  return qp_need(p, newNode(size, kind, p->memory));
}

/* ( n ) of a length: up to nine digits. */
static intptr_t length_in_parentheses(parser *p) {
  qp_expect_punct(p, "(");
  if (p->tok != T_NUMBER || strlen(p->text) > 9 || strspn(p->text, "0123456789") != strlen(p->text))
    qp_syntax(p, "length");
  intptr_t n = atol(p->text);
  qp_advance(p);
  qp_expect_punct(p, ")");
  return n;
}

static intptr_t optional_length(parser *p) {
  return qp_is_punct(p, "(") ? length_in_parentheses(p) : 0;
}

node_header *qp_data_type(parser *p) {
  static const struct {
    const char *word;
    intptr_t type;
  } plain[] = {{"INTEGER", SQL_INTEGER},    {"INT", SQL_INTEGER},      {"SMALLINT", SQL_SMALLINT},
               {"TINYINT", SQL_TINYINT},    {"BIGINT", SQL_BIGINT},    {"REAL", SQL_REAL},
               {"TEXT", SQL_LONGVARCHAR},   {"CLOB", SQL_LONGVARCHAR}, {"DATE", SQL_TYPE_DATE},
               {"BLOB", SQL_LONGVARBINARY}, {"BOOLEAN", SQL_BIT},      {"BIT", SQL_BIT}};
  node_data_type *t = new_node(p, sizeof(node_data_type), NODE_DATA_TYPE);
  if (p->tok != T_IDENT) qp_syntax(p, "data type");
  for (size_t i = 0; i < sizeof plain / sizeof plain[0]; i++) {
    if (!qp_accept_word(p, plain[i].word)) continue;
    t->sql_type = plain[i].type;
    if (qp_is_punct(p, "(")) qp_foreign(p); /* INT(11), BIT(8): another dialect's */
    return (node_header *)t;
  }
  if (qp_accept_word(p, "FLOAT")) {
    t->sql_type = SQL_FLOAT;
    t->length = optional_length(p);
  } else if (qp_accept_word(p, "DOUBLE")) {
    t->sql_type = SQL_DOUBLE;
    qp_accept_word(p, "PRECISION");
  } else if (qp_is_word(p, "NUMERIC") || qp_is_word(p, "DECIMAL") || qp_is_word(p, "DEC")) {
    t->sql_type = qp_is_word(p, "NUMERIC") ? SQL_NUMERIC : SQL_DECIMAL;
    qp_advance(p);
    if (qp_accept_punct(p, "(")) {
      node_precision_scale *ps = new_node(p, sizeof(node_precision_scale), NODE_PRECISION_SCALE);
      ps->precision = qp_precision_number(p);
      if (qp_accept_punct(p, ",")) ps->scale = qp_precision_number(p);
      qp_expect_punct(p, ")");
      t->precision_scale = (node_header *)ps;
    }
  } else if (qp_accept_word(p, "CHAR") || qp_accept_word(p, "CHARACTER")) {
    if (qp_accept_word(p, "VARYING")) {
      t->sql_type = SQL_VARCHAR;
      if (!qp_is_punct(p, "(")) qp_unrepresentable(p, "CHARACTER VARYING without a length");
      t->length = length_in_parentheses(p);
    } else {
      t->sql_type = SQL_CHAR;
      t->length = optional_length(p);
    }
  } else if (qp_accept_word(p, "VARCHAR")) {
    t->sql_type = SQL_VARCHAR;
    if (!qp_is_punct(p, "(")) qp_unrepresentable(p, "VARCHAR without a length");
    t->length = length_in_parentheses(p);
  } else if (qp_accept_word(p, "LONG")) {
    if (qp_accept_word(p, "VARCHAR"))
      t->sql_type = SQL_LONGVARCHAR;
    else if (qp_accept_word(p, "VARBINARY"))
      t->sql_type = SQL_LONGVARBINARY;
    else
      qp_foreign(p);
  } else if (qp_is_word(p, "TIME") || qp_is_word(p, "TIMESTAMP")) {
    t->sql_type = qp_is_word(p, "TIME") ? SQL_TYPE_TIME : SQL_TYPE_TIMESTAMP;
    qp_advance(p);
    t->length = optional_length(p);
    if (qp_is_word(p, "WITH") || qp_is_word(p, "WITHOUT")) qp_foreign(p); /* ... TIME ZONE */
  } else if (qp_accept_word(p, "BINARY")) {
    t->sql_type = SQL_BINARY;
    if (!qp_is_punct(p, "(")) qp_unrepresentable(p, "BINARY without a length");
    t->length = length_in_parentheses(p);
  } else if (qp_accept_word(p, "VARBINARY")) {
    t->sql_type = SQL_VARBINARY;
    if (!qp_is_punct(p, "(")) qp_unrepresentable(p, "VARBINARY without a length");
    t->length = length_in_parentheses(p);
  } else {
    qp_foreign(p); /* a back end's own type name */
  }
  return (node_header *)t;
}

/* ( condition ) of CHECK, in the column constraint's form: the printer
 * writes "CHECK " and the condition, so only a condition it writes in
 * parentheses of its own (an operator, a comparison, AND, OR, NOT) reads
 * back as the same constraint. */
static node_header *column_check(parser *p) {
  size_t at = p->tok_start;
  qp_expect_punct(p, "(");
  node_header *c = qp_expression(p);
  qp_expect_punct(p, ")");
  if (c->kind != NODE_EXPRESSION) {
    p->tok_start = at;
    qp_unrepresentable(p,
                       "a column CHECK whose condition is printed without parentheses "
                       "(a table CHECK constraint holds it)");
  }
  return c;
}

static node_header *column_constraint(parser *p, intptr_t type) {
  node_column_constraint *c = new_node(p, sizeof(node_column_constraint), NODE_COLUMN_CONSTRAINT);
  c->constraint_type = type;
  return (node_header *)c;
}

/* The constraints after a column's type, in their order. */
static node_list *column_constraints(parser *p) {
  node_list *l = NULL;
  for (;;) {
    node_header *c;
    if (qp_is_word(p, "CONSTRAINT")) qp_unrepresentable(p, "a named constraint");
    if (qp_accept_word(p, "NOT")) {
      qp_expect_word(p, "NULL");
      c = column_constraint(p, QN_COLCON_NOT_NULL);
    } else if (qp_accept_word(p, "NULL")) {
      node_column_spec *null_spec = new_node(p, sizeof(node_column_spec), NODE_COLUMN_SPEC);
      null_spec->spec_code = QN_COLSPEC_NULL;
      c = (node_header *)null_spec;
    } else if (qp_accept_word(p, "PRIMARY")) {
      qp_expect_word(p, "KEY");
      c = column_constraint(p, QN_COLCON_PRIMARY_KEY);
    } else if (qp_accept_word(p, "UNIQUE")) {
      c = column_constraint(p, QN_COLCON_UNIQUE);
    } else if (qp_accept_word(p, "DEFAULT")) {
      c = column_constraint(p, QN_COLCON_DEFAULT);
      ((node_column_constraint *)c)->default_value = qp_sum(p);
    } else if (qp_accept_word(p, "REFERENCES")) {
      node_column_constraint *r =
          (node_column_constraint *)column_constraint(p, QN_COLCON_REFERENCES);
      r->referenced_table = qp_table_name(p);
      if (qp_is_punct(p, "(")) r->referenced_columns = qp_name_list(p);
      if (qp_is_word(p, "ON") || qp_is_word(p, "MATCH"))
        qp_unrepresentable(p, "a referential action of a column's REFERENCES");
      c = (node_header *)r;
    } else if (qp_accept_word(p, "CHECK")) {
      c = column_constraint(p, QN_COLCON_CHECK);
      ((node_column_constraint *)c)->check_condition = column_check(p);
    } else if (p->tok == T_IDENT) {
      qp_foreign(p); /* AUTOINCREMENT, COLLATE, GENERATED, ...: a back end's */
    } else {
      return l;
    }
    if (l == NULL) l = qp_new_list(p);
    qp_list_add(p, l, c);
  }
}

static node_header *table_constraint(parser *p) {
  node_table_constraint *c = new_node(p, sizeof(node_table_constraint), NODE_TABLE_CONSTRAINT);
  if (qp_accept_word(p, "PRIMARY")) {
    qp_expect_word(p, "KEY");
    c->constraint_type = QN_TABCON_PRIMARY_KEY;
    c->columns = qp_name_list(p);
  } else if (qp_accept_word(p, "UNIQUE")) {
    c->constraint_type = QN_TABCON_UNIQUE;
    c->columns = qp_name_list(p);
  } else if (qp_accept_word(p, "CHECK")) {
    c->constraint_type = QN_TABCON_CHECK;
    qp_expect_punct(p, "(");
    c->check_condition = qp_expression(p);
    qp_expect_punct(p, ")");
  } else {
    qp_expect_word(p, "FOREIGN");
    qp_expect_word(p, "KEY");
    c->constraint_type = QN_TABCON_FOREIGN_KEY;
    c->columns = qp_name_list(p);
    qp_expect_word(p, "REFERENCES");
    c->referenced_table = qp_table_name(p);
    if (!qp_is_punct(p, "(")) qp_unrepresentable(p, "a foreign key without its referenced columns");
    c->referenced_columns = qp_name_list(p);
    c->delete_action = QN_ON_DELETE_NO_ACTION;
    if (qp_accept_word(p, "ON")) {
      if (!qp_accept_word(p, "DELETE")) qp_unrepresentable(p, "ON UPDATE");
      if (qp_accept_word(p, "CASCADE")) {
        c->delete_action = QN_ON_DELETE_CASCADE;
      } else if (qp_accept_word(p, "SET")) {
        if (qp_accept_word(p, "NULL"))
          c->delete_action = QN_ON_DELETE_SET_NULL;
        else if (qp_accept_word(p, "DEFAULT"))
          c->delete_action = QN_ON_DELETE_SET_DEFAULT;
        else
          qp_syntax(p, "NULL or DEFAULT");
      } else if (qp_accept_word(p, "NO")) {
        qp_expect_word(p, "ACTION");
      } else {
        qp_unrepresentable(p, "this delete action");
      }
      if (qp_is_word(p, "ON")) qp_unrepresentable(p, "ON UPDATE");
    }
  }
  return (node_header *)c;
}

static node_header *create_table(parser *p) {
  node_create_table *n = new_node(p, sizeof(node_create_table), NODE_CREATE_TABLE);
  if (qp_is_word(p, "IF")) qp_foreign(p);
  n->table_name = qp_table_name(p);
  if (!qp_is_punct(p, "(")) qp_foreign(p); /* CREATE TABLE t AS SELECT ... */
  qp_advance(p);
  n->elements = qp_new_list(p);
  do {
    node_column_element *e = new_node(p, sizeof(node_column_element), NODE_COLUMN_ELEMENT);
    if (qp_is_word(p, "CONSTRAINT")) qp_unrepresentable(p, "a named constraint");
    if (qp_is_word(p, "PRIMARY") || qp_is_word(p, "UNIQUE") || qp_is_word(p, "CHECK") ||
        qp_is_word(p, "FOREIGN")) {
      e->element = table_constraint(p);
    } else {
      node_column_definition *d =
          new_node(p, sizeof(node_column_definition), NODE_COLUMN_DEFINITION);
      d->column_name = qp_identifier(p);
      if (qp_is_punct(p, ",") || qp_is_punct(p, ")")) qp_foreign(p); /* a column without a type */
      d->data_type = qp_data_type(p);
      d->constraints = column_constraints(p);
      e->element = (node_header *)d;
    }
    qp_list_add(p, n->elements, e);
  } while (qp_accept_punct(p, ","));
  qp_expect_punct(p, ")");
  return (node_header *)n;
}

static node_header *create_view(parser *p) {
  node_create_view *n = new_node(p, sizeof(node_create_view), NODE_CREATE_VIEW);
  if (qp_is_word(p, "IF")) qp_foreign(p);
  n->view_name = qp_table_name(p);
  if (qp_is_punct(p, "(")) n->columns = qp_name_list(p);
  qp_expect_word(p, "AS");
  n->query = qp_query(p);
  if (qp_accept_word(p, "WITH")) {
    qp_expect_word(p, "CHECK");
    qp_expect_word(p, "OPTION");
    n->check_option = 1;
  }
  return (node_header *)n;
}

static node_header *create_index(parser *p, int unique) {
  node_create_index *n = new_node(p, sizeof(node_create_index), NODE_CREATE_INDEX);
  n->unique = unique;
  if (qp_is_word(p, "IF")) qp_foreign(p);
  n->index_name = qp_table_name(p);
  qp_expect_word(p, "ON");
  n->table_name = qp_table_name(p);
  qp_expect_punct(p, "(");
  n->columns = qp_new_list(p);
  do {
    node_index_column_def *c = new_node(p, sizeof(node_index_column_def), NODE_INDEX_COLUMN_DEF);
    node_column_name *name = new_node(p, sizeof(node_column_name), NODE_COLUMN_NAME);
    name->column = qp_identifier(p);
    if (qp_is_punct(p, "(") || qp_is_punct(p, ".")) qp_foreign(p); /* an index on an expression */
    c->column = (node_header *)name;
    if (qp_accept_word(p, "DESC")) {
      c->ordering = QN_ORDER_DESC;
    } else {
      qp_accept_word(p, "ASC");
      c->ordering = QN_ORDER_ASC;
    }
    qp_list_add(p, n->columns, c);
  } while (qp_accept_punct(p, ","));
  qp_expect_punct(p, ")");
  return (node_header *)n;
}

node_header *qp_create(parser *p) {
  qp_expect_word(p, "CREATE");
  if (qp_accept_word(p, "TABLE")) return create_table(p);
  if (qp_accept_word(p, "VIEW")) return create_view(p);
  int unique = qp_accept_word(p, "UNIQUE");
  if (qp_accept_word(p, "INDEX")) return create_index(p, unique);
  qp_foreign(p); /* TEMP, VIRTUAL, TRIGGER, OR REPLACE, ...: a back end's */
}

node_header *qp_drop(parser *p) {
  qp_expect_word(p, "DROP");
  int kind = qp_accept_word(p, "TABLE")   ? NODE_DROP_TABLE
             : qp_accept_word(p, "VIEW")  ? NODE_DROP_VIEW
             : qp_accept_word(p, "INDEX") ? NODE_DROP_INDEX
                                          : 0;
  if (kind == 0 || qp_is_word(p, "IF")) qp_foreign(p);
  node_header *name = qp_table_name(p);
  if (kind == NODE_DROP_INDEX) {
    node_drop_index *n = new_node(p, sizeof(node_drop_index), NODE_DROP_INDEX);
    n->index_name = name;
    return (node_header *)n;
  }
  intptr_t behaviour = qp_accept_word(p, "CASCADE")    ? QN_DROP_CASCADE
                       : qp_accept_word(p, "RESTRICT") ? QN_DROP_RESTRICT
                                                       : QN_DROP_NONE;
  if (kind == NODE_DROP_TABLE) {
    node_drop_table *n = new_node(p, sizeof(node_drop_table), NODE_DROP_TABLE);
    n->table_name = name;
    n->drop_behaviour = behaviour;
    return (node_header *)n;
  }
  node_drop_view *n = new_node(p, sizeof(node_drop_view), NODE_DROP_VIEW);
  n->view_name = name;
  n->drop_behaviour = behaviour;
  return (node_header *)n;
}
