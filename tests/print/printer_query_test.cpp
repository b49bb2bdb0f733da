// Query printers: SELECT statements, query expressions, select lists,
// table references, joins and qualified names.
#include "print_support.h"

namespace {

using qntest::PieceList;
using qntest::print_pieces;
using qntest::Tree;

using Case = qntest::PieceCase;

// Each case holds a label, a node, the exact pieces expected and, where given, a print mode as the
// fourth value. Pieces are compared one by one, so moving a space from one piece to its neighbour
// fails a case even if the joined text stays the same.
void check(const std::vector<Case> &cases) { qntest::check_pieces(cases); }

TEST(PrinterQuery, SelectStatementsAndQueryExpressions) {
  Tree t;
  auto *sort_asc = t.make<node_sort_specification>(NODE_SORT_SPECIFICATION);
  sort_asc->sort_key = t.column("a");
  sort_asc->ordering = QN_ORDER_ASC;
  auto *sort_desc = t.make<node_sort_specification>(NODE_SORT_SPECIFICATION);
  sort_desc->sort_key = t.column("b");
  sort_desc->ordering = QN_ORDER_DESC;
  auto *sel = t.make<node_select_statement>(NODE_SELECT_STATEMENT);
  sel->query = t.select_all("t");
  sel->sort_specifications = t.list({sort_asc, sort_desc});
  auto *sel_plain = t.make<node_select_statement>(NODE_SELECT_STATEMENT);
  sel_plain->query = t.select_all("t");
  auto *upd = t.make<node_select_for_update_statement>(NODE_SELECT_FOR_UPDATE_STATEMENT);
  upd->query = t.select_all("t");
  upd->columns = t.list({t.id("a")});
  auto *upd_bare = t.make<node_select_for_update_statement>(NODE_SELECT_FOR_UPDATE_STATEMENT);
  upd_bare->query = t.select_all("t");

  auto *term = t.make<node_query_expression>(NODE_QUERY_EXPRESSION);
  term->term = t.select_all("t");
  term->left = t.id("ignored");
  term->right = t.id("ignored");
  term->all = 1;
  auto *uni = t.make<node_query_expression>(NODE_QUERY_EXPRESSION);
  uni->left = t.select_all("t");
  uni->right = t.select_all("u");
  auto *uni_all = t.make<node_query_expression>(NODE_QUERY_EXPRESSION);
  uni_all->left = t.select_all("t");
  uni_all->right = t.select_all("u");
  uni_all->all = 1;

  PieceList st = {" SELECT ", "* ", " FROM ", "t"};
  PieceList su = {" SELECT ", "* ", " FROM ", "u"};
  auto cat = [](std::initializer_list<PieceList> parts) {
    PieceList p;
    for (const auto &x : parts) p.insert(p.end(), x.begin(), x.end());
    return p;
  };
  check({
      {"order by", sel, cat({st, {" ORDER BY ", "a", " ASC ", ", ", "b", " DESC "}})},
      {"no order by", sel_plain, st},
      {"for update with columns", upd, cat({st, {" FOR UPDATE OF ", "a"}})},
      {"for update always written", upd_bare, cat({st, {" FOR UPDATE OF "}})},
      {"single term ignores the rest", term, st},
      {"union", uni, cat({st, {" UNION "}, su})},
      {"union all", uni_all, cat({st, {" UNION ", "ALL "}, su})},
  });
}

TEST(PrinterQuery, QuerySpecificationsAndSelectLists) {
  Tree t;
  // Both references are shared by the prologs built below, so each of those prints the same " FROM
  // ", "t", ", ", "u".
  auto *ref = t.make<node_table_reference>(NODE_TABLE_REFERENCE);
  ref->table_name = t.table("t");
  auto *ref2 = t.make<node_table_reference>(NODE_TABLE_REFERENCE);
  ref2->table_name = t.table("u");
  // A null argument leaves the matching field unset. With only a qualifier the item prints as the
  // qualifier and ".*"; with an expression and an alias it prints as expression, " AS ", alias.
  // When all three are given, the qualifier form is the one written.
  auto sublist = [&](const void *expr, const char *alias, const char *qualifier) {
    auto *s = t.make<node_select_sublist>(NODE_SELECT_SUBLIST);
    s->expression = Tree::h(expr);
    if (alias) s->alias = t.id(alias);
    if (qualifier) s->qualifier = t.id(qualifier);
    return s;
  };
  // Quantifier 1 prints "ALL ", 2 prints "DISTINCT ", and 0 and 3 print nothing. Without a select
  // list the prolog writes "* " in its place, and without a condition it has no WHERE.
  auto prolog = [&](intptr_t quantifier, bool list, bool where) {
    auto *p = t.make<node_select_prolog>(NODE_SELECT_PROLOG);
    p->set_quantifier = quantifier;
    if (list)
      p->select_list =
          t.list({sublist(t.column("a"), "x", nullptr), sublist(nullptr, nullptr, "u")});
    p->table_references = t.list({ref, ref2});
    if (where) p->search_condition = t.op(QN_OP_GT, t.column("a"), t.integer(1));
    return p;
  };
  // The prolog carries SELECT, FROM and WHERE, and the specification adds GROUP BY and then HAVING
  // after it. The two conditions compare with 1 and 0, so swapped clauses would show up.
  auto *query_spec = t.make<node_query_specification>(NODE_QUERY_SPECIFICATION);
  query_spec->prolog = Tree::h(prolog(2, true, true));
  query_spec->group_by = t.list({t.column("a")});
  query_spec->having = t.op(QN_OP_GT, t.column("a"), t.integer(0));
  // HAVING does not depend on GROUP BY: with group_by unset it follows the FROM list directly.
  auto *spec_having = t.make<node_query_specification>(NODE_QUERY_SPECIFICATION);
  spec_having->prolog = Tree::h(prolog(0, false, false));
  spec_having->having = t.op(QN_OP_GT, t.column("a"), t.integer(0));

  PieceList from = {" FROM ", "t", ", ", "u"};
  // Puts the shared FROM pieces between head and tail. Both are taken by value, so growing head
  // changes a copy. For example, {" SELECT ", "* "} with an empty tail becomes " SELECT ", "* ", "
  // FROM ", "t", ", ", "u".
  auto with_from = [&](PieceList head, PieceList tail) {
    head.insert(head.end(), from.begin(), from.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  check({
      {"all columns, no condition", prolog(0, false, false), with_from({" SELECT ", "* "}, {})},
      {"ALL", prolog(1, false, false), with_from({" SELECT ", "ALL ", "* "}, {})},
      {"DISTINCT list and condition", prolog(2, true, true),
       with_from({" SELECT ", "DISTINCT ", "a", " AS ", "x", ", ", "u", ".*"},
                 {" WHERE ", "( ", "a", " > ", "1 ", " )"})},
      {"quantifier 3 writes nothing", prolog(3, false, false), with_from({" SELECT ", "* "}, {})},
      {"group by and having", query_spec,
       with_from({" SELECT ", "DISTINCT ", "a", " AS ", "x", ", ", "u", ".*"},
                 {" WHERE ", "( ", "a", " > ", "1 ", " )", " GROUP BY ", "a", " HAVING ", "( ", "a",
                  " > ", "0 ", " )"})},
      {"having without group by", spec_having,
       with_from({" SELECT ", "* "}, {" HAVING ", "( ", "a", " > ", "0 ", " )"})},
      {"qualifier wins over expression and alias", sublist(t.column("a"), "x", "q"), {"q", ".*"}},
      {"expression without alias", sublist(t.column("a"), nullptr, nullptr), {"a"}},
  });
}

TEST(PrinterQuery, TableReferencesAndJoins) {
  Tree t;
  auto ref = [&](const char *table, const char *correlation) {
    auto *r = t.make<node_table_reference>(NODE_TABLE_REFERENCE);
    r->table_name = t.table(table);
    // The correlation name follows the table after a single " " piece, without AS.
    if (correlation) r->correlation_name = t.id(correlation);
    return r;
  };
  auto *derived = t.make<node_table_reference>(NODE_TABLE_REFERENCE);
  derived->derived_query = t.select_all("t");
  // A derived query takes precedence over the table name, and this text would appear in the output
  // if it did not. The correlation name is still written after the closing bracket.
  derived->table_name = t.table("ignored");
  derived->correlation_name = t.id("D");
  // Type 2 prints " INNER" whatever the side is. The other types used here (0, 1 and 3) print "
  // OUTER", preceded by " LEFT" for side 4, " RIGHT" for 6 and " FULL" for 8; side 5 adds no word.
  // Only a natural value of 1 prints " NATURAL"; 2 is treated as unset.
  auto join = [&](intptr_t natural, intptr_t side, intptr_t type, bool using_columns) {
    auto *j = t.make<node_qualified_join>(NODE_QUALIFIED_JOIN);
    j->left = Tree::h(ref("A", nullptr));
    j->natural = natural;
    j->outer_side = side;
    j->join_type = type;
    j->right = Tree::h(ref("B", nullptr));
    // The condition is set in each join, even where it must not be printed. This shows that a
    // USING list replaces ON, and that a natural join without USING writes neither and keeps just
    // the closing " ".
    j->condition = t.op(QN_OP_EQ, t.column("x"), t.column("y"));
    if (using_columns) j->using_columns = t.list({t.id("k"), t.id("m")});
    return j;
  };
  auto *joined_ref = t.make<node_table_reference>(NODE_TABLE_REFERENCE);
  // The joined table outranks table_name but not the correlation name. The expected pieces
  // therefore hold two " " in a row: the first ends the join, the second introduces "J".
  joined_ref->joined_table = Tree::h(join(0, 0, 2, false));
  joined_ref->table_name = t.table("ignored");
  joined_ref->correlation_name = t.id("J");

  PieceList on = {" ON ", "( ", "x", " = ", "y", " )", " "};
  // Builds the frame common to the joins of A and B. With kind {" LEFT", " OUTER"} the result is "
  // ", "A", " LEFT", " OUTER", " JOIN ", "B", followed by the tail.
  auto pieces = [&](PieceList kind, PieceList tail) {
    PieceList p = {" ", "A"};
    p.insert(p.end(), kind.begin(), kind.end());
    p.push_back(" JOIN ");
    p.push_back("B");
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
  };
  PieceList using_tail = {" USING ( ", "k", ", ", "m", " )", " "};
  check({
      {"table", ref("t", nullptr), {"t"}},
      {"correlation name, no AS", ref("t", "c"), {"t", " ", "c"}},
      {"derived table", derived, {"( ", " SELECT ", "* ", " FROM ", "t", " )", " ", "D"}},
      {"joined table wins",
       joined_ref,
       {" ", "A", " INNER", " JOIN ", "B", " ON ", "( ", "x", " = ", "y", " )", " ", " ", "J"}},
      {"inner", join(0, 0, 2, false), pieces({" INNER"}, on)},
      {"inner wins over side", join(0, 4, 2, false), pieces({" INNER"}, on)},
      {"left outer", join(0, 4, 1, false), pieces({" LEFT", " OUTER"}, on)},
      {"right outer", join(0, 6, 0, false), pieces({" RIGHT", " OUTER"}, on)},
      {"full outer", join(0, 8, 3, false), pieces({" FULL", " OUTER"}, on)},
      {"outer without side", join(0, 5, 1, false), pieces({" OUTER"}, on)},
      {"natural", join(1, 0, 2, false), pieces({" NATURAL", " INNER"}, {" "})},
      {"natural with using", join(1, 4, 1, true),
       pieces({" NATURAL", " LEFT", " OUTER"}, using_tail)},
      {"using", join(0, 0, 2, true), pieces({" INNER"}, using_tail)},
      {"natural flag 2 is not natural", join(2, 0, 2, false), pieces({" INNER"}, on)},
  });
}

TEST(PrinterQuery, QualifiedNames) {
  Tree t;
  // The printed order is outer, catalog, schema, table, which differs from the argument order.
  // Parts missing before the first one present are dropped, but later gaps keep their dot: "L"
  // alone gives L...T and "C" alone gives C..T.
  auto table = [&](const char *outer, const char *schema, const char *catalog) {
    auto *n = t.make<node_table_name>(NODE_TABLE_NAME);
    if (outer) n->outer_qualifier = t.id(outer);
    if (schema) n->schema = t.id(schema);
    if (catalog) n->catalog = t.id(catalog);
    n->table = t.id("T");
    return n;
  };
  // The same dot rule with one more level: a schema without a table gives S..X, and a catalog
  // alone gives C...X.
  auto column = [&](const char *outer, const char *schema, const char *catalog, const char *tab) {
    auto *n = t.make<node_column_name>(NODE_COLUMN_NAME);
    if (outer) n->outer_qualifier = t.id(outer);
    if (schema) n->schema = t.id(schema);
    if (catalog) n->catalog = t.id(catalog);
    if (tab) n->table = t.id(tab);
    n->column = t.id("X");
    return n;
  };
  check({
      {"table alone", table(nullptr, nullptr, nullptr), {"T"}},
      {"schema", table(nullptr, "S", nullptr), {"S", ".", "T"}},
      {"catalog without schema", table(nullptr, nullptr, "C"), {"C", ".", ".", "T"}},
      {"catalog and schema", table(nullptr, "S", "C"), {"C", ".", "S", ".", "T"}},
      {"outer only", table("L", nullptr, nullptr), {"L", ".", ".", ".", "T"}},
      {"all parts", table("L", "S", "C"), {"L", ".", "C", ".", "S", ".", "T"}},
      {"column alone", column(nullptr, nullptr, nullptr, nullptr), {"X"}},
      {"column of table", column(nullptr, nullptr, nullptr, "T"), {"T", ".", "X"}},
      {"column of schema", column(nullptr, "S", nullptr, nullptr), {"S", ".", ".", "X"}},
      {"column of catalog", column(nullptr, nullptr, "C", nullptr), {"C", ".", ".", ".", "X"}},
      {"column, all parts",
       column("L", "S", "C", "T"),
       {"L", ".", "C", ".", "S", ".", "T", ".", "X"}},
      {"column, outer and table",
       column("L", nullptr, nullptr, "T"),
       {"L", ".", ".", ".", "T", ".", "X"}},
  });
}

TEST(PrinterQuery, OuterJoinMarkerOnlyInModeTwo) {
  Tree t;
  auto *c = t.make<node_column_name>(NODE_COLUMN_NAME);
  c->column = t.id("a");
  // This flag switches the marker on, and outer_join_kind then selects "(A) " instead of "(*) ".
  // The kind without the flag, as in no_flag, prints the bare column.
  c->outer_join = 1;
  auto *k = t.make<node_column_name>(NODE_COLUMN_NAME);
  k->column = t.id("a");
  k->outer_join = 1;
  k->outer_join_kind = 1;
  auto *no_flag = t.make<node_column_name>(NODE_COLUMN_NAME);
  no_flag->column = t.id("a");
  no_flag->outer_join_kind = 1;
  // The same marked nodes are printed under several modes to show that the marker depends on the
  // mode as well as the flag. The last case passes a bare 3 to cover a further value, which also
  // drops the marker.
  check({
      {"mode 2", c, {"a", "(*) "}, QN_PRINT_OUTER_MARK},
      {"mode 2, kind flag", k, {"a", "(A) "}, QN_PRINT_OUTER_MARK},
      {"mode 2 without the flag", no_flag, {"a"}, QN_PRINT_OUTER_MARK},
      {"mode 0", c, {"a"}, QN_PRINT_SQL92},
      {"mode 1", k, {"a"}, QN_PRINT_PASS},
      {"mode 3", k, {"a"}, 3},
  });
}

}  // namespace
