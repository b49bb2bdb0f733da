// Printing through a dialect: the node hook and its results, nested
// printing, the text hooks, the literal texts, the kind filter, the
// structure's size, the stops and the nesting limit; and a SQLite-like
// dialect printing CREATE TABLE, INSERT and SELECT statements.
#include <pthread.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "print_support.h"
#include "qnsupp/functions.h"
#include "qnsupp/literal.h"
#include "qnsupp/values.h"

#ifdef QN_HAVE_SQLITE3
#include <sqlite3.h>
#endif

namespace {

using qntest::PieceList;
using qntest::Pieces;
using qntest::Tree;

// This is the default mode of the tests' Dialect. The dialect bit makes the user pointer a dialect
// structure, and the low part chooses the plain form that is printed wherever no hook or text
// answers.
constexpr int kDialectPass = QN_PRINT_DIALECT | QN_PRINT_PASS;

// A dialect whose user data is a Pieces and whose hooks the tests set.
struct Dialect : qn_print_dialect {
  // Refilled by each print(), so copy the list before printing again if an earlier result is still
  // needed.
  Pieces out;
  // Neither this vector nor depths is cleared by print(), so a test that prints twice clears them
  // itself before it looks at the second run.
  std::vector<const void *> seen;  // nodes the node hook was called for
  std::vector<int> depths;         // the depth each call's mode carried
  // Value-initialising the base sets every hook, text, flag and filter to null or zero, so a test
  // gets only the behaviour it sets. user_data then points into this very object, so a copy of a
  // Dialect would still record into the original's list.
  Dialect() : qn_print_dialect{} {
    user_data = &out;
    size = sizeof(qn_print_dialect);
  }
  // The downcast holds only when the structure printed with is the base of a Dialect. Hooks that
  // are also used with a bare qn_print_dialect, such as dayofweek_hook and lite_node, must not
  // call this and reach the output through d->user_data instead.
  static Dialect *of(const qn_print_dialect *d) {
    return static_cast<Dialect *>(const_cast<qn_print_dialect *>(d));
  }
  // The dialect itself goes in as the user pointer, while Pieces::record receives user_data, which
  // is &out. The printer's result is returned: 0 for a full print, otherwise the value a hook or
  // the callback stopped it with.
  int print(const void *tree, int mode = kDialectPass) {
    out.list.clear();
    return sql92_print_expression_ex(tree, Pieces::record, this, mode);
  }
  // Drops the result code, so a test that cares about a stop calls print() and compares the code
  // itself.
  std::string text(const void *tree, int mode = kDialectPass) {
    print(tree, mode);
    return out.joined();
  }
};

// Notes each node it is offered and declines it, so the printer goes on with the standard form.
// The depth sits above the low 16 bits of the mode: a mode of (41 << 16) | kDialectPass records
// 41.
int not_handled(const void *node, const qn_print_dialect *d, PrintCallback, int mode) {
  Dialect::of(d)->seen.push_back(node);
  Dialect::of(d)->depths.push_back(mode >> 16);
  return QN_PRINT_NOT_HANDLED;
}
// For the three text hooks a null result means no answer, and the printer falls back to its own
// text for that name, identifier or type.
const char *no_name(int32_t, char *, size_t, void *) { return nullptr; }
const char *no_identifier(const node_identifier *, char *, size_t, void *) { return nullptr; }
const char *no_type(const node_data_type *, char *, size_t, void *) { return nullptr; }

// {fn NAME(x)} -> qnfn_name( x ), as an SQLite-like engine registers them.
const char *qnfn_name(int32_t id, char *buffer, size_t size, void *) {
  const char *name = sql92_get_function_name(id);
  if (name == nullptr) return nullptr;
  int n = std::snprintf(buffer, size, "qnfn_%s", name);
  // snprintf returns the length the whole name would need, so n >= size means the name was cut.
  // Returning null then gives the SQL-92 name rather than a shortened one that no engine has
  // registered.
  if (n < 0 || static_cast<size_t>(n) >= size) return nullptr;
  // tolower is defined only for EOF and values an unsigned char can hold, hence the cast before
  // the call.
  for (char *p = buffer; *p; p++)
    *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return buffer;
}

// Trees used by several tests.
node_header *call(Tree &t, intptr_t id, std::initializer_list<const void *> args) {
  auto *f = t.make<node_scalar_function>(NODE_SCALAR_FUNCTION);
  f->function_id = id;
  f->arguments = t.list(args);
  return Tree::h(f);
}
// A null operand stands for an argument left out: SUBSTRING with a null third operand prints as
// qnfn_substring( s, 2  ), with no dangling comma.
node_header *call3(Tree &t, intptr_t id, const void *a, const void *b, const void *c) {
  auto *f = t.make<node_scalar_function>(NODE_SCALAR_FUNCTION);
  f->function_id = id;
  f->operand1 = Tree::h(a);
  f->operand2 = Tree::h(b);
  f->operand3 = Tree::h(c);
  return Tree::h(f);
}
// The text carries its own quotes, as in '2024-01-31' or X'00ff'. A literal that can't be made is
// reported with its text, but the test runs on with a null node in the tree.
node_header *literal(Tree &t, int cls, const char *text) {
  Value *v = MakeLiteral(cls, text, t.memory());
  EXPECT_NE(v, nullptr) << text;
  return Tree::h(v);
}
// Fields are given leading field first, and there must be as many as the interval type has, since
// the list is read without a check of its length. A sign of 1 makes the interval negative.
node_header *interval(Tree &t, int type, int sign, std::initializer_list<int> fields,
                      SQLUINTEGER fraction = 0) {
  bool ym = type == SQL_IS_YEAR || type == SQL_IS_MONTH || type == SQL_IS_YEAR_TO_MONTH;
  Value *v = t.value(ym ? VT_INTERVAL_YM : VT_INTERVAL_DS);
  v->leading_precision = 2;
  v->seconds_precision = 6;
  SQL_INTERVAL_STRUCT &i = v->data.interval_value;
  i.interval_type = static_cast<SQLINTERVAL>(type);
  i.interval_sign = static_cast<SQLSMALLINT>(sign);
  auto f = fields.begin();
  if (ym) {
    // YEAR TO MONTH passes both tests and takes two fields, year first, so {1, 2} is one year and
    // two months. The single-field types skip the other member and take one.
    if (type != SQL_IS_MONTH) i.intval.year_month.year = *f++;
    if (type != SQL_IS_YEAR) i.intval.year_month.month = *f++;
  } else {
    SQL_DAY_SECOND_STRUCT &ds = i.intval.day_second;
    SQLUINTEGER *slot[] = {&ds.day, &ds.hour, &ds.minute, &ds.second};
    // Both tables are indexed by the SQL_IS_ code and give the first and last slot to fill,
    // counting day, hour, minute and second as 0 to 3. DAY TO SECOND runs from 0 to 3, so {3, 4,
    // 5, 6} fills all four, and MINUTE has 2 in both, so {90} goes to the minute alone. The year
    // and month codes only hold places here, as they take the branch above.
    static constexpr int kFirst[] = {0, 0, 0, 0, 1, 2, 3, 0, 0, 0, 0, 1, 1, 2};
    static constexpr int kLast[] = {0, 0, 0, 0, 1, 2, 3, 0, 1, 2, 3, 2, 3, 3};
    for (int k = kFirst[type]; k <= kLast[type]; k++) *slot[k] = static_cast<SQLUINTEGER>(*f++);
    ds.fraction = fraction;
  }
  return Tree::h(v);
}
// 2024-01-31 07:08:09 and the fraction in nanoseconds.
node_header *timestamp(Tree &t, SQLUINTEGER fraction) {
  Value *v = t.value(VT_TIMESTAMP);
  v->data.timestamp_value = {2024, 1, 31, 7, 8, 9, fraction};
  return Tree::h(v);
}
// A column definition element: name and data type.
node_header *column_def(Tree &t, const char *name, node_header *type) {
  auto *def = t.make<node_column_definition>(NODE_COLUMN_DEFINITION);
  def->column_name = t.id(name);
  def->data_type = type;
  auto *el = t.make<node_column_element>(NODE_COLUMN_ELEMENT);
  el->element = Tree::h(def);
  return Tree::h(el);
}
// Precision and scale are a node of their own hung under the type, which is where
// numeric_text_type looks for them.
node_header *numeric_type(Tree &t, intptr_t p, intptr_t s) {
  node_header *d = t.data_type(SQL_NUMERIC);
  reinterpret_cast<node_data_type *>(d)->precision_scale = t.precision_scale(p, s);
  return d;
}
// The column order is tied to round_trip_tree, whose INSERT names no columns and lists its values
// as id, price, born, photo, name. The exact printed text is also expected in two tests, so a
// changed column has to be changed there too.
node_header *create_table(Tree &t) {
  auto *ct = t.make<node_create_table>(NODE_CREATE_TABLE);
  ct->table_name = t.table("t");
  ct->elements = t.list({column_def(t, "id", t.data_type(SQL_INTEGER)),
                         column_def(t, "price", numeric_type(t, 10, 2)),
                         column_def(t, "born", t.data_type(SQL_TYPE_DATE)),
                         column_def(t, "photo", t.data_type(SQL_VARBINARY, 16)),
                         column_def(t, "name", t.data_type(SQL_VARCHAR, 20))});
  return Tree::h(ct);
}
// A statement that reaches most printers: a query with a join, functions,
// every literal type, a CASE, a cast and a sort.
node_header *rich_select(Tree &t) {
  auto *join = t.make<node_qualified_join>(NODE_QUALIFIED_JOIN);
  auto *l = t.make<node_table_reference>(NODE_TABLE_REFERENCE);
  l->table_name = t.table("a");
  auto *r = t.make<node_table_reference>(NODE_TABLE_REFERENCE);
  r->table_name = t.table("b");
  join->left = Tree::h(l);
  join->right = Tree::h(r);
  join->outer_side = QN_JOIN_LEFT;
  join->condition = t.op(QN_OP_EQ, t.column("x"), t.column("y"));
  auto *from = t.make<node_table_reference>(NODE_TABLE_REFERENCE);
  // A join enters the FROM list wrapped in a table reference of its own, with joined_table set in
  // place of a table name.
  from->joined_table = Tree::h(join);
  auto *outer_col = reinterpret_cast<node_column_name *>(t.column("z"));
  // HooksThatHandleNothingPrintAsEachPlainMode ends by requiring that the three plain modes print
  // this tree differently. Keep this mark and the pass_through one below when changing the tree.
  outer_col->outer_join = 1;
  auto *cast = t.make<node_cast_expression>(NODE_CAST_EXPRESSION);
  cast->operand = t.column("c");
  cast->data_type = numeric_type(t, 8, 3);
  auto *when = t.make<node_when_clause>(NODE_WHEN_CLAUSE);
  when->condition = t.op(QN_OP_GT, t.column("n"), t.integer(1));
  when->result = t.text("it's");
  auto *cs = t.make<node_case_expression>(NODE_CASE_EXPRESSION);
  cs->when_clauses = t.list({when});
  cs->else_result = literal(t, QN_LIT_HEX, "X'00ff'");
  auto *pass = reinterpret_cast<node_expression *>(t.op(QN_OP_NE, t.column("p"), t.integer(0)));
  pass->pass_through = 1;
  // Each item becomes one sublist of the select list. For EXTRACT the first argument is the code
  // of the field, not a value to extract from.
  std::vector<const void *> items = {
      call(t, QN_FN_UCASE, {t.column("name")}),
      call(t, QN_FN_EXTRACT, {t.integer(0), literal(t, QN_LIT_DATE, "'2024-01-31'")}),
      call3(t, QN_FN_SQL92_SUBSTRING, t.column("s"), t.integer(2), t.integer(3)),
      literal(t, QN_LIT_TIME, "'12:30:05'"),
      literal(t, QN_LIT_TIMESTAMP, "'2024-01-31 12:30:05.25'"),
      interval(t, SQL_IS_YEAR_TO_MONTH, 1, {1, 2}),
      Tree::h(cast),
      Tree::h(cs),
      Tree::h(outer_col),
      t.id("Quoted \"x\"", true)};
  std::vector<const void *> sublists;
  for (const void *e : items) {
    auto *s = t.make<node_select_sublist>(NODE_SELECT_SUBLIST);
    s->expression = Tree::h(e);
    sublists.push_back(s);
  }
  auto *prolog = t.make<node_select_prolog>(NODE_SELECT_PROLOG);
  // Tree::list takes its items as a braced list, so a number of items known only at run time is
  // added to an empty list one by one. ListAppend's result is stored back each time because it is
  // the list to go on with.
  node_list *select_list = t.list({});
  for (const void *s : sublists)
    select_list->list = ListAppend(const_cast<void *>(s), select_list->list, t.memory());
  prolog->select_list = select_list;
  prolog->table_references = t.list({from});
  prolog->search_condition = Tree::h(pass);
  auto *core = t.make<node_query_specification>(NODE_QUERY_SPECIFICATION);
  core->prolog = Tree::h(prolog);
  auto *sort = t.make<node_sort_specification>(NODE_SORT_SPECIFICATION);
  sort->sort_key = t.column("x");
  sort->ordering = QN_ORDER_DESC;
  auto *sel = t.make<node_select_statement>(NODE_SELECT_STATEMENT);
  sel->query = Tree::h(core);
  sel->sort_specifications = t.list({sort});
  return Tree::h(sel);
}

// Compares piece by piece, not just the joined text, so a dialect whose hooks all decline must
// also split its output exactly as the plain mode does. The first node seen has to be the root,
// which shows that the root is offered to the hook as well.
TEST(PrinterDialect, HooksThatHandleNothingPrintAsEachPlainMode) {
  Tree t;
  node_header *trees[] = {rich_select(t), create_table(t)};
  Dialect d;
  d.node = not_handled;
  d.function_name = no_name;
  d.identifier = no_identifier;
  d.data_type = no_type;
  for (const void *tree : trees) {
    for (int mode : {QN_PRINT_SQL92, QN_PRINT_PASS, QN_PRINT_OUTER_MARK}) {
      PieceList plain = qntest::print_pieces(tree, mode);
      d.seen.clear();
      EXPECT_EQ(d.print(tree, QN_PRINT_DIALECT | mode), 0);
      EXPECT_EQ(d.out.list, plain) << mode;
      EXPECT_FALSE(d.seen.empty());
      EXPECT_EQ(d.seen.front(), tree);
    }
  }
  // The modes differ where they should, so the comparison above saw each.
  EXPECT_NE(qntest::print_text(trees[0], QN_PRINT_SQL92),
            qntest::print_text(trees[0], QN_PRINT_PASS));
  EXPECT_NE(qntest::print_text(trees[0], QN_PRINT_PASS),
            qntest::print_text(trees[0], QN_PRINT_OUTER_MARK));
}

TEST(PrinterDialect, WithoutTheBitTheDialectIsPlainUserData) {
  Tree t;
  node_header *tree = rich_select(t);
  Dialect d;
  // Were this hook consulted, its 99 would stop the walk and come back as the result, so the
  // checks for 0 below also prove that it was left alone.
  d.node = [](const void *, const qn_print_dialect *, PrintCallback, int) { return 99; };
  d.function_name = qnfn_name;
  // Without the bit user_data is the callback's own: the callback gets the
  // structure itself, and no hook is called.
  struct Sink {
    // The pointer arrives here as the Dialect itself, not as its user_data, so the callback has to
    // reach into out on its own.
    static int record(const char *text, void *user) {
      auto *self = static_cast<Dialect *>(user);
      self->out.list.emplace_back(text);
      return 0;
    }
  };
  EXPECT_EQ(sql92_print_expression_ex(tree, Sink::record, &d, QN_PRINT_PASS), 0);
  EXPECT_EQ(d.out.list, qntest::print_pieces(tree, QN_PRINT_PASS));
  // A dialect mode with null user data prints as its low byte, the callback
  // receiving null.
  static Pieces *sink;
  // The callback receives null and, to convert to a plain function pointer, the lambda can't
  // capture. A static pointer is the way left to hand it the list; it refers to this local and is
  // valid only during the test.
  Pieces got;
  sink = &got;
  auto null_only = [](const char *text, void *user) {
    EXPECT_EQ(user, nullptr);
    return Pieces::record(text, sink);
  };
  EXPECT_EQ(sql92_print_expression_ex(tree, null_only, nullptr, QN_PRINT_DIALECT | QN_PRINT_PASS),
            0);
  EXPECT_EQ(got.list, qntest::print_pieces(tree, QN_PRINT_PASS));
  got.list.clear();
  // With the dialect bit and nothing else, what is left of the mode is the plain SQL-92 form.
  EXPECT_EQ(sql92_print_expression_ex(tree, null_only, nullptr, QN_PRINT_DIALECT), 0);
  EXPECT_EQ(got.list, qntest::print_pieces(tree, QN_PRINT_SQL92));
}

TEST(PrinterDialect, FunctionNamesFromTheHook) {
  Tree t;
  Dialect d;
  d.function_name = qnfn_name;
  // The odd spacing comes from joining pieces. An integer prints with a space after it and the
  // call closes with " ) ", so LEFT(x, 2) ends in "2  ) " while a column as last argument gives "x
  // ) ".
  struct Case {
    const char *name;
    const void *node;
    const char *text;
  } cases[] = {
      {"generic", call(t, QN_FN_UCASE, {t.column("x")}), "qnfn_ucase( x ) "},
      {"two arguments", call(t, QN_FN_LEFT, {t.column("x"), t.integer(2)}), "qnfn_left( x, 2  ) "},
      {"no arguments", call(t, QN_FN_PI, {}), "qnfn_pi(  ) "},
      {"extract: the field code as an argument",
       call(t, QN_FN_EXTRACT, {t.integer(3), t.column("ts")}), "qnfn_extract( 3 , ts ) "},
      {"position", call(t, QN_FN_POSITION, {t.text("a"), t.column("s")}),
       "qnfn_position( 'a' , s ) "},
      {"sql-92 substring: operands in order",
       call3(t, QN_FN_SQL92_SUBSTRING, t.column("s"), t.integer(2), t.integer(3)),
       "qnfn_substring( s, 2 , 3  ) "},
      {"sql-92 substring without length",
       call3(t, QN_FN_SQL92_SUBSTRING, t.column("s"), t.integer(2), nullptr),
       "qnfn_substring( s, 2  ) "},
      {"sql-92 upper", call3(t, QN_FN_SQL92_UPPER, t.column("s"), nullptr, nullptr),
       "qnfn_upper( s ) "},
      {"nested", call(t, QN_FN_UCASE, {call(t, QN_FN_LCASE, {t.column("x")})}),
       "qnfn_ucase( qnfn_lcase( x )  ) "},
      // No name from the hook: the SQL-92 form.
      {"unknown id", call(t, 4000, {t.column("x")}), "( x ) "},
      {"trim is left to the node hook", call3(t, QN_FN_SQL92_TRIM, t.column("s"), nullptr, nullptr),
       " TRIM( s ) "},
  };
  for (const Case &c : cases) EXPECT_EQ(d.text(c.node), c.text) << c.name;
  // The name is one piece, followed by the SQL-92 call pieces.
  d.print(cases[0].node);
  EXPECT_EQ(d.out.list, (PieceList{"qnfn_ucase", "( ", "x", " ) "}));
}

// {fn DAYOFWEEK(x)} -> ( EXTRACT( DOW FROM x ) + 1 ), the argument printed
// through the dialect again.
int dayofweek_hook(const void *node, const qn_print_dialect *d, PrintCallback out, int mode) {
  auto *f = static_cast<const node_scalar_function *>(node);
  if (f->kind != NODE_SCALAR_FUNCTION || f->function_id != QN_FN_DAYOFWEEK)
    return QN_PRINT_NOT_HANDLED;
  // Every result is checked before the next piece: a nonzero one means the walk was stopped and
  // must be returned unchanged at once, or output would go on after the stop.
  int rc = out("( EXTRACT( DOW FROM ", d->user_data);
  if (rc != 0) return rc;
  // The nested call takes the dialect as its user pointer, whereas direct calls of out take
  // d->user_data. The mode is passed on unchanged because it carries the depth. Printing the
  // argument list rather than its first item works because a list of one prints without a
  // separator.
  rc = sql92_print_expression_ex(f->arguments, out, const_cast<qn_print_dialect *>(d), mode);
  if (rc != 0) return rc;
  return out(" ) + 1 )", d->user_data);
}

TEST(PrinterDialect, NodeHookPrintsAFunctionAndItsArgumentsGoThroughTheDialect) {
  Tree t;
  Dialect d;
  d.node = dayofweek_hook;
  d.function_name = qnfn_name;
  node_header *inner = call(t, QN_FN_UCASE, {t.column("x")});
  node_header *f = call(t, QN_FN_DAYOFWEEK, {inner});
  EXPECT_EQ(d.print(f), 0);
  EXPECT_EQ(d.out.list,
            (PieceList{"( EXTRACT( DOW FROM ", "qnfn_ucase", "( ", "x", " ) ", " ) + 1 )"}));
  // Deeper: the hook's node inside a standard node inside the hook's node.
  node_header *outer = call(t, QN_FN_DAYOFWEEK, {t.op(QN_OP_PLUS, f, t.integer(1))});
  // Traced from the inside, f gives "( EXTRACT( DOW FROM qnfn_ucase( x )  ) + 1 )", the standard
  // sum puts "( " before it and " + 1  )" after it, and the hook wraps that once more. The hook's
  // nested call therefore reaches standard nodes, and these reach the hook again.
  EXPECT_EQ(d.text(outer),
            "( EXTRACT( DOW FROM ( ( EXTRACT( DOW FROM qnfn_ucase( x )  ) + 1 ) + 1  ) ) + 1 )");
}

// The rows fix three differences from the SQL-92 forms. Dialect timestamps keep the fraction
// without trailing zeros, so 500000000 gives .5 and 1000 gives .000001, where the {ts'...'} form
// shows none. A negative interval has its sign inside the quotes. The qualifier after an interval
// appears only when the flag asks for it.
TEST(PrinterDialect, LiteralTexts) {
  Tree t;
  Dialect lite;
  lite.date_prefix = lite.time_prefix = lite.timestamp_prefix = "'";
  lite.date_suffix = lite.time_suffix = lite.timestamp_suffix = "'";
  lite.binary_prefix = "X'";
  lite.binary_suffix = "'";
  lite.interval_prefix = "'";
  lite.interval_suffix = "'";
  Dialect pg;
  pg.date_prefix = "DATE '";
  pg.time_prefix = "TIME '";
  pg.timestamp_prefix = "TIMESTAMP '";
  pg.date_suffix = pg.time_suffix = pg.timestamp_suffix = "'";
  pg.binary_prefix = "'\\x";
  pg.binary_suffix = "'::bytea";
  pg.interval_prefix = "INTERVAL '";
  pg.interval_suffix = "'";
  pg.flags = QN_PRINT_INTERVAL_QUALIFIER;
  Dialect dates_only;  // the other types keep their SQL-92 forms
  // A suffix alone is enough to leave the {d'...'} form: the missing prefix prints as nothing and
  // the bare date is followed by the suffix.
  dates_only.date_suffix = "::date";
  Value *empty = t.value(VT_BINARY);
  struct Case {
    const void *node;
    const char *lite, *pg, *dates_only;
  } cases[] = {
      {literal(t, QN_LIT_DATE, "'2024-01-31'"), "'2024-01-31'", "DATE '2024-01-31'",
       "2024-01-31::date"},
      {literal(t, QN_LIT_TIME, "'07:08:09'"), "'07:08:09'", "TIME '07:08:09'", "{t'07:08:09'}"},
      {literal(t, QN_LIT_TIMESTAMP, "'2024-01-31 07:08:09'"), "'2024-01-31 07:08:09'",
       "TIMESTAMP '2024-01-31 07:08:09'", "{ts'2024-01-31 07:08:09'}"},
      {timestamp(t, 500000000), "'2024-01-31 07:08:09.5'", "TIMESTAMP '2024-01-31 07:08:09.5'",
       "{ts'2024-01-31 07:08:09'}"},
      {timestamp(t, 1000), "'2024-01-31 07:08:09.000001'", "TIMESTAMP '2024-01-31 07:08:09.000001'",
       "{ts'2024-01-31 07:08:09'}"},
      {literal(t, QN_LIT_HEX, "X'00a1ff'"), "X'00A1FF'", "'\\x00A1FF'::bytea", "X'00A1FF'"},
      {empty, "X''", "'\\x'::bytea", "X''"},
      {interval(t, SQL_IS_YEAR_TO_MONTH, 0, {1, 2}), "'1-02'", "INTERVAL '1-02' YEAR TO MONTH",
       "INTERVAL '1-02' YEAR TO MONTH"},
      {interval(t, SQL_IS_YEAR_TO_MONTH, 1, {1, 2}), "'-1-02'", "INTERVAL '-1-02' YEAR TO MONTH",
       "INTERVAL -'1-02' YEAR TO MONTH"},
      {interval(t, SQL_IS_DAY_TO_SECOND, 0, {3, 4, 5, 6}, 250000000), "'3 04:05:06.25'",
       "INTERVAL '3 04:05:06.25' DAY TO SECOND", "INTERVAL '3 04:05:06.25' DAY TO SECOND"},
      {interval(t, SQL_IS_MINUTE, 0, {90}), "'90'", "INTERVAL '90' MINUTE", "INTERVAL '90' MINUTE"},
      // Types without literal texts keep their forms.
      {t.text("x"), "'x' ", "'x' ", "'x' "},
      {t.integer(5), "5 ", "5 ", "5 "},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(lite.text(c.node), c.lite);
    EXPECT_EQ(pg.text(c.node), c.pg);
    EXPECT_EQ(dates_only.text(c.node), c.dates_only);
  }
  // The pieces: prefix, the value's text, suffix, then the qualifier.
  pg.print(cases[0].node);
  EXPECT_EQ(pg.out.list, (PieceList{"DATE '", "2024-01-31", "'"}));
  // The indices count rows of the table above, so a row added before the end shifts them. Row 7 is
  // the positive YEAR TO MONTH interval and row 5 the three-byte binary, which comes out as one
  // piece per byte.
  pg.print(cases[7].node);
  EXPECT_EQ(pg.out.list, (PieceList{"INTERVAL '", "1-02", "'", " YEAR TO MONTH"}));
  pg.print(cases[5].node);
  EXPECT_EQ(pg.out.list, (PieceList{"'\\x", "00", "A1", "FF", "'::bytea"}));
}

// NUMERIC(p,s) and DECIMAL(p,s) as a type with TEXT affinity that keeps the
// text exactly.
const char *numeric_text_type(const node_data_type *type, char *buffer, size_t size, void *) {
  // Null leaves other types to the standard printer, which is why id, born, photo and name keep
  // their SQL-92 types in the expected statement.
  if (type->sql_type != SQL_NUMERIC && type->sql_type != SQL_DECIMAL) return nullptr;
  auto *ps = reinterpret_cast<const node_precision_scale *>(type->precision_scale);
  // The result need not be in the buffer; a constant string serves as well. The text replaces the
  // whole type with the spaces around it, so it brings its own: without the first one the type
  // would run into the column name.
  if (ps == nullptr) return " NUMERIC TEXT ";
  std::snprintf(buffer, size, " NUMERIC TEXT(%d,%d) ", static_cast<int>(ps->precision),
                static_cast<int>(ps->scale));
  return buffer;
}

TEST(PrinterDialect, DataTypeRewrittenInsideCreateTable) {
  Tree t;
  Dialect d;
  d.data_type = numeric_text_type;
  EXPECT_EQ(d.text(create_table(t)),
            "CREATE TABLE t ( id INTEGER , price NUMERIC TEXT(10,2) , born DATE , photo "
            "VARBINARY( 16 ) , name CHARACTER VARYING( 20 )  ) ");
}

// Identifiers as an engine quoting every name in back quotes wants them.
const char *backquoted(const node_identifier *id, char *buffer, size_t size, void *) {
  int n = std::snprintf(buffer, size, "`%s`", id->text);
  // A result that was cut, or a failed conversion, is turned into null so that no name loses its
  // closing quote.
  return n > 0 && static_cast<size_t>(n) < size ? buffer : nullptr;
}

TEST(PrinterDialect, IdentifierHookQuotesEveryName) {
  Tree t;
  Dialect d;
  d.identifier = backquoted;
  auto *c = t.make<node_column_name>(NODE_COLUMN_NAME);
  c->table = t.id("T");
  c->column = t.id("My Col", true);
  EXPECT_EQ(d.text(t.op(QN_OP_EQ, c, t.integer(1))), "( `T`.`My Col` = 1  )");
  // A name too long for the buffer falls back to the SQL-92 form.
  std::string long_name(QN_PRINT_HOOK_BUFFER, 'n');
  EXPECT_EQ(d.text(t.id(long_name.c_str())), long_name);
}

TEST(PrinterDialect, KindFilterAndTheDriversOwnKinds) {
  Tree t;
  Dialect d;
  d.node = not_handled;
  // The filter is a mask with one bit a kind. The sum, the argument list and the column are
  // printed without asking the hook, so only the function and then its argument are seen, a parent
  // before its child.
  d.node_kinds = QN_PRINT_KIND_BIT(NODE_SCALAR_FUNCTION) | QN_PRINT_KIND_BIT(NODE_VALUE);
  node_header *v = t.integer(1);
  node_header *f = call(t, QN_FN_ABS, {v});
  node_header *e = t.op(QN_OP_PLUS, f, t.column("c"));
  d.print(e);
  EXPECT_EQ(d.seen, (std::vector<const void *>{f, v}));
  // Bit 63 stands for every kind outside the catalogue.
  auto *own = t.make<node_slots>(900);
  d.seen.clear();
  d.node_kinds = QN_PRINT_KIND_BIT(900);
  EXPECT_EQ(QN_PRINT_KIND_BIT(900), uint64_t{1} << 63);
  // These two kinds sit at bits 0 and 62, the ends of the range the catalogue uses, which leaves
  // bit 63 free for the rest.
  EXPECT_EQ(QN_PRINT_KIND_BIT(NODE_ALTER_TABLE_ADD), uint64_t{1});
  EXPECT_EQ(QN_PRINT_KIND_BIT(NODE_ROLLBACK), uint64_t{1} << 62);
  // The sum in the list holds only kinds of the catalogue, so with bit 63 alone set none of its
  // nodes reaches the hook.
  d.print(t.list({e, own}));
  EXPECT_EQ(d.seen, (std::vector<const void *>{own}));
}

// A driver's own kind 900: a query with a row limit in slot 2.
constexpr int kLimited = 900;
int limit_hook(const void *node, const qn_print_dialect *d, PrintCallback out, int mode) {
  auto *n = static_cast<const node_slots *>(node);
  // The hook is called for nodes of every kind, so only slot 0, the kind, may be read until it is
  // known that this is a node_slots.
  if (n->slot[0].kind != kLimited) return QN_PRINT_NOT_HANDLED;
  int rc = sql92_print_expression_ex(n->slot[1].ptr, out, const_cast<qn_print_dialect *>(d), mode);
  if (rc != 0) return rc;
  char piece[32];
  std::snprintf(piece, sizeof piece, " LIMIT %d", static_cast<int>(n->slot[2].code));
  // The piece is a local buffer, so the callback has to copy what it wants to keep before it
  // returns.
  return out(piece, d->user_data);
}

// The standard form of a SELECT statement with " LIMIT 5" after it.
int select_limit_hook(const void *node, const qn_print_dialect *d, PrintCallback out, int mode) {
  if (static_cast<const node_header *>(node)->kind != NODE_SELECT_STATEMENT)
    return QN_PRINT_NOT_HANDLED;
  // QN_PRINT_STANDARD_ROOT keeps the hook from being called again for this same node. Without it
  // the hook would call itself until the nesting limit, as again_hook does on purpose. Nodes below
  // the root still go through the dialect, as qnfn_ucase in the expected text shows.
  int rc = sql92_print_expression_ex(node, out, const_cast<qn_print_dialect *>(d),
                                     mode | QN_PRINT_STANDARD_ROOT);
  if (rc != 0) return rc;
  return out(" LIMIT 5", d->user_data);
}

TEST(PrinterDialect, HooksWrapNodesOfTheirOwnAndTheStandardForm) {
  Tree t;
  auto *sel = t.make<node_select_statement>(NODE_SELECT_STATEMENT);
  sel->query =
      t.select_all("t", t.op(QN_OP_EQ, call(t, QN_FN_UCASE, {t.column("a")}), t.text("X")));
  auto *limited = t.make<node_slots>(kLimited);
  limited->slot[1].ptr = sel;
  limited->slot[2].code = 10;
  Dialect d;
  d.function_name = qnfn_name;
  d.node = limit_hook;
  const std::string select_text = " SELECT *  FROM t WHERE ( qnfn_ucase( a )  = 'X'  )";
  EXPECT_EQ(d.text(limited), select_text + " LIMIT 10");
  // Without the hook the driver's kind is an unexpected node.
  d.node = nullptr;
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix
  // and leaves the rest of the message open.
  EXPECT_EQ(d.text(limited).rfind("<unexpected node type ", 0), 0u);

  d.node = select_limit_hook;
  EXPECT_EQ(d.text(sel), select_text + " LIMIT 5");
  // The standard root alone, from the caller: no hook for the root.
  EXPECT_EQ(d.text(sel, kDialectPass | QN_PRINT_STANDARD_ROOT), select_text);
}

// The depth travels in the mode, so a hook must hand its mode on to nested calls. If it passed a
// fresh one, counting would start again at 1 and the nesting limit would no longer bound the
// recursion.
TEST(PrinterDialect, HookModeCarriesTheDepth) {
  Tree t;
  Dialect d;
  d.node = not_handled;
  node_header *v = t.integer(1);
  node_header *f = call(t, QN_FN_ABS, {v});
  d.print(f);
  // The function (level 1), its argument list (2), the value (3).
  EXPECT_EQ(d.depths, (std::vector<int>{1, 2, 3}));
  // A nested call with a hook's mode goes on counting.
  d.depths.clear();
  d.print(f, kDialectPass | (40 << 16));
  EXPECT_EQ(d.depths, (std::vector<int>{41, 42, 43}));
}

TEST(PrinterDialect, SizeLimitsTheMembersRead) {
  Tree t;
  node_header *f = call(t, QN_FN_UCASE, {literal(t, QN_LIT_DATE, "'2024-01-31'")});
  Dialect d;
  d.node = not_handled;
  d.function_name = qnfn_name;
  d.date_prefix = "'";
  d.date_suffix = "'";
  EXPECT_EQ(d.text(f), "qnfn_ucase( '2024-01-31' ) ");
  // The function, its argument list and the date value.
  EXPECT_EQ(d.seen.size(), 3u);
  // A caller built when the structure ended before the literal texts.
  d.size = offsetof(qn_print_dialect, date_prefix);
  EXPECT_EQ(d.text(f), "qnfn_ucase( {d'2024-01-31'} ) ");
  // Only user_data and size: plain printing, to the same user data.
  d.seen.clear();
  d.size = offsetof(qn_print_dialect, node);
  EXPECT_EQ(d.text(f), qntest::print_text(f, QN_PRINT_PASS));
  EXPECT_TRUE(d.seen.empty());
}

// Stops the walk at the first node of the given kind, with 7.
int stop_at_value(const void *node, const qn_print_dialect *, PrintCallback, int) {
  return static_cast<const node_header *>(node)->kind == NODE_VALUE ? 7 : QN_PRINT_NOT_HANDLED;
}

TEST(PrinterDialect, StopsFromTheHookAndFromTheCallback) {
  Tree t;
  node_list *tree = t.list({t.column("a"), call(t, QN_FN_ABS, {t.integer(1)}), t.column("b")});
  Dialect d;
  d.node = stop_at_value;
  EXPECT_EQ(d.print(tree), 7);
  // The function's name and opening parenthesis are already out when its argument is reached;
  // nothing follows the stop, not even the closing parenthesis.
  EXPECT_EQ(d.out.list, (PieceList{"a", ", ", "ABS", "( "}));

  // A stop inside a nested call comes back through the hook that made it.
  d.node = dayofweek_hook;
  node_list *nested = t.list({call(t, QN_FN_DAYOFWEEK, {t.column("x")}), t.column("y")});
  struct StopAfter {
    Pieces pieces;
    // Pieces still to accept before the stop. It has to start at 1 or more, because it is lowered
    // before the test and 0 would wrap round to a huge count.
    size_t left;
    static int record(const char *text, void *user) {
      auto *self = static_cast<StopAfter *>(user);
      self->pieces.list.emplace_back(text);
      return --self->left == 0 ? 5 : 0;
    }
  };
  // Every prefix of the text, the stop falling inside and outside the hook.
  PieceList whole = (d.print(nested), d.out.list);
  ASSERT_EQ(whole, (PieceList{"( EXTRACT( DOW FROM ", "x", " ) + 1 )", ", ", "y"}));
  // Of the five pieces, stops at 1 and 3 fall in the hook's own output, at 2 in its nested call,
  // and at 4 and 5 after the hook has returned. A stop at the last piece still returns 5, although
  // the text is complete.
  for (size_t n = 1; n <= whole.size(); n++) {
    StopAfter s{{}, n};
    // Redirects the dialect from its own list to this counter. The counter lives for one round of
    // the loop, so user_data must be set anew before each print.
    d.user_data = &s;
    EXPECT_EQ(sql92_print_expression_ex(nested, StopAfter::record, &d, kDialectPass), 5) << n;
    EXPECT_EQ(s.pieces.list, PieceList(whole.begin(), whole.begin() + static_cast<long>(n))) << n;
  }
}

// Prints a tree in dialect mode on a thread with the given stack.
struct DeepRun {
  const void *tree;
  qn_print_dialect *dialect;
  std::string text;
  int rc;
};
// The dialect is left pointing at a Pieces that ends with this function, so user_data must be set
// again before it is used elsewhere. The text and result go into the DeepRun, which the starting
// thread reads after joining.
void *print_deep(void *arg) {
  auto *run = static_cast<DeepRun *>(arg);
  Pieces p;
  run->dialect->user_data = &p;
  run->rc = sql92_print_expression_ex(run->tree, Pieces::record, run->dialect, kDialectPass);
  run->text = p.joined();
  return nullptr;
}
std::string print_on_stack(const void *tree, qn_print_dialect *dialect, size_t stack, int *rc) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  stack *= 8;  // sanitizer builds are unoptimised and their frames larger
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  stack *= 8;
#endif
#endif
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack);
  // The run lives on this stack frame and the thread writes into it, so the join has to come
  // before it is read or goes out of scope. The -1 would show that the printer never set a result.
  DeepRun run{tree, dialect, {}, -1};
  pthread_t th;
  EXPECT_EQ(pthread_create(&th, &attr, print_deep, &run), 0);
  pthread_join(th, nullptr);
  pthread_attr_destroy(&attr);
  *rc = run.rc;
  return run.text;
}
// The sums nest to the left: two levels give ((0 + 1) + 1). The innermost 0 adds a level of its
// own, so a tree of n sums is n + 1 levels deep.
const void *nested_sums(Tree &t, int levels) {
  const void *e = t.integer(0);
  for (int i = 0; i < levels; i++) e = t.op(QN_OP_PLUS, e, t.integer(1));
  return e;
}
size_t count(const std::string &s, const std::string &what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
  return n;
}

