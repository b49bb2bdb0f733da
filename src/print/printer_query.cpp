// Query printers: SELECT statements, query expressions and specifications,
// select lists, table references, joins and qualified names.
#include "internal/printer_impl.h"

namespace qn {

// The macros rely on parameters named callback and ctx in every function that uses them.
#define CHILD(x) print_parse_tree((x), callback, ctx)
#define TEXT(s) emit_text(callback, ctx, (s))

namespace {

// A qualifier part of a name: the part and "." when it is present, "." alone
// when it is absent (an empty part between two present ones).
void name_part(const node_header *part, PrintCallback callback, const PrintContext *ctx) {
  // An absent part is null and adds no text of its own, so only the dot remains to hold its place.
  CHILD(part);
  TEXT(".");
}

}  // namespace

// ORDER BY belongs to the whole statement, so it is written after the query, including any UNION
// in it.
void print_select_statement(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_select_statement *>(node);
  CHILD(n->query);
  if (n->sort_specifications != nullptr) {
    TEXT(" ORDER BY ");
    CHILD(n->sort_specifications);
  }
}

void print_select_for_update_statement(const void *node, PrintCallback callback,
                                       const PrintContext *ctx) {
  auto *n = static_cast<const node_select_for_update_statement *>(node);
  CHILD(n->query);
  TEXT(" FOR UPDATE OF ");
  CHILD(n->columns);
}

// A node with a term only passes it through; otherwise it is a UNION of left and right. ALL is
// printed when set, since a plain UNION removes duplicate rows.
void print_query_ex(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_query_expression *>(node);
  if (n->term != nullptr) {
    CHILD(n->term);
    return;
  }
  CHILD(n->left);
  TEXT(" UNION ");
  if (n->all) TEXT("ALL ");
  CHILD(n->right);
}

// The prolog child writes everything from SELECT to WHERE, so it has to come first for GROUP BY
// and HAVING to land in SQL's clause order.
void print_query_specification(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_query_specification *>(node);
  CHILD(n->prolog);
  if (n->group_by != nullptr) {
    TEXT(" GROUP BY ");
    CHILD(n->group_by);
  }
  if (n->having != nullptr) {
    TEXT(" HAVING ");
    CHILD(n->having);
  }
}

void print_select_prolog(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_select_prolog *>(node);
  TEXT(" SELECT ");
  // Any other quantifier code writes no keyword, which SQL reads as ALL.
  if (n->set_quantifier == QN_SETQ_ALL)
    TEXT("ALL ");
  else if (n->set_quantifier == QN_SETQ_DISTINCT)
    TEXT("DISTINCT ");
  // A null select list stands for all columns and is written as an asterisk.
  if (n->select_list != nullptr)
    CHILD(n->select_list);
  else
    TEXT("* ");
  TEXT(" FROM ");
  CHILD(n->table_references);
  if (n->search_condition != nullptr) {
    TEXT(" WHERE ");
    CHILD(n->search_condition);
  }
}

void print_select_sublist(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_select_sublist *>(node);
  // A qualifier makes this item t.*, which cannot take an alias in SQL, so the function returns
  // before the expression and alias are looked at.
  if (n->qualifier != nullptr) {
    CHILD(n->qualifier);
    TEXT(".*");
    return;
  }
  CHILD(n->expression);
  if (n->alias != nullptr) {
    TEXT(" AS ");
    CHILD(n->alias);
  }
}

void print_sort_specification(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_sort_specification *>(node);
  CHILD(n->sort_key);
  TEXT(n->ordering == QN_ORDER_DESC ? " DESC " : " ASC ");
}

// The source is the first one present of a joined table, a derived query and a plain name. Only
// the derived query gets parentheses here. A correlation name may follow any of them and is
// written without AS.
void print_table_reference(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_table_reference *>(node);
  if (n->joined_table != nullptr) {
    CHILD(n->joined_table);
  } else if (n->derived_query != nullptr) {
    TEXT("( ");
    CHILD(n->derived_query);
    TEXT(" )");
  } else {
    CHILD(n->table_name);
  }
  if (n->correlation_name != nullptr) {
    TEXT(" ");
    CHILD(n->correlation_name);
  }
}

// Writes both tables around the join keywords, then at most one join condition. A left join of a
// and b gives " a LEFT OUTER JOIN b ON ", the condition and a closing blank.
void print_qualified_join(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_qualified_join *>(node);
  TEXT(" ");
  CHILD(n->left);
  if (n->natural == QN_JOIN_NATURAL) TEXT(" NATURAL");
  if (n->join_type == QN_JOIN_INNER) {
    TEXT(" INNER");
  } else {
    if (n->outer_side == QN_JOIN_LEFT)
      TEXT(" LEFT");
    else if (n->outer_side == QN_JOIN_RIGHT)
      TEXT(" RIGHT");
    else if (n->outer_side == QN_JOIN_FULL)
      TEXT(" FULL");
    TEXT(" OUTER");
  }
  TEXT(" JOIN ");
  CHILD(n->right);
  // USING takes precedence over ON. A natural join without a column list gets neither, because it
  // matches columns by their shared names.
  if (n->using_columns != nullptr) {
    TEXT(" USING ( ");
    CHILD(n->using_columns);
    TEXT(" )");
  } else if (n->natural != QN_JOIN_NATURAL) {
    TEXT(" ON ");
    CHILD(n->condition);
  }
  TEXT(" ");
}

// The leftmost part present decides how many dots are written; every place after it keeps its dot
// even if empty. Catalog c without a schema and table t gives c..t, whereas c.t would be read as
// schema c. With no qualifier only the table is written.
void print_table_name(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_table_name *>(node);
  if (n->outer_qualifier != nullptr) {
    name_part(n->outer_qualifier, callback, ctx);
    name_part(n->catalog, callback, ctx);
    name_part(n->schema, callback, ctx);
  } else if (n->catalog != nullptr) {
    name_part(n->catalog, callback, ctx);
    name_part(n->schema, callback, ctx);
  } else if (n->schema != nullptr) {
    name_part(n->schema, callback, ctx);
  }
  CHILD(n->table);
}

// Follows the same rule as print_table_name with the table as one more qualifier, so schema s,
// table t and column x give s.t.x. The optional outer join mark comes after the column.
void print_column_name(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_column_name *>(node);
  if (n->outer_qualifier != nullptr) {
    name_part(n->outer_qualifier, callback, ctx);
    name_part(n->catalog, callback, ctx);
    name_part(n->schema, callback, ctx);
    name_part(n->table, callback, ctx);
  } else if (n->catalog != nullptr) {
    name_part(n->catalog, callback, ctx);
    name_part(n->schema, callback, ctx);
    name_part(n->table, callback, ctx);
  } else if (n->schema != nullptr) {
    name_part(n->schema, callback, ctx);
    name_part(n->table, callback, ctx);
  } else if (n->table != nullptr) {
    name_part(n->table, callback, ctx);
  }
  CHILD(n->column);
  // The mode is tested first: the flags sit two cache lines into the node.
  if (ctx->mode == QN_PRINT_OUTER_MARK && n->outer_join) TEXT(n->outer_join_kind ? "(A) " : "(*) ");
}

#undef CHILD
#undef TEXT

}  // namespace qn
