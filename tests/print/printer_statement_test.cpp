// Statement printers: the exact pieces of schema, data manipulation,
// privilege and procedure statements.
#include "print_support.h"

namespace {

using qntest::PieceList;
using qntest::print_pieces;
using qntest::Tree;

using Case = qntest::PieceCase;

// The unnamed namespace gives this helper internal linkage, so it can share its name with the
// helper in the query printer tests.
void check(const std::vector<Case> &cases) { qntest::check_pieces(cases); }

TEST(PrinterStatement, SchemaStatements) {
  Tree t;
  auto coldef = [&](const char *name) {
    auto *d = t.make<node_column_definition>(NODE_COLUMN_DEFINITION);
    d->column_name = t.id(name);
    d->data_type = t.data_type(SQL_INTEGER);
    return d;
  };
  auto *add1 = t.make<node_alter_table_add>(NODE_ALTER_TABLE_ADD);
  add1->table_name = t.table("t");
  add1->columns = t.list({coldef("a")});
  auto *add2 = t.make<node_alter_table_add>(NODE_ALTER_TABLE_ADD);
  add2->table_name = t.table("t");
  add2->columns = t.list({coldef("a"), coldef("b")});
  auto *add0 = t.make<node_alter_table_add>(NODE_ALTER_TABLE_ADD);
  add0->table_name = t.table("t");

  auto *drop_col = t.make<node_alter_table_drop>(NODE_ALTER_TABLE_DROP);
  drop_col->table_name = t.table("t");
  drop_col->column = t.id("c");
  drop_col->drop_behaviour = QN_DROP_CASCADE;

  auto *index = t.make<node_create_index>(NODE_CREATE_INDEX);
  index->unique = 1;
  index->index_name = t.id("i");
  index->table_name = t.table("t");
  auto *icol1 = t.make<node_index_column_def>(NODE_INDEX_COLUMN_DEF);
  icol1->column = t.id("a");
  icol1->ordering = QN_ORDER_ASC;
  auto *icol2 = t.make<node_index_column_def>(NODE_INDEX_COLUMN_DEF);
  icol2->column = t.id("b");
  icol2->ordering = QN_ORDER_DESC;
  index->columns = t.list({icol1, icol2});
  auto *plain_index = t.make<node_create_index>(NODE_CREATE_INDEX);
  plain_index->index_name = t.id("j");
  plain_index->table_name = t.table("t");

  auto *element = t.make<node_column_element>(NODE_COLUMN_ELEMENT);
  element->element = Tree::h(coldef("a"));
  auto *alt = t.make<node_column_element>(NODE_COLUMN_ELEMENT);
  alt->alternative = t.id("alt");
  auto *both = t.make<node_create_table>(NODE_CREATE_TABLE);
  both->table_name = t.table("t");
  both->elements = t.list({element, alt});
  both->as_node = t.id("q");
  both->on_node = t.id("s");
  auto *as_only = t.make<node_create_table>(NODE_CREATE_TABLE);
  as_only->table_name = t.table("t");
  as_only->as_node = t.id("q");

  auto *view = t.make<node_create_view>(NODE_CREATE_VIEW);
  view->view_name = t.table("v");
  view->columns = t.list({t.id("a"), t.id("b")});
  view->query = t.select_all("t");
  view->check_option = 1;
  auto *bare_view = t.make<node_create_view>(NODE_CREATE_VIEW);
  bare_view->view_name = t.table("v");
  bare_view->query = t.id("q");

  auto *drop_index = t.make<node_drop_index>(NODE_DROP_INDEX);
  drop_index->index_name = t.id("i");
  auto *drop_table = t.make<node_drop_table>(NODE_DROP_TABLE);
  drop_table->table_name = t.table("t");
  drop_table->drop_behaviour = QN_DROP_RESTRICT;
  auto *drop_view = t.make<node_drop_view>(NODE_DROP_VIEW);
  drop_view->view_name = t.table("v");
  drop_view->drop_behaviour = 3;

  check({
      {"add one column", add1, {"ALTER TABLE ", "t", " ADD COLUMN ", "a", " INTEGER "}},
      {"add two columns",
       add2,
       {"ALTER TABLE ", "t", " ADD COLUMN ", " ( ", "a", " INTEGER ", ", ", "b", " INTEGER ",
        " ) "}},
      {"add no column", add0, {"ALTER TABLE ", "t", " ADD COLUMN "}},
      {"drop column", drop_col, {"ALTER TABLE ", "t", " DROP COLUMN ", "c", " CASCADE "}},
      {"unique index",
       index,
       {"CREATE ", "UNIQUE ", "INDEX ", "i", " ON ", "t", " ( ", "a", " ASC ", ", ", "b", " DESC",
        " ) "}},
      {"plain index", plain_index, {"CREATE ", "INDEX ", "j", " ON ", "t", " ( ", " ) "}},
      {"create table, ON wins over AS",
       both,
       {"CREATE TABLE ", "t", " ON ", "s", " ( ", "a", " INTEGER ", ", ", "alt", " ) "}},
      {"create table AS", as_only, {"CREATE TABLE ", "t", " AS ", "q", " ( ", " ) "}},
      {"view with check option",
       view,
       {"CREATE VIEW ", "v", " ( ", "a", ", ", "b", " ) ", " AS ", " SELECT ", "* ", " FROM ", "t",
        " WITH CHECK OPTION "}},
      {"view without columns", bare_view, {"CREATE VIEW ", "v", " AS ", "q"}},
      {"drop index", drop_index, {"DROP INDEX ", "i"}},
      {"drop table restrict", drop_table, {"DROP TABLE ", "t", " RESTRICT "}},
      {"drop view, no behaviour", drop_view, {"DROP VIEW ", "v"}},
  });
}

TEST(PrinterStatement, ColumnDefinitionsConstraintsAndSpecs) {
  Tree t;
  auto constraint = [&](intptr_t type) {
    auto *c = t.make<node_column_constraint>(NODE_COLUMN_CONSTRAINT);
    c->constraint_type = type;
    return c;
  };
  auto *check_c = constraint(3);
  check_c->check_condition = t.op(QN_OP_GT, t.column("a"), t.integer(0));
  auto *refs = constraint(6);
  refs->referenced_table = t.table("p");
  refs->referenced_columns = t.list({t.id("k")});
  auto *refs_bare = constraint(6);
  refs_bare->referenced_table = t.table("p");
  auto *dflt = constraint(7);
  dflt->default_value = t.integer(5);
  auto *spec_null = t.make<node_column_spec>(NODE_COLUMN_SPEC);
  spec_null->spec_code = QN_COLSPEC_NULL;
  auto *spec_default = t.make<node_column_spec>(NODE_COLUMN_SPEC);
  spec_default->spec_code = QN_COLSPEC_DEFAULT;
  auto *spec_other = t.make<node_column_spec>(NODE_COLUMN_SPEC);
  spec_other->spec_code = 3;

  auto *def = t.make<node_column_definition>(NODE_COLUMN_DEFINITION);
  def->column_name = t.id("a");
  def->data_type = t.data_type(SQL_INTEGER);
  def->constraints = t.list({constraint(5), constraint(2), spec_null});

  check({
      {"unique", constraint(1), {"UNIQUE "}},
      {"primary key", constraint(2), {"PRIMARY KEY "}},
      {"check", check_c, {"CHECK ", "( ", "a", " > ", "0 ", " )"}},
      {"type 4 writes nothing", constraint(4), {}},
      {"type 9 writes nothing", constraint(9), {}},
      {"not null", constraint(5), {"NOT NULL "}},
      {"references with columns", refs, {"REFERENCES ", "p", " ( ", "k", " ) "}},
      {"references without columns", refs_bare, {"REFERENCES ", "p"}},
      {"default", dflt, {"DEFAULT ", "5 "}},
      {"column_spec null", spec_null, {" NULL "}},
      {"column_spec default", spec_default, {" DEFAULT "}},
      {"column_spec other", spec_other, {}},
      {"definition: constraints back to back",
       def,
       {"a", " INTEGER ", "NOT NULL ", "PRIMARY KEY ", " NULL "}},
  });
}

TEST(PrinterStatement, TableConstraintsAndDeleteActions) {
  Tree t;
  auto fk = [&](intptr_t action) {
    auto *c = t.make<node_table_constraint>(NODE_TABLE_CONSTRAINT);
    // For a table constraint type 4 is the foreign key, whereas the same number in a column
    // constraint prints nothing. The two code sets must not be merged.
    c->constraint_type = 4;
    c->columns = t.list({t.id("a")});
    c->referenced_table = t.table("p");
    c->referenced_columns = t.list({t.id("k")});
    // Values 0 to 3 each select an ON DELETE clause. Note that 0 writes "ON DELETE NO ACTION "
    // rather than leaving the clause out; values outside the range, such as 7 and -1, leave it
    // out.
    c->delete_action = action;
    return c;
  };
  PieceList fk_pieces = {" FOREIGN KEY ( ", "a", " ) REFERENCES ", "p", " ( ", "k", " ) "};
  // Appends the action to a copy of the common pieces. A null pointer stands for no clause, so the
  // expected output ends at the closing bracket.
  auto with = [&](const char *action) {
    PieceList p = fk_pieces;
    if (action) p.push_back(action);
    return p;
  };
  // Sets both the columns and the condition for each type, so the cases also show that types 1 and
  // 2 ignore the condition and type 3 ignores the columns.
  auto simple = [&](intptr_t type) {
    auto *c = t.make<node_table_constraint>(NODE_TABLE_CONSTRAINT);
    c->constraint_type = type;
    c->columns = t.list({t.id("a"), t.id("b")});
    c->check_condition = t.op(QN_OP_NE, t.column("a"), t.column("b"));
    return c;
  };
  auto *fk_no_columns = fk(0);
  // Clearing the list removes the names but not the brackets around them, and the delete action
  // still follows.
  fk_no_columns->referenced_columns = nullptr;

  check({
      {"unique", simple(1), {" UNIQUE ( ", "a", ", ", "b", " ) "}},
      {"primary key", simple(2), {" PRIMARY KEY ( ", "a", ", ", "b", " ) "}},
      {"check", simple(3), {" CHECK ( ", "( ", "a", " <> ", "b", " )", " ) "}},
      {"other type", simple(5), {}},
      {"no action", fk(0), with("ON DELETE NO ACTION ")},
      {"cascade", fk(1), with("ON DELETE CASCADE ")},
      {"set null", fk(2), with("ON DELETE SET NULL ")},
      {"set default", fk(3), with("ON DELETE SET DEFAULT ")},
      {"action 7 writes no clause", fk(7), with(nullptr)},
      {"action -1 writes no clause", fk(-1), with(nullptr)},
      {"parentheses without referenced columns",
       fk_no_columns,
       {" FOREIGN KEY ( ", "a", " ) REFERENCES ", "p", " ( ", " ) ", "ON DELETE NO ACTION "}},
  });
}

TEST(PrinterStatement, InsertSources) {
  Tree t;
  // Each argument turns one source on, so several can compete. Default values come first, then the
  // query, then the value list. The column list takes no part in this and is printed before
  // whichever source is chosen.
  auto source = [&](bool defaults, bool columns, bool query, bool values) {
    auto *s = t.make<node_insert_source>(NODE_INSERT_SOURCE);
    s->default_values = defaults;
    if (columns) s->columns = t.list({t.id("a"), t.id("b")});
    if (query) s->query = t.select_all("u");
    // A text literal arrives as three pieces, the opening quote, the content and the closing "' ",
    // while the integer is the single piece "1 ".
    if (values) s->values = t.list({t.integer(1), t.text("x")});
    auto *ins = t.make<node_insert>(NODE_INSERT);
    ins->table_name = t.table("t");
    ins->source = Tree::h(s);
    return ins;
  };
  PieceList cols = {" ( ", "a", ", ", "b", " ) "};
  // Places head and tail after the common "INSERT INTO ", "t". For a query with columns the result
  // is the table, " ( a, b ) " in pieces, and then the SELECT.
  auto after = [&](PieceList head, PieceList tail) {
    PieceList p = {"INSERT INTO ", "t"};
    p.insert(p.end(), head.begin(), head.end());
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
  };
  PieceList values = {" VALUES ( ", "1 ", ", ", "'", "x", "' ", " ) "};
  PieceList query = {" SELECT ", "* ", " FROM ", "u"};
  // With no source set at all the printer falls back to the value list, so the last case expects "
  // VALUES ( " and " ) " with nothing between them.
  check({
      {"values", source(false, false, false, true), after({}, values)},
      {"columns and values", source(false, true, false, true), after(cols, values)},
      {"query", source(false, true, true, true), after(cols, query)},
      {"default values win", source(true, true, true, true), after(cols, {" DEFAULT VALUES "})},
      {"nothing set", source(false, false, false, false), after({}, {" VALUES ( ", " ) "})},
  });
}

TEST(PrinterStatement, UpdateDeleteAndSetColumns) {
  Tree t;
  // The order of precedence is NULL, then DEFAULT, then the subquery, then the value. The value is
  // 3 in each node, so "3 " shows up just where the other three are unset.
  auto set = [&](bool null_flag, bool default_flag, bool subquery) {
    auto *s = t.make<node_set_column>(NODE_SET_COLUMN);
    s->column = t.id("a");
    s->null_flag = null_flag;
    s->default_flag = default_flag;
    s->value = t.integer(3);
    if (subquery) s->subquery = t.select_all("u");
    return s;
  };
  auto *upd = t.make<node_update_searched>(NODE_UPDATE_SEARCHED);
  upd->table_name = t.table("t");
  // Two assignments to the same column are enough here: they check the ", " separator and that
  // each item picks its own right-hand side, "3 " and then "NULL ".
  upd->set_columns = t.list({set(false, false, false), set(true, false, false)});
  upd->search_condition = t.op(QN_OP_EQ, t.column("b"), t.integer(1));
  auto *upd_all = t.make<node_update_searched>(NODE_UPDATE_SEARCHED);
  upd_all->table_name = t.table("t");
  upd_all->set_columns = t.list({set(false, true, false)});
  // The positioned forms name a cursor after " WHERE CURRENT OF " in place of a condition. The
  // searched forms drop WHERE altogether when no condition is set, and so cover all rows.
  auto *upd_pos = t.make<node_update_positioned>(NODE_UPDATE_POSITIONED);
  upd_pos->table_name = t.table("t");
  upd_pos->set_columns = t.list({set(false, false, false)});
  upd_pos->cursor_name = t.id("c1");
  auto *del = t.make<node_delete_searched>(NODE_DELETE_SEARCHED);
  del->table_name = t.table("T");
  del->search_condition = t.op(QN_OP_EQ, t.column("A"), t.integer(1));
  auto *del_all = t.make<node_delete_searched>(NODE_DELETE_SEARCHED);
  del_all->table_name = t.table("T");
  auto *del_pos = t.make<node_delete_pos>(NODE_DELETE_POS);
  del_pos->table_name = t.table("T");
  del_pos->cursor_name = t.id("c1");

  check({
      {"set value", set(false, false, false), {"a", " = ", "3 "}},
      {"set null wins over default", set(true, true, true), {"a", " = ", "NULL "}},
      {"set default", set(false, true, true), {"a", " = ", "DEFAULT VALUE "}},
      {"set subquery",
       set(false, false, true),
       {"a", " = ", "( ", " SELECT ", "* ", " FROM ", "u", " )"}},
      {"update searched",
       upd,
       {"UPDATE ", "t", " SET ", "a", " = ", "3 ", ", ", "a", " = ", "NULL ", " WHERE ", "( ", "b",
        " = ", "1 ", " )"}},
      {"update all rows", upd_all, {"UPDATE ", "t", " SET ", "a", " = ", "DEFAULT VALUE "}},
      {"update positioned",
       upd_pos,
       {"UPDATE ", "t", " SET ", "a", " = ", "3 ", " WHERE CURRENT OF ", "c1"}},
      {"delete searched", del, {"DELETE FROM ", "T", " WHERE ", "( ", "A", " = ", "1 ", " )"}},
      {"delete all rows", del_all, {"DELETE FROM ", "T"}},
      {"delete positioned", del_pos, {"DELETE FROM ", "T", " WHERE CURRENT OF ", "c1"}},
  });
  // Checks the joined text as well as the pieces. The two spaces before the bracket come from "1 "
  // followed by " )" and are part of the expected output.
  EXPECT_EQ(qntest::print_text(del), "DELETE FROM T WHERE ( A = 1  )");
}

TEST(PrinterStatement, GrantRevokeAndPrivileges) {
  Tree t;
  auto priv = [&](intptr_t action, bool columns) {
    auto *p = t.make<node_privilege>(NODE_PRIVILEGE);
    p->action = action;
    if (columns) p->columns = t.list({t.id("a"), t.id("b")});
    return p;
  };
  auto *grant_default = t.make<node_grant>(NODE_GRANT);
  grant_default->table_name = t.table("t");
  auto *grant = t.make<node_grant>(NODE_GRANT);
  grant->privileges = t.list({priv(3, false), priv(4, true)});
  grant->table_name = t.table("t");
  grant->grantees = t.list({t.id("u1"), t.id("u2")});
  grant->grant_option = 1;
  auto *revoke_default = t.make<node_revoke>(NODE_REVOKE);
  revoke_default->table_name = t.table("t");
  auto *revoke = t.make<node_revoke>(NODE_REVOKE);
  revoke->table_name = t.table("t");
  revoke->privileges = t.list({priv(1, false), priv(2, false)});
  revoke->grantees = t.list({t.id("u1")});
  revoke->drop_behaviour = QN_DROP_CASCADE;

  check({
      {"grant defaults",
       grant_default,
       {"GRANT ", "ALL PRIVILEGES", " ON TABLE ", "t", " TO ", "PUBLIC "}},
      {"grant list",
       grant,
       {"GRANT ", "SELECT", ", ", "UPDATE", " ( ", "a", ", ", "b", " ) ", " ON TABLE ", "t", " TO ",
        "u1", ", ", "u2", " WITH GRANT OPTION"}},
      {"revoke defaults",
       revoke_default,
       {"REVOKE ", "ALL PRIVILEGES ", " ON ", "t", " FROM ", " PUBLIC "}},
      {"revoke list",
       revoke,
       {"REVOKE ", "DELETE", ", ", "INSERT", " ON ", "t", " FROM ", "u1", " CASCADE "}},
      {"references with columns", priv(5, true), {"REFERENCES", " ( ", "a", ", ", "b", " ) "}},
      {"columns ignored for select", priv(3, true), {"SELECT"}},
      {"unknown action", priv(6, true), {}},
      {"action 0", priv(0, false), {}},
  });
}

TEST(PrinterStatement, ProcedureCalls) {
  Tree t;
  auto *with_result = t.make<node_procedure>(NODE_PROCEDURE);
  with_result->procedure_name = t.id("p");
  with_result->arguments = t.list({t.integer(1), t.text("a")});
  auto *no_result = t.make<node_procedure>(NODE_PROCEDURE);
  no_result->procedure_name = t.id("p");
  // The flag is negative: leaving it unset writes "?= " before "call ", and setting it removes
  // that piece. The brackets depend on the arguments, so this call ends right after the name.
  no_result->no_result = 1;
  check({
      {"with result and arguments",
       with_result,
       {"{ ", "?= ", "call ", "p", "(", "1 ", ", ", "'", "a", "' ", ")", "}"}},
      {"no result, no arguments", no_result, {"{ ", "call ", "p", "}"}},
  });
}

}  // namespace