// Prints every operator expression itself, as the standard printer would,
// its operands through nested calls.
int sum_hook(const void *node, const qn_print_dialect *d, PrintCallback out, int mode) {
  auto *e = static_cast<const node_expression *>(node);
  if (e->kind != NODE_EXPRESSION) return QN_PRINT_NOT_HANDLED;
  auto *dd = const_cast<qn_print_dialect *>(d);
  int rc = out("( ", d->user_data);
  if (rc == 0) rc = sql92_print_expression_ex(e->left, out, dd, mode);
  if (rc == 0) rc = out(" + ", d->user_data);
  if (rc == 0) rc = sql92_print_expression_ex(e->right, out, dd, mode);
  if (rc == 0) rc = out(" )", d->user_data);
  return rc;
}

// Prints its node again: only the nesting limit ends it.
int again_hook(const void *node, const qn_print_dialect *d, PrintCallback out, int mode) {
  return sql92_print_expression_ex(node, out, const_cast<qn_print_dialect *>(d), mode);
}

// ThreadSanitizer keeps a shadow of the call stack that a walk of several
// frames a level at the full depth outgrows (the tool itself fails); the
// default and AddressSanitizer runs check those walks.
#if defined(__SANITIZE_THREAD__)
constexpr bool kShadowStackLimited = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kShadowStackLimited = true;
#else
constexpr bool kShadowStackLimited = false;
#endif
#else
constexpr bool kShadowStackLimited = false;
#endif

