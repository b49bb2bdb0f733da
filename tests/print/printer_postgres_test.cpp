// Round trip through a real engine: statements built as node trees (with
// the literal constructors where a lexer would use them), printed by the
// library and run on a private PostgreSQL server, have the same effects and
// results as the same statements written by hand.
//
// Statements with effects run printed in schema qa and by hand in schema
// qb; after each, both schemas' catalogue entries, privileges and rows must
// agree. Queries run printed and by hand against the same data and must
// give the same rows.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "pg_server.h"
#include "print_support.h"
#include "qnsupp/literal.h"

namespace {

using qntest::Pieces;
using qntest::Tree;

// One connection is shared by the environment, the fixture and exec(). It stays null when
// QN_SKIP_POSTGRES is set, and it can be non-null with no usable connection when start() fails, so
// the fixture's SetUp checks both cases before a test body touches it.
qntest::PgServer *server = nullptr;

// The rows of a result as texts ("NULL" for a null), or the error.
struct Result {
  // True for a finished command as well as for a query that returned rows. A successful INSERT
  // therefore gives ok with an empty rows vector.
  bool ok = false;
  std::string error;
  // One string per row, with the columns joined by " | ", so (1, 'x') becomes "1 | x". Two results
  // compare equal only if their column counts, values and row order agree.
  std::vector<std::string> rows;
};

// Runs SQL on the shared connection and copies everything out of the libpq result before it is
// cleared. Session settings such as search_path persist from one call to the next. When the text
// holds several statements, PQexec runs them all but hands back the last result, or the failing
// one. Sorting is on by default because SQL promises no row order without ORDER BY; pass false
// when the order itself is under test.
Result exec(const std::string &sql, bool sorted = true) {
  Result r;
  PGresult *res = PQexec(server->conn(), sql.c_str());
  ExecStatusType st = PQresultStatus(res);
  r.ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
  // The message text belongs to the result object, so it has to be copied into r.error before
  // PQclear.
  if (!r.ok) r.error = PQresultErrorMessage(res);
  for (int i = 0; i < PQntuples(res); i++) {
    std::string row;
    for (int j = 0; j < PQnfields(res); j++) {
      if (j) row += " | ";
      // PQgetvalue gives an empty string for a null, so the null test is what keeps a null apart
      // from a real empty string.
      row += PQgetisnull(res, i, j) ? "NULL" : PQgetvalue(res, i, j);
    }
    r.rows.push_back(row);
  }
  PQclear(res);
  if (sorted) std::sort(r.rows.begin(), r.rows.end());
  return r;
}

// Renders one statement or expression. The printer hands its output to Pieces::record bit by bit,
// with p as the callback's context, and joined() puts the pieces together into the SQL text that
// goes to the server.
std::string printed(const void *node) {
  Pieces p;
  sql92_print_expression(node, Pieces::record, &p);
  return p.joined();
}

// Does the same for a whole statement list, through the library's other entry point, so that the
// separators between statements come from the printer too.
std::string printed_list(const node_list *statements) {
  Pieces p;
  sql92_print_parse_tree(statements, Pieces::record, &p);
  return p.joined();
}

// Everything a statement can change in a schema, as sorted lines.
std::vector<std::string> snapshot(const std::string &schema) {
  // The search path must name this schema first. pg_get_constraintdef and the view definitions
  // leave out the schema of a table that is visible on the path, so a foreign key reads REFERENCES
  // p(k) in both qa and qb. With another path the qualified names would make equal schemas look
  // different. The path stays changed afterwards, so callers set it again before running
  // unqualified statements.
  exec("SET search_path TO " + schema);
  std::string q = "'" + schema + "'";
  // Builds one text line per column, constraint, index, view and privilege, each with a prefix for
  // its kind so that a failed comparison is readable. Nullable columns go through coalesce because
  // || with a null operand gives null, which would wipe out the whole line. Index definitions
  // always carry the schema name, whatever the path, so replace() strips it. Column grants are
  // listed separately because a grant such as UPDATE (name, amount) is not a table-wide one; those
  // of qn, the session's own user, are filtered out.
  std::vector<std::string> lines =
      exec(
          "SELECT 'col ' || table_name || '.' || column_name || ' ' || data_type || ' ' || "
          "coalesce(character_maximum_length::text, '') || ' ' || "
          "coalesce(numeric_precision::text, "
          "'') || ',' || coalesce(numeric_scale::text, '') || ' ' || is_nullable || ' ' || "
          "coalesce(column_default, '') || ' ' || coalesce(datetime_precision::text, '') || ' ' || "
          "coalesce(interval_type, '') || ' ' || ordinal_position "
          "FROM information_schema.columns WHERE table_schema = " +
          q +
          " UNION ALL SELECT 'con ' || c.relname || ' ' || k.conname || ' ' || "
          "pg_get_constraintdef(k.oid) FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid "
          "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = " +
          q +
          " UNION ALL SELECT 'idx ' || tablename || ' ' || replace(indexdef, ' ON ' || schemaname "
          "|| "
          "'.', ' ON ') FROM pg_indexes WHERE schemaname = " +
          q + " UNION ALL SELECT 'view ' || viewname || ' ' || definition FROM pg_views WHERE " +
          "schemaname = " + q +
          " UNION ALL SELECT 'grant ' || table_name || ' ' || grantee || ' ' || privilege_type || "
          "' ' || is_grantable FROM information_schema.role_table_grants WHERE table_schema = " +
          q +
          " UNION ALL SELECT 'colgrant ' || table_name || '.' || column_name || ' ' || grantee || "
          "' ' || privilege_type FROM information_schema.column_privileges WHERE table_schema = " +
          q + " AND grantee <> 'qn'")
          .rows;
  // Goes through the tables of the schema and adds their rows. quote_ident makes a name such as
  // we"ird usable when it is pasted into the next SELECT.
  for (const std::string &table :
       exec("SELECT quote_ident(tablename) FROM pg_tables WHERE schemaname = " + q).rows) {
    // Casting the table alias to text renders the whole row as one value, so the query needs no
    // column names and works for any table shape.
    Result rows = exec("SELECT t::text FROM " + schema + "." + table + " t");
    for (const std::string &row : rows.rows) lines.push_back("row " + table + " " + row);
  }
  // The row lines were appended after the sorted catalogue lines, so the list is sorted again.
  // Duplicate rows stay as duplicate lines and still count in the comparison.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Starts the server once for the whole program and removes it at the end,
// whether the tests pass or fail.
class PostgresEnvironment : public ::testing::Environment {
 public:
  // Prepares the roles and schemas that both tests rely on. The two early returns raise no failure
  // here; the fixture's SetUp turns them into a skip or a failed assertion for each test.
  void SetUp() override {
    if (std::getenv("QN_SKIP_POSTGRES") != nullptr) return;
    server = new qntest::PgServer;
    if (!server->start()) return;
    // The order matters: SET search_path TO qq comes before the CREATE TABLE statements so that
    // one, t and u land in qq, while qa and qb start empty. The data is picked to tell queries
    // apart: b has 'apple' twice for DISTINCT, c has a null, 'a%b_c' holds LIKE wildcards, and t.k
    // and u.k share just 1 and 2 while both sides have unmatched rows and u has a null key.
    for (const char *sql :
         {"CREATE ROLE u1", "CREATE ROLE u2", "CREATE SCHEMA qa", "CREATE SCHEMA qb",
          "CREATE SCHEMA qq", "SET search_path TO qq", "CREATE TABLE one (z INTEGER)",
          "INSERT INTO one VALUES (1)",
          "CREATE TABLE t (a INTEGER, b VARCHAR(20), c INTEGER, k INTEGER, d DATE, "
          "ts TIMESTAMP)",
          "INSERT INTO t VALUES (1, 'apple', 10, 1, '2001-02-03', '2001-02-03 10:20:30'), "
          "(2, 'banana', 20, 2, '2002-03-04', '2002-03-04 11:21:31'), "
          "(3, 'cherry', NULL, 3, '2003-04-05', '2003-04-05 12:22:32'), "
          "(4, 'apple', 40, 9, NULL, NULL), (5, 'a%b_c', 50, 5, '2005-06-07', NULL)",
          "CREATE TABLE u (k INTEGER, v VARCHAR(10))",
          "INSERT INTO u VALUES (1, 'x'), (2, 'y'), (7, 'z'), (NULL, 'n')"}) {
      // A failed setup statement is reported on stderr and the loop goes on, so the cause appears
      // before the test failures that follow from it.
      Result r = exec(sql);
      if (!r.ok) std::fprintf(stderr, "setup failed: %s: %s\n", sql, r.error.c_str());
    }
  }
  void TearDown() override {
    // The pointer is null when the tests were skipped. Otherwise stop() is called even if start()
    // failed, and the pointer is reset so that nothing uses the deleted server.
    if (server != nullptr) {
      server->stop();
      delete server;
      server = nullptr;
    }
  }
};

// Registration happens while globals are initialised, which is before the tests run. GoogleTest
// takes ownership of the environment and deletes it, so no code here may do so. The variable
// exists just to trigger the call, hence maybe_unused.
[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

// Fixture with two jobs: its builder methods make the node trees, and effect() and query() print a
// tree and compare it with hand-written SQL on the server. A test usually nests builders and
// passes the result straight to one of those two.
class PostgresRoundTrip : public ::testing::Test {
 protected:
  // Decides whether the test can run at all. The assertions go from the pointer to the connection
  // to its status, because each one relies on the one before it.
  void SetUp() override {
    if (std::getenv("QN_SKIP_POSTGRES") != nullptr) GTEST_SKIP() << "QN_SKIP_POSTGRES is set";
    ASSERT_NE(server, nullptr);
    ASSERT_NE(server->conn(), nullptr) << server->error();
    ASSERT_EQ(PQstatus(server->conn()), CONNECTION_OK) << server->error();
  }

  // Runs the printed statement in qa and the hand-written one in qb and
  // checks that both succeed (or both fail) and leave the schemas alike.
  void effect(const std::string &print, const std::string &hand, bool expect_ok = true) {
    SCOPED_TRACE("printed: " + print + "\nby hand: " + hand);
    exec("SET search_path TO qa");
    Result a = exec(print);
    exec("SET search_path TO qb");
    Result b = exec(hand);
    EXPECT_EQ(a.ok, expect_ok) << a.error;
    EXPECT_EQ(b.ok, expect_ok) << b.error;
    std::vector<std::string> qa = snapshot("qa");
    // Two empty snapshots would compare equal and prove nothing, so at least one line is required.
    // For the same reason a test cannot use effect() for a statement that empties qa completely.
    EXPECT_FALSE(qa.empty());
    EXPECT_EQ(qa, snapshot("qb"));
  }
  // Shorthand for a tree that is expected to succeed. For an expected failure, call printed()
  // yourself and use the overload above. Text must be passed as a std::string: a plain char
  // pointer converts to const void * first and would be taken for a node.
  void effect(const void *node, const std::string &hand) { effect(printed(node), hand); }

  // Runs both queries against schema qq and compares their rows.
  void query(const void *node, const std::string &hand, bool ordered = false) {
    std::string print = printed(node);
    SCOPED_TRACE("printed: " + print + "\nby hand: " + hand);
    exec("SET search_path TO qq");
    Result a = exec(print, !ordered);
    Result b = exec(hand, !ordered);
    // These assertions leave just this helper, so a failing query is recorded and the test goes on
    // with the next one.
    ASSERT_TRUE(a.ok) << a.error;
    ASSERT_TRUE(b.ok) << b.error;
    // Hand-written queries have to return at least one row. Otherwise a wrong condition that also
    // selects nothing would pass.
    EXPECT_FALSE(b.rows.empty());
    EXPECT_EQ(a.rows, b.rows);
  }

  // Node building, in the shapes a driver's parser makes.
  node_header *id(const char *s, bool quoted = false) { return t.id(s, quoted); }
  node_header *col(const char *name) { return t.column(name); }
  // Builds table.column, needed where both joined tables have a column of that name, such as k in
  // t and u.
  node_header *qcol(const char *table, const char *name) {
    auto *c = t.make<node_column_name>(NODE_COLUMN_NAME);
    c->table = id(table);
    c->column = id(name);
    return Tree::h(c);
  }
  node_header *tab(const char *name, bool quoted = false) {
    auto *n = t.make<node_table_name>(NODE_TABLE_NAME);
    n->table = id(name, quoted);
    return Tree::h(n);
  }
  // The digits are passed as text, the way a lexer sees them, so the literal constructor is part
  // of what is tested.
  node_header *integer(const char *digits) { return Tree::h(MakeInteger(digits, t.memory())); }
  // Takes the literal class and its text. Keyword values such as CURRENT_DATE or USER have no text
  // of their own and pass null.
  node_header *lit(int cls, const char *text) {
    return Tree::h(MakeLiteral(cls, text, t.memory()));
  }
  node_header *text(const char *s) { return t.text(s); }
  // Despite its name this builds any operator expression: comparisons, arithmetic and
  // concatenation. A unary minus passes null as the left operand and its argument on the right.
  node_header *cmp(intptr_t op, const void *l, const void *r) { return t.op(op, l, r); }
  // Joins conditions by class: in these tests 1 stands for NOT, 2 for AND and 3 for OR. NOT has a
  // single operand, which goes on the right with null on the left.
  node_header *logic(intptr_t cls, const void *l, const void *r) {
    auto *e = t.make<node_expression>(NODE_EXPRESSION);
    e->expression_class = cls;
    e->left = Tree::h(l);
    e->right = Tree::h(r);
    return Tree::h(e);
  }
  node_header *ref(const char *table, const char *correlation = nullptr) {
    auto *r = t.make<node_table_reference>(NODE_TABLE_REFERENCE);
    r->table_name = tab(table);
    if (correlation) r->correlation_name = id(correlation);
    return Tree::h(r);
  }
  // Wraps an expression as one entry of a select list, with an optional alias. The select list
  // takes these wrappers, whereas GROUP BY takes the bare column nodes.
  node_header *item(const void *expr, const char *alias = nullptr) {
    auto *s = t.make<node_select_sublist>(NODE_SELECT_SUBLIST);
    s->expression = Tree::h(expr);
    if (alias) s->alias = id(alias);
    return Tree::h(s);
  }
  // Builds SELECT ... FROM ... with its optional clauses. An empty items list leaves select_list
  // null, which stands for *. The quantifier is 0 for none, 1 for ALL and 2 for DISTINCT. It comes
  // after where in the parameter list, so a query with DISTINCT but no condition has to pass
  // nullptr first.
  node_header *query_spec(std::initializer_list<const void *> items,
                          std::initializer_list<const void *> from, const void *where = nullptr,
                          intptr_t quantifier = 0, node_list *group_by = nullptr,
                          const void *having = nullptr) {
    auto *p = t.make<node_select_prolog>(NODE_SELECT_PROLOG);
    p->set_quantifier = quantifier;
    if (items.size() > 0) {
      node_list *l = t.list({});
      // ListAppend returns the head of the list, and for the first item the old head is null, so
      // the result must be stored back each time. Its parameter is a non-const pointer, hence the
      // const_cast.
      for (const void *i : items) l->list = ListAppend(const_cast<void *>(i), l->list, t.memory());
      p->select_list = l;
    }
    node_list *f = t.list({});
    for (const void *r : from) f->list = ListAppend(const_cast<void *>(r), f->list, t.memory());
    p->table_references = f;
    p->search_condition = Tree::h(where);
    auto *s = t.make<node_query_specification>(NODE_QUERY_SPECIFICATION);
    s->prolog = Tree::h(p);
    s->group_by = group_by;
    s->having = Tree::h(having);
    return Tree::h(s);
  }
  // Turns a query into a statement. ORDER BY belongs to this outer node and not to the query
  // specification, so subqueries and derived tables use query_spec() directly.
  node_header *select(const void *query, node_list *order = nullptr) {
    auto *s = t.make<node_select_statement>(NODE_SELECT_STATEMENT);
    s->query = Tree::h(query);
    s->sort_specifications = order;
    return Tree::h(s);
  }
  node_header *sort(const void *key, bool desc) {
    auto *s = t.make<node_sort_specification>(NODE_SORT_SPECIFICATION);
    s->sort_key = Tree::h(key);
    // 2 sorts descending and 1 ascending.
    s->ordering = desc ? 2 : 1;
    return Tree::h(s);
  }
  // A one-value query: SELECT expr FROM one.
  node_header *value_query(const void *expr) {
    return select(query_spec({item(expr)}, {ref("one")}));
  }
  // The size of a type goes in one of three places. length serves character types, FLOAT and the
  // fractional digits of TIME and TIMESTAMP; seconds serves intervals that end in SECOND; ps is a
  // precision and scale node for NUMERIC and DECIMAL. So type(SQL_INTERVAL_DAY_TO_SECOND, 0, 3) is
  // INTERVAL DAY TO SECOND(3).
  node_header *type(intptr_t code, intptr_t length = 0, intptr_t seconds = 0,
                    node_header *ps = nullptr) {
    auto *d = reinterpret_cast<node_data_type *>(t.data_type(code, length, seconds));
    d->precision_scale = ps;
    return Tree::h(d);
  }
  // A null operand stands for the keyword NULL, as in CAST(NULL AS INTEGER).
  node_header *cast(const void *operand, node_header *target) {
    auto *c = t.make<node_cast_expression>(NODE_CAST_EXPRESSION);
    c->operand = Tree::h(operand);
    c->data_type = target;
    return Tree::h(c);
  }
  // Functions come in two shapes. Those called by a name take their arguments as a list in args.
  // The SQL-92 forms with keywords inside the parentheses have negative ids here and use operand1
  // to operand3: fn(-4, {}, b, 2, 3) is SUBSTRING(b FROM 2 FOR 3), and leaving out the last
  // operand drops the FOR part.
  node_header *fn(intptr_t id_, std::initializer_list<const void *> args, const void *o1 = nullptr,
                  const void *o2 = nullptr, const void *o3 = nullptr) {
    auto *f = t.make<node_scalar_function>(NODE_SCALAR_FUNCTION);
    f->function_id = id_;
    if (args.size() > 0) {
      node_list *l = t.list({});
      for (const void *a : args) l->list = ListAppend(const_cast<void *>(a), l->list, t.memory());
      f->arguments = l;
    }
    f->operand1 = Tree::h(o1);
    f->operand2 = Tree::h(o2);
    f->operand3 = Tree::h(o3);
    return Tree::h(f);
  }
  // A column element holds either a column definition, in element, or a table constraint, in
  // alternative. This method fills the first and tcon() the second, so both kinds can stand in one
  // element list. ALTER TABLE ADD takes the definition without this wrapper.
  node_header *coldef(const char *name, node_header *data_type,
                      std::initializer_list<const void *> constraints = {}, bool quoted = false) {
    auto *d = t.make<node_column_definition>(NODE_COLUMN_DEFINITION);
    d->column_name = id(name, quoted);
    d->data_type = data_type;
    // Without constraints the pointer stays null instead of pointing to an empty list.
    if (constraints.size() > 0) {
      node_list *l = t.list({});
      for (const void *c : constraints)
        l->list = ListAppend(const_cast<void *>(c), l->list, t.memory());
      d->constraints = l;
    }
    auto *e = t.make<node_column_element>(NODE_COLUMN_ELEMENT);
    e->element = Tree::h(d);
    return Tree::h(e);
  }
  // Builds a column constraint by type: 1 is UNIQUE, 2 PRIMARY KEY, 3 CHECK, 5 NOT NULL, 6
  // REFERENCES and 7 DEFAULT. arg means something different for each: the condition for 3, the
  // table for 6, the value for 7. For the other types it is ignored.
  node_header *ccon(intptr_t type_, const void *arg = nullptr, node_list *columns = nullptr) {
    auto *c = t.make<node_column_constraint>(NODE_COLUMN_CONSTRAINT);
    c->constraint_type = type_;
    if (type_ == 3) c->check_condition = Tree::h(arg);
    if (type_ == 6) c->referenced_table = Tree::h(arg);
    if (type_ == 7) c->default_value = Tree::h(arg);
    c->referenced_columns = columns;
    return Tree::h(c);
  }
  // Builds a table constraint: 1 is UNIQUE, 2 PRIMARY KEY, 3 CHECK and 4 FOREIGN KEY. CHECK passes
  // null for the columns. The table, the referenced columns and the action belong to a foreign
  // key, where the action is 0 for NO ACTION, 1 for CASCADE, 2 for SET NULL and 3 for SET DEFAULT.
  node_header *tcon(intptr_t type_, node_list *columns, const void *check = nullptr,
                    const char *ref_table = nullptr, node_list *ref_columns = nullptr,
                    intptr_t action = 0) {
    auto *c = t.make<node_table_constraint>(NODE_TABLE_CONSTRAINT);
    c->constraint_type = type_;
    c->columns = columns;
    c->check_condition = Tree::h(check);
    if (ref_table) c->referenced_table = tab(ref_table);
    c->referenced_columns = ref_columns;
    c->delete_action = action;
    auto *e = t.make<node_column_element>(NODE_COLUMN_ELEMENT);
    e->alternative = Tree::h(c);
    return Tree::h(e);
  }
  node_header *create_table(const char *name, std::initializer_list<const void *> elements,
                            bool quoted = false) {
    auto *c = t.make<node_create_table>(NODE_CREATE_TABLE);
    c->table_name = tab(name, quoted);
    node_list *l = t.list({});
    for (const void *e : elements) l->list = ListAppend(const_cast<void *>(e), l->list, t.memory());
    c->elements = l;
    return Tree::h(c);
  }
  // A null columns pointer means no column list, in which case the values must follow the table's
  // own column order. The source node can hold a query or DEFAULT VALUES instead; the tests build
  // those by hand.
  node_header *insert_values(const char *table, node_list *columns,
                             std::initializer_list<const void *> values, bool quoted = false) {
    auto *s = t.make<node_insert_source>(NODE_INSERT_SOURCE);
    s->columns = columns;
    node_list *l = t.list({});
    for (const void *v : values) l->list = ListAppend(const_cast<void *>(v), l->list, t.memory());
    s->values = l;
    auto *i = t.make<node_insert>(NODE_INSERT);
    i->table_name = tab(table, quoted);
    i->source = Tree::h(s);
    return Tree::h(i);
  }
  // Makes unquoted identifiers only. A list with a quoted name has to be put together by hand, as
  // the we"ird insert does.
  node_list *names(std::initializer_list<const char *> list) {
    node_list *l = t.list({});
    for (const char *n : list) l->list = ListAppend(id(n), l->list, t.memory());
    return l;
  }
  node_list *nodes(std::initializer_list<const void *> list) { return t.list(list); }
  // An explicit NULL in a column definition. It is a node of another kind than ccon() makes, yet
  // it sits in the same constraints list.
  node_header *null_spec() {
    auto *s = t.make<node_column_spec>(NODE_COLUMN_SPEC);
    s->spec_code = QN_COLSPEC_NULL;
    return Tree::h(s);
  }
  // One assignment of an UPDATE. Setting a column to NULL is asked for with null_flag and a null
  // value, not with a null literal.
  node_header *set_value(const char *column, const void *value, bool null_flag = false) {
    auto *s = t.make<node_set_column>(NODE_SET_COLUMN);
    s->column = id(column);
    s->value = Tree::h(value);
    s->null_flag = null_flag;
    return Tree::h(s);
  }
  node_header *interval_field(intptr_t code, intptr_t leading = 0) {
    auto *f = t.make<node_interval_field>(NODE_INTERVAL_FIELD);
    f->field = code;
    f->leading_precision = leading;
    return Tree::h(f);
  }
  // Builds an interval literal together with its qualifier. An end of 0 gives a single field such
  // as YEAR, otherwise the pair gives a range: fields 1 to 6 run from YEAR to SECOND, so 3 and 6
  // mean DAY TO SECOND. parts is taken by value, so one IntervalParts can serve several calls even
  // though MakeInterval gets a pointer to it.
  node_header *interval(char sign, IntervalParts parts, intptr_t start, intptr_t end = 0) {
    auto *q = t.make<node_interval_qualifier>(NODE_INTERVAL_QUALIFIER);
    if (end == 0) {
      q->single_field = interval_field(start);
    } else {
      q->start_field = interval_field(start);
      q->end_field = interval_field(end);
    }
    Value *v = MakeInterval(sign, &parts, q, t.memory());
    // The constructor's result is a pointer that may be null, so a null is reported here, where
    // the cause is plain, rather than later in the printing.
    EXPECT_NE(v, nullptr);
    return Tree::h(v);
  }

  // Source of the nodes and of the memory passed to the literal constructors. GoogleTest makes a
  // new fixture object for each test, so each test starts with a fresh tree.
  Tree t;
};

// One long scenario whose steps depend on each other: p must exist before c can refer to it, rows
// of p must exist before rows of c, and the drops come last. Inserting, removing or reordering a
// step can change what later steps find, including the row counts checked near the end.
TEST_F(PostgresRoundTrip, DefinitionsAndChangesHaveTheSameEffects) {
  // CREATE TABLE with column constraints.
  effect(create_table("p", {coldef("k", type(SQL_INTEGER), {ccon(5), ccon(2)}),
                            coldef("name", type(SQL_VARCHAR, 20), {ccon(1)}),
                            coldef("code", type(SQL_CHAR, 3), {ccon(7, text("abc"))}),
                            coldef("amount", type(SQL_NUMERIC, 0, 0, t.precision_scale(10, 2)),
                                   {ccon(3, cmp(QN_OP_GT, col("amount"), integer("0")))})}),
         "CREATE TABLE p (k INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20) UNIQUE, "
         "code CHAR(3) DEFAULT 'abc', amount NUMERIC(10,2) CHECK (amount > 0))");
  // Table constraints and every delete action of a foreign key.
  effect(create_table("c", {coldef("a", type(SQL_INTEGER), {ccon(5)}),
                            coldef("b", type(SQL_INTEGER)), coldef("pk1", type(SQL_INTEGER)),
                            coldef("pk2", type(SQL_INTEGER)), coldef("pk3", type(SQL_INTEGER)),
                            coldef("pk4", type(SQL_INTEGER), {ccon(7, integer("1"))}),
                            coldef("r", type(SQL_INTEGER), {ccon(6, tab("p"), names({"k"}))}),
                            tcon(2, names({"a"})), tcon(1, names({"b", "pk1"})),
                            tcon(3, nullptr, cmp(QN_OP_NE, col("a"), col("b"))),
                            tcon(4, names({"pk1"}), nullptr, "p", names({"k"}), 0),
                            tcon(4, names({"pk2"}), nullptr, "p", names({"k"}), 1),
                            tcon(4, names({"pk3"}), nullptr, "p", names({"k"}), 2),
                            tcon(4, names({"pk4"}), nullptr, "p", names({"k"}), 3)}),
         "CREATE TABLE c (a INTEGER NOT NULL, b INTEGER, pk1 INTEGER, pk2 INTEGER, pk3 INTEGER, "
         "pk4 INTEGER DEFAULT 1, r INTEGER REFERENCES p (k), PRIMARY KEY (a), UNIQUE (b, pk1), "
         "CHECK (a <> b), FOREIGN KEY (pk1) REFERENCES p (k) ON DELETE NO ACTION, "
         "FOREIGN KEY (pk2) REFERENCES p (k) ON DELETE CASCADE, "
         "FOREIGN KEY (pk3) REFERENCES p (k) ON DELETE SET NULL, "
         "FOREIGN KEY (pk4) REFERENCES p (k) ON DELETE SET DEFAULT)");
  // The data types PostgreSQL shares with the printer.
  effect(create_table("types", {coldef("c1", type(SQL_SMALLINT)),
                                coldef("c2", type(SQL_BIGINT)),
                                coldef("c3", type(SQL_REAL)),
                                coldef("c4", type(SQL_FLOAT, 24)),
                                coldef("c5", type(SQL_DOUBLE)),
                                coldef("c6", type(SQL_BIT)),
                                coldef("c7", type(SQL_TYPE_DATE)),
                                coldef("c8", type(SQL_TYPE_TIME, 3)),
                                coldef("c9", type(SQL_TYPE_TIMESTAMP, 6)),
                                coldef("c10", type(SQL_DECIMAL, 0, 0, t.precision_scale(8, 3))),
                                coldef("c11", type(SQL_INTERVAL_YEAR)),
                                coldef("c12", type(SQL_INTERVAL_MONTH)),
                                coldef("c13", type(SQL_INTERVAL_DAY)),
                                coldef("c14", type(SQL_INTERVAL_HOUR)),
                                coldef("c15", type(SQL_INTERVAL_MINUTE)),
                                coldef("c16", type(SQL_INTERVAL_SECOND)),
                                coldef("c17", type(SQL_INTERVAL_YEAR_TO_MONTH)),
                                coldef("c18", type(SQL_INTERVAL_DAY_TO_HOUR)),
                                coldef("c19", type(SQL_INTERVAL_DAY_TO_MINUTE)),
                                coldef("c20", type(SQL_INTERVAL_DAY_TO_SECOND, 0, 3)),
                                coldef("c21", type(SQL_INTERVAL_HOUR_TO_MINUTE)),
                                coldef("c22", type(SQL_INTERVAL_HOUR_TO_SECOND)),
                                coldef("c23", type(SQL_INTERVAL_MINUTE_TO_SECOND, 0, 2)),
                                coldef("c24", type(SQL_CHAR)),
                                coldef("c25", type(SQL_NUMERIC)),
                                coldef("c26", type(SQL_TIMESTAMP)),
                                coldef("c27", type(SQL_INTEGER), {null_spec()})}),
         "CREATE TABLE types (c1 SMALLINT, c2 BIGINT, c3 REAL, c4 FLOAT(24), c5 DOUBLE PRECISION, "
         "c6 BIT, c7 DATE, c8 TIME(3), c9 TIMESTAMP(6), c10 DECIMAL(8,3), c11 INTERVAL YEAR, "
         "c12 INTERVAL MONTH, c13 INTERVAL DAY, c14 INTERVAL HOUR, c15 INTERVAL MINUTE, "
         "c16 INTERVAL SECOND, c17 INTERVAL YEAR TO MONTH, c18 INTERVAL DAY TO HOUR, "
         "c19 INTERVAL DAY TO MINUTE, c20 INTERVAL DAY TO SECOND(3), c21 INTERVAL HOUR TO MINUTE, "
         "c22 INTERVAL HOUR TO SECOND, c23 INTERVAL MINUTE TO SECOND(2), c24 CHAR, c25 NUMERIC, "
         "c26 TIMESTAMP, c27 INTEGER NULL)");

  // CREATE INDEX, unique, with both orderings.
  auto *index = t.make<node_create_index>(NODE_CREATE_INDEX);
  // The first column leaves its ordering unset, which is compared with ASC, and the second asks
  // for DESC. The index is made while c is empty, so uniqueness is first put to the test by the
  // inserts below.
  index->unique = 1;
  index->index_name = id("c_idx");
  index->table_name = tab("c");
  auto *i1 = t.make<node_index_column_def>(NODE_INDEX_COLUMN_DEF);
  i1->column = id("b");
  auto *i2 = t.make<node_index_column_def>(NODE_INDEX_COLUMN_DEF);
  i2->column = id("r");
  i2->ordering = QN_ORDER_DESC;
  index->columns = nodes({i1, i2});
  effect(index, "CREATE UNIQUE INDEX c_idx ON c (b ASC, r DESC)");

  // INSERT with VALUES, with a column list, and with hostile character data.
  effect(insert_values("p", nullptr,
                       {integer("1"), text("one"), text("xyz"), Tree::h(MakeNull(t.memory()))}),
         "INSERT INTO p VALUES (1, 'one', 'xyz', NULL)");
  {
    // The text starts with a quote that would end the literal early if it were printed as it
    // stands. Doubled, it becomes '''; DROP TABLE p; --' and stays a value. MakeNumeric gets the
    // digits before and after the point separately, so "12" and "50" give 12.50.
    auto *ins = insert_values(
        "p", names({"k", "name", "amount"}),
        {integer("6"), text("'; DROP TABLE p; --"), Tree::h(MakeNumeric("12", "50", t.memory()))});
    effect(ins, "INSERT INTO p (k, name, amount) VALUES (6, '''; DROP TABLE p; --', 12.50)");
  }
  // Eight digits before the point and two after it fill NUMERIC(10,2) completely, so a lost or
  // rounded digit would show in the row.
  effect(insert_values("p", names({"k", "amount"}),
                       {integer("3"), Tree::h(MakeNumeric("12345678", "25", t.memory()))}),
         "INSERT INTO p (k, amount) VALUES (3, 12345678.25)");
  // A floating-point literal stored into a NUMERIC column. 2.75 is exact in binary, so no rounding
  // blurs the comparison.
  effect(insert_values("p", names({"k", "amount"}),
                       {integer("2"), Tree::h(MakeFloat("2.75", t.memory()))}),
         "INSERT INTO p (k, amount) VALUES (2, 2.75)");
  // A statement list: two statements with "; " between them.
  effect(
      printed_list(nodes({insert_values("p", names({"k"}), {integer("4")}),
                          insert_values("p", names({"k", "name"}), {integer("5"), text("it's")})})),
      "INSERT INTO p (k) VALUES (4); INSERT INTO p (k, name) VALUES (5, 'it''s')");
  // Adds rows such as (1, 11, 1, 2, 3, 4, 5), whose four pk columns point at rows 1 to 4 of p, one
  // for each delete action. b differs in each row, which keeps UNIQUE (b, pk1) satisfied although
  // pk1 is always 1. Rows 1 to 3 refer to row 5 through r, and row 4 has a null there.
  for (int k : {1, 2, 3, 4}) {
    std::string ks = std::to_string(k);
    effect(insert_values("c", nullptr,
                         {integer(ks.c_str()), integer(std::to_string(10 + k).c_str()),
                          integer("1"), integer("2"), integer("3"), integer("4"),
                          k == 4 ? Tree::h(MakeNull(t.memory())) : integer("5")}),
           "INSERT INTO c VALUES (" + ks + ", " + std::to_string(10 + k) + ", 1, 2, 3, 4, " +
               (k == 4 ? "NULL" : "5") + ")");
  }

  // INSERT DEFAULT VALUES and INSERT from a query.
  effect(create_table("d", {coldef("x", type(SQL_INTEGER), {ccon(7, integer("7"))}),
                            coldef("y", type(SQL_VARCHAR, 40), {ccon(7, text("dflt"))})}),
         "CREATE TABLE d (x INTEGER DEFAULT 7, y VARCHAR(40) DEFAULT 'dflt')");
  {
    // The flag replaces both values and query. The new row is (7, 'dflt').
    auto *s = t.make<node_insert_source>(NODE_INSERT_SOURCE);
    s->default_values = 1;
    auto *i = t.make<node_insert>(NODE_INSERT);
    i->table_name = tab("d");
    i->source = Tree::h(s);
    effect(i, "INSERT INTO d DEFAULT VALUES");
  }
  {
    // Rows 3, 4, 5 and 6 of p match k > 2, so d grows from one row to five, with null names for 3
    // and 4 and the quoted text of 6 copied along.
    auto *s = t.make<node_insert_source>(NODE_INSERT_SOURCE);
    s->columns = names({"x", "y"});
    s->query = query_spec({item(col("k")), item(col("name"))}, {ref("p")},
                          cmp(QN_OP_GT, col("k"), integer("2")));
    auto *i = t.make<node_insert>(NODE_INSERT);
    i->table_name = tab("d");
    i->source = Tree::h(s);
    effect(i, "INSERT INTO d (x, y) SELECT k, name FROM p WHERE k > 2");
  }

  // CREATE VIEW with a column list and WITH CHECK OPTION; the view's query
  // ends in a number, which must not glue onto the clause.
  {
    auto *v = t.make<node_create_view>(NODE_CREATE_VIEW);
    v->view_name = tab("v");
    v->columns = names({"vx", "vy"});
    v->query = query_spec({item(col("x")), item(col("y"))}, {ref("d")},
                          cmp(QN_OP_GE, col("x"), integer("5")));
    // This flag is what makes the second insert below fail. Without the clause in the printed
    // statement, qa would accept a row that qb refuses.
    v->check_option = 1;
    effect(v, "CREATE VIEW v (vx, vy) AS SELECT x, y FROM d WHERE x >= 5 WITH CHECK OPTION");
    // 9 satisfies x >= 5, so the row goes through the view into d, where it is the sixth row. The
    // COMMIT check at the end deletes it again.
    effect(insert_values("v", nullptr, {integer("9"), text("ok")}),
           "INSERT INTO v VALUES (9, 'ok')");
    // 1 is below 5, so the check option must refuse the row on both sides. It goes through
    // printed() because the overload for nodes always expects success.
    effect(printed(insert_values("v", nullptr, {integer("1"), text("no")})),
           "INSERT INTO v VALUES (1, 'no')", false);
  }

  // UPDATE and DELETE, searched.
  {
    // Amounts become 12 for row 4 and 15 for row 5. Both stay above zero, as the CHECK on amount
    // demands.
    auto *u = t.make<node_update_searched>(NODE_UPDATE_SEARCHED);
    u->table_name = tab("p");
    u->set_columns = nodes({set_value("amount", cmp(QN_OP_TIMES, col("k"), integer("3"))),
                            set_value("code", nullptr, true)});
    u->search_condition =
        logic(3, cmp(QN_OP_EQ, col("k"), integer("4")), cmp(QN_OP_EQ, col("k"), integer("5")));
    effect(u, "UPDATE p SET amount = k * 3, code = NULL WHERE k = 4 OR k = 5");
  }
  {
    // Deleting the referenced row runs every delete action; r still refers
    // to it in rows 1 to 3, so remove those rows first.
    auto *d1 = t.make<node_delete_searched>(NODE_DELETE_SEARCHED);
    d1->table_name = tab("c");
    d1->search_condition = cmp(QN_OP_LT, col("a"), integer("4"));
    effect(d1, "DELETE FROM c WHERE a < 4");
    // Removing row 3 sets pk3 to null, and removing row 4 sets pk4 to its default, 1. Row 1 of p
    // must still be there at this point, or the default would break the foreign key.
    auto *d2 = t.make<node_delete_searched>(NODE_DELETE_SEARCHED);
    d2->table_name = tab("p");
    d2->search_condition =
        logic(3, cmp(QN_OP_EQ, col("k"), integer("3")), cmp(QN_OP_EQ, col("k"), integer("4")));
    effect(d2, "DELETE FROM p WHERE k = 3 OR k = 4");  // SET NULL and SET DEFAULT
    // Row 4 of c still has pk1 = 1, so the delete is refused. This has to run before the cascading
    // delete, which removes that row of c and with it the obstacle.
    auto *d4 = t.make<node_delete_searched>(NODE_DELETE_SEARCHED);
    d4->table_name = tab("p");
    d4->search_condition = cmp(QN_OP_EQ, col("k"), integer("1"));
    effect(printed(d4), "DELETE FROM p WHERE k = 1", false);  // NO ACTION refuses
    // Goes last because it deletes the one remaining row of c through pk2 = 2, after which no
    // delete action would have anything to act on.
    auto *d3 = t.make<node_delete_searched>(NODE_DELETE_SEARCHED);
    d3->table_name = tab("p");
    d3->search_condition = cmp(QN_OP_EQ, col("k"), integer("2"));
    effect(d3, "DELETE FROM p WHERE k = 2");  // CASCADE
  }

  // GRANT and REVOKE.
  {
    // Action codes as used here: 1 is DELETE, 2 INSERT, 3 SELECT and 4 UPDATE. A column list
    // narrows the privilege to those columns; null covers the whole table.
    auto priv = [&](intptr_t action, node_list *columns = nullptr) {
      auto *p = t.make<node_privilege>(NODE_PRIVILEGE);
      p->action = action;
      p->columns = columns;
      return Tree::h(p);
    };
    auto *g = t.make<node_grant>(NODE_GRANT);
    g->privileges = nodes({priv(3), priv(4, names({"name", "amount"})), priv(2), priv(1)});
    g->table_name = tab("p");
    g->grantees = names({"u1", "u2"});
    g->grant_option = 1;
    effect(g,
           "GRANT SELECT, UPDATE (name, amount), INSERT, DELETE ON TABLE p TO u1, u2 WITH GRANT "
           "OPTION");
    // Null privileges stand for ALL PRIVILEGES and null grantees for PUBLIC. The same holds for
    // the REVOKE further down.
    auto *all = t.make<node_grant>(NODE_GRANT);
    all->table_name = tab("d");
    effect(all, "GRANT ALL PRIVILEGES ON TABLE d TO PUBLIC");
    auto *r = t.make<node_revoke>(NODE_REVOKE);
    r->table_name = tab("p");
    r->privileges = nodes({priv(1), priv(2)});
    r->grantees = names({"u1"});
    r->drop_behaviour = QN_DROP_CASCADE;
    effect(r, "REVOKE DELETE, INSERT ON p FROM u1 CASCADE");
    auto *r_all = t.make<node_revoke>(NODE_REVOKE);
    r_all->table_name = tab("d");
    effect(r_all, "REVOKE ALL PRIVILEGES ON d FROM PUBLIC");
    // Takes back one of the two columns granted before, so u2 keeps UPDATE on name. The difference
    // is visible in the colgrant lines of the snapshot.
    auto *r_ref = t.make<node_revoke>(NODE_REVOKE);
    r_ref->table_name = tab("p");
    r_ref->privileges = nodes({priv(4, names({"amount"}))});
    r_ref->grantees = names({"u2"});
    r_ref->drop_behaviour = QN_DROP_RESTRICT;
    effect(r_ref, "REVOKE UPDATE (amount) ON p FROM u2 RESTRICT");
  }

  // ALTER TABLE, then the drops.
  {
    // The view goes first because it depends on d.y. Dropping that column with CASCADE would
    // remove the view too, and a DROP VIEW after it would fail.
    auto *dv = t.make<node_drop_view>(NODE_DROP_VIEW);
    dv->view_name = tab("v");
    effect(dv, "DROP VIEW v");
    auto *add = t.make<node_alter_table_add>(NODE_ALTER_TABLE_ADD);
    add->table_name = tab("d");
    // ALTER TABLE takes the column definition itself, so this one is not made with coldef(), which
    // would add the element wrapper used by CREATE TABLE.
    auto *def = t.make<node_column_definition>(NODE_COLUMN_DEFINITION);
    def->column_name = id("z");
    def->data_type = type(SQL_VARCHAR, 8);
    add->columns = nodes({def});
    effect(add, "ALTER TABLE d ADD COLUMN z VARCHAR(8)");
    auto *drop_col = t.make<node_alter_table_drop>(NODE_ALTER_TABLE_DROP);
    drop_col->table_name = tab("d");
    drop_col->column = id("y");
    drop_col->drop_behaviour = QN_DROP_CASCADE;
    effect(drop_col, "ALTER TABLE d DROP COLUMN y CASCADE");
    auto *di = t.make<node_drop_index>(NODE_DROP_INDEX);
    di->index_name = id("c_idx");
    effect(di, "DROP INDEX c_idx");
    auto *dt = t.make<node_drop_table>(NODE_DROP_TABLE);
    dt->table_name = tab("types");
    dt->drop_behaviour = QN_DROP_RESTRICT;
    effect(dt, "DROP TABLE types RESTRICT");
  }

  // A quoted identifier holding a double quote names a table and a column.
  effect(create_table("we\"ird", {coldef("col\"x", type(SQL_VARCHAR, 40), {}, true)}, true),
         "CREATE TABLE \"we\"\"ird\" (\"col\"\"x\" VARCHAR(40))");
  {
    // The identifiers hold a single double quote, as the name really is; doubling it is the
    // printer's task. The column list is built by hand because the identifier needs the quoted
    // flag. The value has both a single and a double quote in it, and only the single one is
    // doubled inside a string literal.
    auto *s = t.make<node_insert_source>(NODE_INSERT_SOURCE);
    auto *cx = t.make<node_list>(NODE_LIST);
    cx->list = ListAppend(id("col\"x", true), nullptr, t.memory());
    s->columns = cx;
    s->values = nodes({text("'; DROP TABLE \"we\"\"ird\"; --")});
    auto *i = t.make<node_insert>(NODE_INSERT);
    i->table_name = tab("we\"ird", true);
    i->source = Tree::h(s);
    effect(i,
           "INSERT INTO \"we\"\"ird\" (\"col\"\"x\") VALUES ('''; DROP TABLE \"we\"\"ird\"; --')");
  }
  // The hostile texts were stored exactly, and every table is still there.
  exec("SET search_path TO qa");
  // effect() shows that the two schemas agree; this looks at the stored text itself, so an
  // escaping mistake made in the same way on both sides would still be caught.
  EXPECT_EQ(exec("SELECT \"col\"\"x\" FROM \"we\"\"ird\"").rows,
            std::vector<std::string>{"'; DROP TABLE \"we\"\"ird\"; --"});
  EXPECT_EQ(exec("SELECT name FROM p WHERE k = 6").rows,
            std::vector<std::string>{"'; DROP TABLE p; --"});
  // The four tables are c, d, p and we"ird, since types was dropped above. A statement hidden in
  // one of the texts would have changed the number had it run.
  EXPECT_EQ(exec("SELECT count(*) FROM pg_tables WHERE schemaname = 'qa'").rows,
            std::vector<std::string>{"4"});

  // COMMIT and ROLLBACK end transactions begun by hand.
  exec("SET search_path TO qa");
  // Six rows at this point: the default row, four copied from p and the one inserted through the
  // view.
  std::vector<std::string> before = exec("SELECT count(*) FROM d").rows;
  exec("BEGIN");
  exec("DELETE FROM d");
  auto *rollback = t.make<node_rollback>(NODE_ROLLBACK);
  ASSERT_TRUE(exec(printed(rollback)).ok);
  // The DELETE emptied d inside the transaction, so the old count can come back only if the
  // printed statement really rolled it back.
  EXPECT_EQ(exec("SELECT count(*) FROM d").rows, before);
  exec("BEGIN");
  exec("DELETE FROM d WHERE x = 9");
  auto *commit = t.make<node_commit>(NODE_COMMIT);
  ASSERT_TRUE(exec(printed(commit)).ok);
  // Exactly one row has x = 9, so five remain and adding one gives the earlier count again. The
  // addition is done in SQL because the results are compared as text.
  EXPECT_EQ(exec("SELECT count(*) + 1 FROM d").rows, before);
  // The transaction ran in qa alone, so the same row is deleted from qb by hand, with the schema
  // spelled out because the path points at qa. Otherwise this and all later comparisons would
  // differ.
  exec("DELETE FROM qb.d WHERE x = 9");
  EXPECT_EQ(snapshot("qa"), snapshot("qb"));

  // Foreign keys of c depend on p, so the drop needs CASCADE. It removes those constraints and
  // leaves the table c, and the snapshot shows both facts.
  auto *dc = t.make<node_drop_table>(NODE_DROP_TABLE);
  dc->table_name = tab("p");
  dc->drop_behaviour = QN_DROP_CASCADE;
  effect(dc, "DROP TABLE p CASCADE");
}

using PostgresQueries = PostgresRoundTrip;

// PostgresQueries is an alias of the fixture, which gives these tests their own suite name with
// the same SetUp and helpers. They only read schema qq, so they do not depend on the definitions
// test and the queries can be reordered freely.
TEST_F(PostgresQueries, QueriesGiveTheSameRows) {
  // DISTINCT with ORDER BY.
  query(select(query_spec({item(col("b"))}, {ref("t")}, nullptr, 2), nodes({sort(col("b"), true)})),
        "SELECT DISTINCT b FROM t ORDER BY b DESC", true);
  // An empty item list gives *, and quantifier 1 prints the optional word ALL, which changes
  // nothing in the result.
  query(select(query_spec({}, {ref("u")}, nullptr, 1)), "SELECT ALL * FROM u");
  // Joins of every kind.
  auto join = [&](intptr_t natural, intptr_t side, intptr_t type_, bool using_k, bool on) {
    // Codes used here: join type 2 is inner and 1 is outer, and the side is 4 for left, 6 for
    // right and 8 for full. A join has an ON condition, a USING list or, if natural, neither.
    auto *j = t.make<node_qualified_join>(NODE_QUALIFIED_JOIN);
    j->left = ref("t");
    j->natural = natural;
    j->outer_side = side;
    j->join_type = type_;
    j->right = ref("u");
    if (on) j->condition = cmp(QN_OP_EQ, qcol("t", "k"), qcol("u", "k"));
    if (using_k) j->using_columns = names({"k"});
    // FROM takes table references, so the join is wrapped in one, in joined_table instead of
    // table_name.
    auto *r = t.make<node_table_reference>(NODE_TABLE_REFERENCE);
    r->joined_table = Tree::h(j);
    return Tree::h(r);
  };
  // a is qualified and v is not, which works since v exists in u alone. Together the two columns
  // show which rows of either side were kept.
  auto two = [&](const void *from) {
    return select(query_spec({item(qcol("t", "a")), item(col("v"))}, {from}));
  };
  query(two(join(0, 0, 2, false, true)), "SELECT t.a, v FROM t INNER JOIN u ON t.k = u.k");
  // Only keys 1 and 2 match, so the outer joins differ in size: left gives 5 rows, right 4 and
  // full 7. A wrong side keyword therefore cannot go unnoticed.
  query(two(join(0, 4, 1, false, true)), "SELECT t.a, v FROM t LEFT OUTER JOIN u ON t.k = u.k");
  query(two(join(0, 6, 1, false, true)), "SELECT t.a, v FROM t RIGHT OUTER JOIN u ON t.k = u.k");
  query(two(join(0, 8, 1, false, true)), "SELECT t.a, v FROM t FULL OUTER JOIN u ON t.k = u.k");
  // k is the one column name that t and u share, so the natural join matches on the same column as
  // the ON and USING forms.
  query(two(join(1, 0, 2, false, false)), "SELECT t.a, v FROM t NATURAL INNER JOIN u");
  query(two(join(0, 0, 2, true, false)), "SELECT t.a, v FROM t INNER JOIN u USING (k)");
  // A derived table with a correlation name, aliases and qualifier.*.
  {
    auto *dref = t.make<node_table_reference>(NODE_TABLE_REFERENCE);
    dref->derived_query =
        query_spec({item(col("a"), "aa")}, {ref("t")}, cmp(QN_OP_GT, col("a"), integer("2")));
    dref->correlation_name = id("dt");
    // A sublist with a qualifier and no expression stands for dt.*.
    auto *star = t.make<node_select_sublist>(NODE_SELECT_SUBLIST);
    star->qualifier = id("dt");
    query(select(query_spec({star}, {Tree::h(dref)})),
          "SELECT dt.* FROM (SELECT a AS aa FROM t WHERE a > 2) dt");
  }
  // UNION and UNION ALL.
  {
    // Without the all flag duplicates are merged: the five keys of t and the four of u, null
    // included, give 7 rows. With it, below, all 9 stay.
    auto *un = t.make<node_query_expression>(NODE_QUERY_EXPRESSION);
    un->left = query_spec({item(col("k"))}, {ref("t")});
    un->right = query_spec({item(col("k"))}, {ref("u")});
    query(select(un), "SELECT k FROM t UNION SELECT k FROM u");
    auto *ua = t.make<node_query_expression>(NODE_QUERY_EXPRESSION);
    ua->left = query_spec({item(col("k"))}, {ref("t")});
    ua->right = query_spec({item(col("k"))}, {ref("u")});
    ua->all = 1;
    query(select(ua), "SELECT k FROM t UNION ALL SELECT k FROM u");
  }
  // GROUP BY with HAVING and every set function.
  auto setf = [&](intptr_t f, bool distinct, const void *operand) {
    // Function codes used here: 2 is MAX, 3 MIN, 4 SUM, 5 AVG and 6 COUNT(*), which takes no
    // operand. With DISTINCT the argument goes into distinct_operand instead of operand, so the
    // two fields must not be mixed up.
    auto *s = t.make<node_set_function>(NODE_SET_FUNCTION);
    s->function = f;
    s->distinct = distinct;
    (distinct ? s->distinct_operand : s->operand) = Tree::h(operand);
    return Tree::h(s);
  };
  query(select(query_spec({item(col("b")), item(setf(6, false, nullptr)),
                           item(setf(1, false, col("c"))), item(setf(1, true, col("c"))),
                           item(setf(2, false, col("c"))), item(setf(2, true, col("c"))),
                           item(setf(3, false, col("c"))), item(setf(3, true, col("c"))),
                           item(setf(4, false, col("c"))), item(setf(4, true, col("c"))),
                           item(setf(5, false, col("c"))), item(setf(5, true, col("c")))},
                          {ref("t")}, nullptr, 0, nodes({col("b")}),
                          cmp(QN_OP_GE, setf(6, false, nullptr), integer("1")))),
        "SELECT b, COUNT(*), COUNT(*), COUNT(DISTINCT c), MAX(ALL c), MAX(DISTINCT c), "
        "MIN(ALL c), MIN(DISTINCT c), SUM(ALL c), SUM(DISTINCT c), AVG(ALL c), AVG(DISTINCT c) "
        "FROM t GROUP BY b HAVING COUNT(*) >= 1");
  // EXISTS, IN and quantified comparisons.
  auto where = [&](const void *cond) {
    return select(query_spec({item(col("a"))}, {ref("t")}, cond));
  };
  {
    // The subquery refers to t of the outer query, so both k columns need their table name. Rows 1
    // and 2 qualify; the negated form that follows gives 3, 4 and 5.
    auto *e = t.make<node_exists_predicate>(NODE_EXISTS_PREDICATE);
    e->subquery = query_spec({}, {ref("u")}, cmp(QN_OP_EQ, qcol("u", "k"), qcol("t", "k")));
    query(where(e), "SELECT a FROM t WHERE EXISTS (SELECT * FROM u WHERE u.k = t.k)");
    auto *ne = t.make<node_exists_predicate>(NODE_EXISTS_PREDICATE);
    // Both predicates share one subquery node, which saves building it twice. A change to it would
    // affect both trees.
    ne->subquery = e->subquery;
    ne->negated = 1;
    query(where(ne), "SELECT a FROM t WHERE NOT EXISTS (SELECT * FROM u WHERE u.k = t.k)");
  }
  {
    auto *in = t.make<node_in_predicate>(NODE_IN_PREDICATE);
    in->operand = col("a");
    in->values = nodes({integer("1"), integer("3"), integer("5")});
    query(where(in), "SELECT a FROM t WHERE a IN (1, 3, 5)");
    auto *nin = t.make<node_in_predicate>(NODE_IN_PREDICATE);
    nin->operand = col("k");
    nin->negated = 1;
    // The filter is needed because u.k holds a null. x NOT IN a list with a null in it is never
    // true, so the query would return no rows and query() would reject it. With the filter, rows
    // 3, 4 and 5 remain.
    auto *notnull = t.make<node_null_predicate>(NODE_NULL_PREDICATE);
    notnull->operand = col("k");
    notnull->negated = 1;
    nin->subquery = query_spec({item(col("k"))}, {ref("u")}, notnull);
    query(where(nin), "SELECT a FROM t WHERE k NOT IN (SELECT k FROM u WHERE k IS NOT NULL)");
    // Has neither values nor a subquery. No value is in an empty list, so the negated form must
    // hold for each row, which the hand-written query expresses as 1 = 1.
    auto *empty = t.make<node_in_predicate>(NODE_IN_PREDICATE);
    empty->operand = col("a");
    empty->negated = 1;
    query(where(empty), "SELECT a FROM t WHERE 1 = 1");
  }
  auto quant = [&](intptr_t op, intptr_t q, intptr_t neg) {
    // Quantifier 1 is ALL, 2 is ANY and 3 is SOME. A negated predicate corresponds to NOT around
    // the whole comparison, not to the opposite operator.
    auto *p = t.make<node_quantified_predicate>(NODE_QUANTIFIED_PREDICATE);
    p->operand = col("k");
    p->op = op;
    p->quantifier = q;
    p->negated = neg;
    // Leaves 1, 2 and 7 to compare with. With the null kept, k > ALL could not be true for any
    // row; without it, key 9 qualifies and the query returns a = 4.
    auto *notnull = t.make<node_null_predicate>(NODE_NULL_PREDICATE);
    notnull->operand = col("k");
    notnull->negated = 1;
    p->subquery = query_spec({item(col("k"))}, {ref("u")}, notnull);
    return Tree::h(p);
  };
  query(where(quant(QN_OP_EQ, 2, 0)),
        "SELECT a FROM t WHERE k = ANY (SELECT k FROM u WHERE k IS NOT NULL)");
  query(where(quant(QN_OP_GT, 1, 0)),
        "SELECT a FROM t WHERE k > ALL (SELECT k FROM u WHERE k IS NOT NULL)");
  query(where(quant(QN_OP_LT, 3, 0)),
        "SELECT a FROM t WHERE k < SOME (SELECT k FROM u WHERE k IS NOT NULL)");
  query(where(quant(QN_OP_EQ, 2, 1)),
        "SELECT a FROM t WHERE NOT (k = ANY (SELECT k FROM u WHERE k IS NOT NULL))");
  // LIKE with ESCAPE, NOT LIKE, IS NULL.
  {
    // The escaped % must match itself, so only 'a%b_c' fits. If ESCAPE were lost, the ! would be
    // an ordinary character and nothing would match.
    auto *l = t.make<node_like_predicate>(NODE_LIKE_PREDICATE);
    l->match_value = col("b");
    l->pattern = text("a!%b%");
    l->escape = text("!");
    query(where(l), "SELECT a FROM t WHERE b LIKE 'a!%b%' ESCAPE '!'");
    auto *nl = t.make<node_like_predicate>(NODE_LIKE_PREDICATE);
    nl->match_value = col("b");
    nl->negated = 1;
    nl->pattern = text("%an%");
    query(where(nl), "SELECT a FROM t WHERE b NOT LIKE '%an%'");
    auto *isnull = t.make<node_null_predicate>(NODE_NULL_PREDICATE);
    isnull->operand = col("c");
    query(where(isnull), "SELECT a FROM t WHERE c IS NULL");
  }
  // CASE in both forms; the results before END are a name and a number.
  {
    // The condition slot holds a value to compare with in the simple form and a full condition in
    // the searched form.
    auto when = [&](const void *c, const void *r) {
      auto *w = t.make<node_when_clause>(NODE_WHEN_CLAUSE);
      w->condition = Tree::h(c);
      w->result = Tree::h(r);
      return Tree::h(w);
    };
    // What tells the two forms apart is the operand: set here, left null in the searched one. Row
    // 1 gives 'one' and the others give b.
    auto *simple = t.make<node_case_expression>(NODE_CASE_EXPRESSION);
    simple->operand = col("a");
    simple->when_clauses = nodes({when(integer("1"), text("one")), when(integer("2"), col("b"))});
    simple->else_result = col("b");
    auto *searched = t.make<node_case_expression>(NODE_CASE_EXPRESSION);
    searched->when_clauses = nodes({when(cmp(QN_OP_GT, col("c"), integer("15")), col("c"))});
    searched->else_result = integer("0");
    query(select(query_spec({item(simple), item(searched)}, {ref("t")})),
          "SELECT CASE a WHEN 1 THEN 'one' WHEN 2 THEN b ELSE b END, "
          "CASE WHEN c > 15 THEN c ELSE 0 END FROM t");
    // Row 2 has c = 20 and becomes null. In the COALESCE beside it, row 3 has a null c and falls
    // through to k, which is 3.
    auto *nullif = t.make<node_null_if_expression>(NODE_NULL_IF_EXPRESSION);
    nullif->first = col("c");
    nullif->second = integer("20");
    auto *coalesce = t.make<node_coalesce_expression>(NODE_COALESCE_EXPRESSION);
    coalesce->operands = nodes({col("c"), col("k"), integer("0")});
    query(select(query_spec({item(nullif), item(coalesce)}, {ref("t")})),
          "SELECT NULLIF(c, 20), COALESCE(c, k, 0) FROM t");
  }
  // CAST to each printed type PostgreSQL also has.
  query(select(query_spec(
            {item(cast(col("a"), type(SQL_CHAR, 5))), item(cast(col("a"), type(SQL_VARCHAR, 10))),
             item(cast(col("c"), type(SQL_NUMERIC, 0, 0, t.precision_scale(10, 2)))),
             item(cast(col("c"), type(SQL_DECIMAL, 0, 0, t.precision_scale(6, 1)))),
             item(cast(text("12"), type(SQL_INTEGER))), item(cast(col("a"), type(SQL_SMALLINT))),
             item(cast(col("a"), type(SQL_BIGINT))), item(cast(col("a"), type(SQL_REAL))),
             item(cast(col("a"), type(SQL_FLOAT, 24))), item(cast(col("a"), type(SQL_DOUBLE))),
             item(cast(col("ts"), type(SQL_TYPE_DATE))),
             item(cast(col("ts"), type(SQL_TYPE_TIME, 0))),
             item(cast(col("d"), type(SQL_TYPE_TIMESTAMP, 3))),
             item(cast(text("5 days"), type(SQL_INTERVAL_DAY))),
             item(cast(text("1-2"), type(SQL_INTERVAL_YEAR_TO_MONTH))),
             item(cast(text("1"), type(SQL_BIT))), item(cast(nullptr, type(SQL_INTEGER)))},
            {ref("t")})),
        "SELECT CAST(a AS CHAR(5)), CAST(a AS VARCHAR(10)), CAST(c AS NUMERIC(10,2)), "
        "CAST(c AS DECIMAL(6,1)), CAST('12' AS INTEGER), CAST(a AS SMALLINT), CAST(a AS BIGINT), "
        "CAST(a AS REAL), CAST(a AS FLOAT(24)), CAST(a AS DOUBLE PRECISION), CAST(ts AS DATE), "
        "CAST(ts AS TIME), CAST(d AS TIMESTAMP(3)), CAST('5 days' AS INTERVAL DAY), "
        "CAST('1-2' AS INTERVAL YEAR TO MONTH), CAST('1' AS BIT), CAST(NULL AS INTEGER) FROM t");
  // The SQL-92 function forms, the EXTRACT and POSITION lists, and
  // functions by name.
  {
    // The four trims cover the optional parts: specification with character, specification alone,
    // and neither. For 'apple' the leading trim of 'a' gives 'pple' and the trailing trim of 'e'
    // gives 'appl'.
    auto *trim_lead = t.make<node_trim_expression>(NODE_TRIM_EXPRESSION);
    trim_lead->trim_spec = QN_TRIM_LEADING;
    trim_lead->trim_character = text("a");
    trim_lead->source = col("b");
    auto *trim_trail = t.make<node_trim_expression>(NODE_TRIM_EXPRESSION);
    trim_trail->trim_spec = QN_TRIM_TRAILING;
    trim_trail->trim_character = text("e");
    trim_trail->source = col("b");
    auto *trim_both = t.make<node_trim_expression>(NODE_TRIM_EXPRESSION);
    trim_both->trim_spec = QN_TRIM_BOTH;
    trim_both->source = cmp(QN_OP_CONCAT, text("  x "), col("b"));
    auto *trim_plain = t.make<node_trim_expression>(NODE_TRIM_EXPRESSION);
    trim_plain->source = text("  y  ");
    // Ids -1 to -6 are the SQL-92 forms: character length, octet length, position, substring, trim
    // and bit length. 44, 10 and 0 pass argument lists instead, and 44 is compared with the same
    // POSITION ... IN form as -3.
    query(select(query_spec(
              {item(fn(-4, {}, col("b"), integer("2"), integer("3"))),
               item(fn(-4, {}, col("b"), integer("3"))), item(fn(-3, {}, text("an"), col("b"))),
               item(fn(44, {text("e"), col("b")})), item(fn(-5, {}, trim_lead)),
               item(fn(-5, {}, trim_trail)), item(fn(-5, {}, trim_both)),
               item(fn(-5, {}, trim_plain)), item(fn(-1, {}, col("b"))), item(fn(-2, {}, col("b"))),
               item(fn(-6, {}, col("b"))), item(fn(10, {col("b"), text("!")})),
               item(fn(0, {cmp(QN_OP_NEGATE, nullptr, col("a"))}))},
              {ref("t")})),
          "SELECT SUBSTRING(b FROM 2 FOR 3), SUBSTRING(b FROM 3), POSITION('an' IN b), "
          "POSITION('e' IN b), TRIM(LEADING 'a' FROM b), TRIM(TRAILING 'e' FROM b), "
          "TRIM(BOTH FROM '  x ' || b), TRIM(FROM '  y  '), CHARACTER_LENGTH(b), OCTET_LENGTH(b), "
          "BIT_LENGTH(b), CONCAT(b, '!'), ABS(-a) FROM t");
    // The field of EXTRACT arrives as an integer literal in the first argument, 0 for YEAR up to 5
    // for SECOND, and has to come out as a keyword.
    auto field = [&](int32_t f) {
      return Tree::h(MakeInteger(std::to_string(f).c_str(), t.memory()));
    };
    query(select(
              query_spec({item(fn(25, {field(0), col("d")})), item(fn(25, {field(1), col("d")})),
                          item(fn(25, {field(2), col("d")})), item(fn(25, {field(3), col("ts")})),
                          item(fn(25, {field(4), col("ts")})), item(fn(25, {field(5), col("ts")}))},
                         {ref("t")})),
          "SELECT EXTRACT(YEAR FROM d), EXTRACT(MONTH FROM d), EXTRACT(DAY FROM d), "
          "EXTRACT(HOUR FROM ts), EXTRACT(MINUTE FROM ts), EXTRACT(SECOND FROM ts) FROM t");
  }
  // Operators, pass-through comparisons, keyword values.
  {
    // A comparison marked as passed through must not restrict the rows. No row has a = 99, so if
    // it took effect the result would be empty instead of matching the hand-written query, where
    // it does not appear.
    auto *pass = t.make<node_expression>(NODE_EXPRESSION);
    pass->expression_class = QN_EXPR_OPERATOR;
    pass->op = QN_OP_EQ;
    pass->left = col("a");
    pass->right = integer("99");
    pass->pass_through = 1;
    // Only the cherry row passes the condition. The parentheses after NOT matter: without them the
    // NOT would cover a <= 1 alone and the other rows would come in as well.
    query(select(
              query_spec({item(cmp(QN_OP_PLUS, col("a"), cmp(QN_OP_TIMES, col("c"), integer("2")))),
                          item(cmp(QN_OP_MINUS, col("c"), col("a"))),
                          item(cmp(QN_OP_DIVIDE, col("c"), integer("3"))),
                          item(cmp(QN_OP_CONCAT, col("b"), text("-")))},
                         {ref("t")},
                         logic(2, pass,
                               logic(1, nullptr,
                                     logic(3, cmp(QN_OP_LE, col("a"), integer("1")),
                                           cmp(QN_OP_NE, col("b"), text("cherry"))))))),
          "SELECT a + c * 2, c - a, c / 3, b || '-' FROM t WHERE NOT (a <= 1 OR b <> 'cherry')");
    // The date is compared with itself because its value changes from day to day. The user name is
    // fixed, since the tests connect as qn.
    query(value_query(logic(2,
                            cmp(QN_OP_EQ, lit(QN_LIT_CURRENT_DATE, nullptr),
                                Tree::h(MakeLiteral(QN_LIT_CURRENT_DATE, nullptr, t.memory()))),
                            cmp(QN_OP_EQ, lit(QN_LIT_USER, nullptr), text("qn")))),
          "SELECT CURRENT_DATE = CURRENT_DATE AND USER = 'qn' FROM one");
    query(value_query(cmp(QN_OP_LE, lit(QN_LIT_CURRENT_TIMESTAMP, nullptr),
                          lit(QN_LIT_CURRENT_TIMESTAMP, nullptr))),
          "SELECT CURRENT_TIMESTAMP <= CURRENT_TIMESTAMP FROM one");
  }
  // Literals from the constructors: 30-digit numerics, doubles that need
  // more than six decimals, interval literals in the forms PostgreSQL reads.
  {
    // The structures hold what a lexer would have collected from an interval text. Empty braces
    // set each field to zero or null first, so only the parts that were seen need to be filled in.
    IntervalParts five{};
    five.number_count = 1;
    five.number1 = 5;
    IntervalParts ym{};
    ym.number_count = 2;
    ym.number1 = 1;
    ym.number2 = 2;
    ym.dash_seen = 1;
    // Stands for '3 04:05:06.25'. number_count is 2 because it covers number1 and number2, here 4
    // hours and 5 minutes; the day before the blank and the seconds have their own fields.
    IntervalParts ds{};
    ds.number_count = 2;
    ds.blank_seen = 1;
    ds.day_part = 3;
    ds.number1 = 4;
    ds.number2 = 5;
    ds.seconds_value = MakeFloat("6.25", t.memory());
    IntervalParts hm{};
    hm.number_count = 2;
    hm.number1 = 10;
    hm.number2 = 20;
    // Thirty digits do not fit a 64-bit integer or a double, so the value survives only if its
    // digits are carried as text. The next query splits thirty digits around a decimal point.
    query(value_query(Tree::h(MakeNumeric("123456789012345678901234567890", nullptr, t.memory()))),
          "SELECT 123456789012345678901234567890 FROM one");
    query(value_query(Tree::h(MakeNumeric("12345678901234567890", "1234567891", t.memory()))),
          "SELECT 12345678901234567890.1234567891 FROM one");
    // Printed with six decimals, 0.0000001 would become zero and 0.1234567 would become 0.123457.
    // Comparing on the server with a cast text turns such a loss into false, where the
    // hand-written query has true.
    query(select(query_spec(
              {item(cmp(QN_OP_EQ, Tree::h(MakeFloat("0.0000001", t.memory())),
                        cast(text("1e-7"), type(SQL_DOUBLE)))),
               item(cmp(QN_OP_EQ, Tree::h(MakeFloat("0.1234567", t.memory())),
                        cast(text("0.1234567"), type(SQL_DOUBLE)))),
               item(Tree::h(MakeNumeric("2", "5", t.memory()))), item(lit(QN_LIT_BIT, "B'1'"))},
              {ref("one")})),
          "SELECT true, true, 2.5, B'1' FROM one");
    // The same parts with the single number 5 serve as years and as minutes, so the unit comes
    // from the qualifier alone. The second item checks that month 2 is read the same as '1-02'.
    query(select(query_spec({item(interval('+', five, QN_IVF_YEAR)), item(interval('+', ym, 1, 2)),
                             item(interval('+', ds, 3, 6)), item(interval('+', hm, 4, 5)),
                             item(interval('+', five, QN_IVF_MINUTE))},
                            {ref("one")})),
          "SELECT INTERVAL '5' YEAR, INTERVAL '1-02' YEAR TO MONTH, "
          "INTERVAL '3 04:05:06.25' DAY TO SECOND, INTERVAL '10:20' HOUR TO MINUTE, "
          "INTERVAL '5' MINUTE FROM one");
  }
}

}  // namespace
