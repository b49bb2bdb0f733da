// Statement printers: schema definitions, table elements, data
// manipulation, privileges and the procedure-call escape.
#include "internal/printer_impl.h"

namespace qn {

// Every printer here prints its children with the same callback and context.
#define CHILD(x) print_parse_tree((x), callback, ctx)
#define TEXT(s) emit_text(callback, ctx, (s))

namespace {

// Any other code writes nothing and leaves the choice to the database. The blanks on both sides
// let callers add this directly after a name.
void drop_behaviour(intptr_t behaviour, PrintCallback callback, const PrintContext *ctx) {
  if (behaviour == QN_DROP_CASCADE)
    TEXT(" CASCADE ");
  else if (behaviour == QN_DROP_RESTRICT)
    TEXT(" RESTRICT ");
}

}  // namespace

// Two or more columns are wrapped in parentheses, while a single one follows ADD COLUMN bare.
void print_alter_table_add(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_alter_table_add *>(node);
  TEXT("ALTER TABLE ");
  CHILD(n->table_name);
  TEXT(" ADD COLUMN ");
  if (list_length(n->columns) >= 2) {
    TEXT(" ( ");
    CHILD(n->columns);
    TEXT(" ) ");
  } else {
    CHILD(n->columns);
  }
}

void print_alter_table_drop(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_alter_table_drop *>(node);
  TEXT("ALTER TABLE ");
  CHILD(n->table_name);
  TEXT(" DROP COLUMN ");
  CHILD(n->column);
  drop_behaviour(n->drop_behaviour, callback, ctx);
}

// Each entry in the column list brings its own sort direction from print_index_column_def, so only
// the parentheses are added here.
void print_create_index(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_create_index *>(node);
  TEXT("CREATE ");
  if (n->unique) TEXT("UNIQUE ");
  TEXT("INDEX ");
  CHILD(n->index_name);
  TEXT(" ON ");
  CHILD(n->table_name);
  TEXT(" ( ");
  CHILD(n->columns);
  TEXT(" ) ");
}

void print_create_table(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_create_table *>(node);
  TEXT("CREATE TABLE ");
  CHILD(n->table_name);
  // At most one of the ON and AS clauses is printed, and ON wins if both nodes are set. Either one
  // stands between the table name and the element list.
  if (n->on_node != nullptr) {
    TEXT(" ON ");
    CHILD(n->on_node);
  } else if (n->as_node != nullptr) {
    TEXT(" AS ");
    CHILD(n->as_node);
  }
  TEXT(" ( ");
  CHILD(n->elements);
  TEXT(" ) ");
}

void print_create_view(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_create_view *>(node);
  TEXT("CREATE VIEW ");
  CHILD(n->view_name);
  // The column list is optional in a view; without it the view takes its column names from the
  // query, so empty parentheses must not be written.
  if (n->columns != nullptr) {
    TEXT(" ( ");
    CHILD(n->columns);
    TEXT(" ) ");
  }
  TEXT(" AS ");
  CHILD(n->query);
  // The blank in front keeps the clause apart from a name or number that
  // ends the query.
  if (n->check_option) TEXT(" WITH CHECK OPTION ");
}

void print_drop_index(const void *node, PrintCallback callback, const PrintContext *ctx) {
  TEXT("DROP INDEX ");
  CHILD(static_cast<const node_drop_index *>(node)->index_name);
}

void print_drop_table(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_drop_table *>(node);
  TEXT("DROP TABLE ");
  CHILD(n->table_name);
  drop_behaviour(n->drop_behaviour, callback, ctx);
}

void print_drop_view(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_drop_view *>(node);
  TEXT("DROP VIEW ");
  CHILD(n->view_name);
  drop_behaviour(n->drop_behaviour, callback, ctx);
}

// A wrapper that adds no text of its own: it passes on element, or alternative when element is
// null.
void print_column_element(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_column_element *>(node);
  CHILD(n->element != nullptr ? n->element : n->alternative);
}

// Name and type are written back to back, because the type texts of print_data_type bring their
// own leading blank.
void print_column_definitions(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_column_definition *>(node);
  CHILD(n->column_name);
  CHILD(n->data_type);
  // Constraints are printed through print_list_with because SQL separates them by blanks, not
  // commas. Their keywords end in a blank, so two in a row read NOT NULL UNIQUE.
  print_list_with(n->constraints, nullptr, callback, ctx);
}

// Writes one constraint that belongs to a single column, so unlike print_table_constraint it has
// no column list of its own to print. A type not listed writes nothing.
void print_column_constraint(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_column_constraint *>(node);
  switch (n->constraint_type) {
    case QN_COLCON_UNIQUE:
      TEXT("UNIQUE ");
      break;
    case QN_COLCON_PRIMARY_KEY:
      TEXT("PRIMARY KEY ");
      break;
    case QN_COLCON_CHECK:
      TEXT("CHECK ");
      CHILD(n->check_condition);
      break;
    case QN_COLCON_NOT_NULL:
      TEXT("NOT NULL ");
      break;
    case QN_COLCON_REFERENCES:
      TEXT("REFERENCES ");
      CHILD(n->referenced_table);
      // Without a column list SQL takes the primary key of the referenced table, so the
      // parentheses are left out too.
      if (n->referenced_columns != nullptr) {
        TEXT(" ( ");
        CHILD(n->referenced_columns);
        TEXT(" ) ");
      }
      break;
    case QN_COLCON_DEFAULT:
      TEXT("DEFAULT ");
      CHILD(n->default_value);
      break;
    default:
      break;
  }
}

// Writes the keyword NULL or DEFAULT where a value would otherwise stand; other codes write
// nothing.
void print_column_spec(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_column_spec *>(node);
  if (n->spec_code == QN_COLSPEC_NULL)
    TEXT(" NULL ");
  else if (n->spec_code == QN_COLSPEC_DEFAULT)
    TEXT(" DEFAULT ");
}

// Writes a constraint over a list of columns or a condition. The parentheses are added here, so
// the children print only their contents.
void print_table_constraint(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_table_constraint *>(node);
  switch (n->constraint_type) {
    case QN_TABCON_UNIQUE:
      TEXT(" UNIQUE ( ");
      CHILD(n->columns);
      TEXT(" ) ");
      break;
    case QN_TABCON_PRIMARY_KEY:
      TEXT(" PRIMARY KEY ( ");
      CHILD(n->columns);
      TEXT(" ) ");
      break;
    case QN_TABCON_CHECK:
      TEXT(" CHECK ( ");
      CHILD(n->check_condition);
      TEXT(" ) ");
      break;
    case QN_TABCON_FOREIGN_KEY: {
      TEXT(" FOREIGN KEY ( ");
      CHILD(n->columns);
      TEXT(" ) REFERENCES ");
      CHILD(n->referenced_table);
      TEXT(" ( ");
      CHILD(n->referenced_columns);
      TEXT(" ) ");
      static constexpr const char *kActions[] = {
          "ON DELETE NO ACTION ",     // QN_ON_DELETE_NO_ACTION
          "ON DELETE CASCADE ",       // QN_ON_DELETE_CASCADE
          "ON DELETE SET NULL ",      // QN_ON_DELETE_SET_NULL
          "ON DELETE SET DEFAULT "};  // QN_ON_DELETE_SET_DEFAULT
      // The action is used as an index, so values outside the four known codes are filtered out
      // and give no ON DELETE clause. The entries need no leading blank because the closing
      // parenthesis before them ends in one.
      if (n->delete_action >= QN_ON_DELETE_NO_ACTION &&
          n->delete_action <= QN_ON_DELETE_SET_DEFAULT)
        TEXT(kActions[n->delete_action]);
      break;
    }
    default:
      break;
  }
}

void print_index_column_def(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_index_column_def *>(node);
  CHILD(n->column);
  // Every ordering other than DESC is written as ASC, the SQL default, so the direction is always
  // explicit.
  TEXT(n->ordering == QN_ORDER_DESC ? " DESC" : " ASC ");
}

// The statement is split over two nodes: this one writes the table name and print_insert_source
// the rest. That text opens with a blank in its column list, DEFAULT VALUES and VALUES forms, so
// none is added between the two.
void print_insert(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_insert *>(node);
  TEXT("INSERT INTO ");
  CHILD(n->table_name);
  CHILD(n->source);
}

// Writes the optional column list and then exactly one source, tried in the order DEFAULT VALUES,
// query, value list. A query gets neither the VALUES keyword nor parentheses, since SQL puts it
// straight after the column list.
void print_insert_source(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_insert_source *>(node);
  if (n->columns != nullptr) {
    TEXT(" ( ");
    CHILD(n->columns);
    TEXT(" ) ");
  }
  if (n->default_values) {
    TEXT(" DEFAULT VALUES ");
  } else if (n->query != nullptr) {
    CHILD(n->query);
  } else {
    TEXT(" VALUES ( ");
    CHILD(n->values);
    TEXT(" ) ");
  }
}

void print_delete_searched(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_delete_searched *>(node);
  TEXT("DELETE FROM ");
  CHILD(n->table_name);
  // Without a condition there is no WHERE, and the statement then applies to all rows of the
  // table. print_update_searched follows the same rule.
  if (n->search_condition != nullptr) {
    TEXT(" WHERE ");
    CHILD(n->search_condition);
  }
}

// The positioned form always has its WHERE clause, which limits the delete to the row the cursor
// stands on.
void print_delete_pos(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_delete_pos *>(node);
  TEXT("DELETE FROM ");
  CHILD(n->table_name);
  TEXT(" WHERE CURRENT OF ");
  CHILD(n->cursor_name);
}

void print_update_searched(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_update_searched *>(node);
  TEXT("UPDATE ");
  CHILD(n->table_name);
  TEXT(" SET ");
  CHILD(n->set_columns);
  if (n->search_condition != nullptr) {
    TEXT(" WHERE ");
    CHILD(n->search_condition);
  }
}

// Differs from print_update_searched only in the ending: the cursor name is required and replaces
// the optional search condition.
void print_update_positioned(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_update_positioned *>(node);
  TEXT("UPDATE ");
  CHILD(n->table_name);
  TEXT(" SET ");
  CHILD(n->set_columns);
  TEXT(" WHERE CURRENT OF ");
  CHILD(n->cursor_name);
}

// Writes one assignment of an UPDATE. The two flags are tested before the nodes, so a set
// null_flag or default_flag hides any subquery or value also present.
void print_set_column_identifier(const void *node, PrintCallback callback,
                                 const PrintContext *ctx) {
  auto *n = static_cast<const node_set_column *>(node);
  CHILD(n->column);
  TEXT(" = ");
  if (n->null_flag) {
    TEXT("NULL ");
  } else if (n->default_flag) {
    TEXT("DEFAULT VALUE ");
  } else if (n->subquery != nullptr) {
    // A subquery used as a value has to be in parentheses in SQL; a plain value is written as it
    // is.
    TEXT("( ");
    CHILD(n->subquery);
    TEXT(" )");
  } else {
    CHILD(n->value);
  }
}

// Null lists have a meaning here: no privilege list stands for ALL PRIVILEGES and no grantee list
// for PUBLIC. Code that builds these nodes must therefore not use null for an empty or failed
// list.
void print_grant(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_grant *>(node);
  TEXT("GRANT ");
  if (n->privileges != nullptr)
    CHILD(n->privileges);
  else
    TEXT("ALL PRIVILEGES");
  TEXT(" ON TABLE ");
  CHILD(n->table_name);
  TEXT(" TO ");
  if (n->grantees != nullptr)
    CHILD(n->grantees);
  else
    TEXT("PUBLIC ");
  if (n->grant_option) TEXT(" WITH GRANT OPTION");
}

// Reads null lists the same way as print_grant, so a revoke without privileges or grantees takes
// ALL PRIVILEGES from PUBLIC. The drop behaviour comes last, after the grantees.
void print_revoke(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_revoke *>(node);
  TEXT("REVOKE ");
  if (n->privileges != nullptr)
    CHILD(n->privileges);
  else
    TEXT("ALL PRIVILEGES ");
  TEXT(" ON ");
  CHILD(n->table_name);
  TEXT(" FROM ");
  if (n->grantees != nullptr)
    CHILD(n->grantees);
  else
    TEXT(" PUBLIC ");
  drop_behaviour(n->drop_behaviour, callback, ctx);
}

void print_privilege(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_privilege *>(node);
  // By QN_PRIV_* code.
  static constexpr const char *kActions[] = {nullptr,  "DELETE", "INSERT",
                                             "SELECT", "UPDATE", "REFERENCES"};
  // Slot 0 of kActions is null, so codes outside DELETE to REFERENCES return before the lookup.
  if (n->action < QN_PRIV_DELETE || n->action > QN_PRIV_REFERENCES) return;
  TEXT(kActions[n->action]);
  // Only UPDATE and REFERENCES print a column list; one attached to another action is ignored.
  // UPDATE on columns a and b names just those two, while a null list covers the whole table.
  if ((n->action == QN_PRIV_UPDATE || n->action == QN_PRIV_REFERENCES) && n->columns != nullptr) {
    TEXT(" ( ");
    CHILD(n->columns);
    TEXT(" ) ");
  }
}

// Writes the ODBC call escape. A procedure p with a result and one parameter gives { ?= call p( ?
// )}, where the first marker receives the return value.
void print_procedure(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_procedure *>(node);
  TEXT("{ ");
  if (!n->no_result) TEXT("?= ");
  TEXT("call ");
  CHILD(n->procedure_name);
  // A null argument list drops the parentheses as well, so a call without arguments and result
  // reads { call p}.
  if (n->arguments != nullptr) {
    TEXT("(");
    CHILD(n->arguments);
    TEXT(")");
  }
  TEXT("}");
}

#undef CHILD
#undef TEXT

}  // namespace qn