TEST(PrinterDialectDepth, HooksThatOnlyLookNeedThePlainStack) {
  Tree t;
  int rc = -1;
  Dialect looking;
  looking.node = [](const void *, const qn_print_dialect *, PrintCallback, int) {
    return QN_PRINT_NOT_HANDLED;
  };
  // With the innermost integer this is exactly QN_PRINT_MAX_DEPTH levels, the deepest such tree
  // that prints without being cut.
  const void *full = nested_sums(t, QN_PRINT_MAX_DEPTH - 1);
  // A hook that declines has returned before the printer goes down to the children, so its frames
  // don't pile up and the plain stack is enough.
  std::string text = print_on_stack(full, &looking, QN_PRINT_STACK_NEED, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(text, qntest::print_text(full, QN_PRINT_PASS));
  EXPECT_EQ(text.find("<nesting too deep>"), std::string::npos);
}

TEST(PrinterDialectDepth, HookPrintingEveryLevelIsCutWhereThePlainPrinterIs) {
  if (kShadowStackLimited) GTEST_SKIP() << "the sanitizer's shadow stack is too small";
  Tree t;
  int rc = -1;
  const void *deep = nested_sums(t, QN_PRINT_MAX_DEPTH + 50);
  Dialect printing;
  printing.node = sum_hook;
  // Here each level also holds a frame of the hook and one of the nested call, hence twice the
  // stack.
  std::string text = print_on_stack(deep, &printing, 2 * QN_PRINT_STACK_NEED, &rc);
  EXPECT_EQ(rc, 0);
  // The sum at the last permitted level has both its operands one level too deep, and each is
  // replaced by the notice. Every right operand above it is still within the limit.
  EXPECT_EQ(count(text, "<nesting too deep>"), 2u);
  EXPECT_EQ(text, qntest::print_text(deep, QN_PRINT_PASS));
}

TEST(PrinterDialectDepth, HookReprintingItsOwnNodeIsBoundedByTheLimit) {
  if (kShadowStackLimited) GTEST_SKIP() << "the sanitizer's shadow stack is too small";
  Tree t;
  int rc = -1;
  Dialect again;
  again.node = again_hook;
  std::string text = print_on_stack(t.integer(1), &again, 2 * QN_PRINT_STACK_NEED, &rc);
  // Reaching the limit is not a stop: the notice is printed in place of the node and the result
  // stays 0.
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(text, "<nesting too deep>");
}

// ctest-label: concurrency
TEST(PrinterDialect, ThreadsShareOneDialect) {
  Tree t;
  node_header *tree = rich_select(t);
  // A bare structure, not the tests' Dialect, so that a plain copy has no pointer into another
  // object apart from user_data, which each thread replaces.
  qn_print_dialect d{};
  d.size = sizeof d;
  d.function_name = qnfn_name;
  d.node = dayofweek_hook;
  d.date_prefix = d.date_suffix = "'";
  Pieces first;
  d.user_data = &first;
  sql92_print_expression_ex(tree, Pieces::record, &d, kDialectPass);
  // The user data is the one member each thread needs its own of: each
  // thread copies the dialect, all sharing the hooks and texts.
  std::vector<std::string> got(6);
  std::vector<std::thread> threads;
  // The vector has its full size before the first thread starts and isn't resized, so the captured
  // references stay valid. Each thread writes its own string, which is read only after the joins.
  for (auto &g : got)
    threads.emplace_back([&d, tree, &g] {
      for (int i = 0; i < 30; i++) {
        Pieces p;
        qn_print_dialect mine = d;
        mine.user_data = &p;
        sql92_print_expression_ex(tree, Pieces::record, &mine, kDialectPass);
        g = p.joined();
      }
    });
  for (auto &th : threads) th.join();
  for (const auto &g : got) EXPECT_EQ(g, first.joined());
}

// A SQLite-like dialect: qnfn_ functions, ISO date texts, X'..' binaries,
// NUMERIC TEXT columns, and exact numerics as texts so such a column keeps
// them.
int lite_node(const void *node, const qn_print_dialect *d, PrintCallback out, int) {
  auto *v = static_cast<const Value *>(node);
  if (v->kind != NODE_VALUE || v->value_type != VT_NUMERIC) return QN_PRINT_NOT_HANDLED;
  // The digits with as many fraction digits as the scale says (the value's
  // text drops trailing zeros).
  char digits[QN_TEXT_SIZE_NUMERIC];
  // The opening quote counts in both the size and the position of the point, so it cancels out.
  // For 1234567.50 the value's text is 1234567.5, which gives '1234567.5 with the point at 8 and a
  // size of 10: one digit is there, the scale is 2, and the loop adds one 0.
  std::string text = std::string("'") + value_as_text(v, digits);
  int scale = v->data.numeric_value.scale;
  size_t point = text.find('.');
  int have = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
  // A whole number with a scale gets its point here, so 5 with scale 2 becomes '5.00', while with
  // scale 0 it stays '5'.
  if (scale > 0 && point == std::string::npos) text += '.';
  for (; have < scale; have++) text += '0';
  text += "' ";
  return out(text.c_str(), d->user_data);
}
// The caller's user pointer is stored, not copied, and must outlive the printing. The filter lets
// lite_node see only values, and the hook still checks the value type because it rewrites numerics
// alone.
qn_print_dialect lite_dialect(void *user) {
  qn_print_dialect d{};
  d.user_data = user;
  d.size = sizeof d;
  d.node = lite_node;
  d.node_kinds = QN_PRINT_KIND_BIT(NODE_VALUE);
  d.function_name = qnfn_name;
  d.data_type = numeric_text_type;
  d.date_prefix = d.time_prefix = d.timestamp_prefix = "'";
  d.date_suffix = d.time_suffix = d.timestamp_suffix = "'";
  d.binary_prefix = "X'";
  d.binary_suffix = "'";
  return d;
}

struct Statements {
  node_header *create, *insert, *select;
};
Statements round_trip_tree(Tree &t) {
  auto *src = t.make<node_insert_source>(NODE_INSERT_SOURCE);
  src->values = t.list({t.integer(1), MakeNumeric("1234567", "50", t.memory()),
                        literal(t, QN_LIT_DATE, "'2024-01-31'"), literal(t, QN_LIT_HEX, "X'00ff'"),
                        t.text("ann")});
  auto *ins = t.make<node_insert>(NODE_INSERT);
  ins->table_name = t.table("t");
  ins->source = Tree::h(src);
  // The dialect prints this date as the same quoted text that the INSERT stores, so in SQLite,
  // which has no date type, the comparison is between equal texts and finds the row.
  auto *where = t.op(QN_OP_EQ, t.column("born"), literal(t, QN_LIT_DATE, "'2024-01-31'"));
  auto *sel = t.make<node_select_statement>(NODE_SELECT_STATEMENT);
  sel->query = t.select_all("t", where);
  // select_all builds a SELECT * with its prolog in place; only the select list is replaced below,
  // while the table and the condition stay.
  auto *prolog = reinterpret_cast<node_select_prolog *>(
      reinterpret_cast<node_query_specification *>(sel->query)->prolog);
  auto item = [&t](const void *e) -> const void * {
    auto *s = t.make<node_select_sublist>(NODE_SELECT_SUBLIST);
    s->expression = Tree::h(e);
    return s;
  };
  prolog->select_list =
      t.list({item(call(t, QN_FN_UCASE, {t.column("name")})), item(t.column("price")),
              item(call(t, QN_FN_LENGTH, {t.column("photo")}))});
  return {create_table(t), Tree::h(ins), Tree::h(sel)};
}

TEST(PrinterDialect, SqliteLikeRoundTripTexts) {
  Tree t;
  Statements s = round_trip_tree(t);
  Pieces p;
  qn_print_dialect d = lite_dialect(&p);
  auto text = [&](const void *node) {
    p.list.clear();
    EXPECT_EQ(sql92_print_expression_ex(node, Pieces::record, &d, kDialectPass), 0);
    return p.joined();
  };
  EXPECT_EQ(text(s.create),
            "CREATE TABLE t ( id INTEGER , price NUMERIC TEXT(10,2) , born DATE , photo "
            "VARBINARY( 16 ) , name CHARACTER VARYING( 20 )  ) ");
  EXPECT_EQ(text(s.insert),
            "INSERT INTO t VALUES ( 1 , '1234567.50' , '2024-01-31', X'00FF', 'ann'  ) ");
  EXPECT_EQ(text(s.select),
            " SELECT qnfn_ucase( name ) , price, qnfn_length( photo )  FROM t WHERE ( born = "
            "'2024-01-31' )");
  // The same trees in plain SQL-92, for contrast.
  EXPECT_EQ(qntest::print_text(s.insert),
            "INSERT INTO t VALUES ( 1 , 1234567.5, {d'2024-01-31'}, X'00FF', 'ann'  ) ");
}

#ifdef QN_HAVE_SQLITE3
// The engine itself runs the printed statements, with qnfn_ucase and
// qnfn_length registered as the driver would register them.
void lite_ucase(sqlite3_context *c, int, sqlite3_value **argv) {
  std::string s(reinterpret_cast<const char *>(sqlite3_value_text(argv[0])));
  for (char &ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  // SQLITE_TRANSIENT makes SQLite copy the text before the call returns, which is needed because s
  // is destroyed at the end of this function.
  sqlite3_result_text(c, s.c_str(), -1, SQLITE_TRANSIENT);
}
void lite_length(sqlite3_context *c, int, sqlite3_value **argv) {
  // Counts bytes, so the leading zero byte of X'00FF' is included and the result is 2.
  sqlite3_result_int(c, sqlite3_value_bytes(argv[0]));
}

TEST(PrinterDialect, SqliteRunsThePrintedStatements) {
  Tree t;
  Statements s = round_trip_tree(t);
  Pieces p;
  qn_print_dialect d = lite_dialect(&p);
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_create_function(db, "qnfn_ucase", 1, SQLITE_UTF8, nullptr, lite_ucase, nullptr,
                                    nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_create_function(db, "qnfn_length", 1, SQLITE_UTF8, nullptr, lite_length,
                                    nullptr, nullptr),
            SQLITE_OK);
  // The table has to exist before the row goes in, so the order of this list matters.
  for (const void *stmt : {s.create, s.insert}) {
    p.list.clear();
    sql92_print_expression_ex(stmt, Pieces::record, &d, kDialectPass);
    char *err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, p.joined().c_str(), nullptr, nullptr, &err), SQLITE_OK)
        << p.joined() << ": " << (err ? err : "");
    // err stays null when the statement succeeds, and sqlite3_free does nothing with a null
    // pointer.
    sqlite3_free(err);
  }
  p.list.clear();
  sql92_print_expression_ex(s.select, Pieces::record, &d, kDialectPass);
  sqlite3_stmt *q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, p.joined().c_str(), -1, &q, nullptr), SQLITE_OK) << p.joined();
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)), "ANN");
  // The exact numeric kept its text, trailing zero and all.
  EXPECT_EQ(sqlite3_column_type(q, 1), SQLITE_TEXT);
  // SQLite gives a column text affinity when its type name contains TEXT and not INT, so NUMERIC
  // TEXT(10,2) stores the quoted value as it is. A plain NUMERIC column would turn it into a
  // number and lose the last zero.
  EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(q, 1)), "1234567.50");
  EXPECT_EQ(sqlite3_column_int(q, 2), 2);  // two bytes of binary
  // Just one row matches. The column texts are read before this step because stepping on
  // invalidates their pointers.
  EXPECT_EQ(sqlite3_step(q), SQLITE_DONE);
  // The statement is finalized first, because sqlite3_close refuses to close a connection that
  // still has one open.
  sqlite3_finalize(q);
  sqlite3_close(db);
}
#endif

}  // namespace
