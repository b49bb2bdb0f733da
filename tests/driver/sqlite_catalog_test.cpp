// The SQLite back end's catalog functions on a small schema: a primary key,
// a composite key, foreign keys, an index, a view, names that need the
// pattern escape.
#include <algorithm>

#include "sqlite_fixture.h"

using qntest::B;
using qntest::Rows;
using qntest::SqliteEnv;

namespace {

// Builds a small schema in a temporary database file and checks the result sets that the back
// end's catalog functions return for it. Each test fills a qn_catalog_args, passes it with a
// function selector to catalog(), and compares the rendered rows, and often the column names, with
// literal expectations. The running statement is kept in env, so a later call first finalizes the
// earlier one. Expected cells use the render() notation, such as C:emp for a text and I:4 for an
// integer. The lists depend on the schema made in SetUp, so a new table, column or index there can
// change several of them.
class SqliteCatalog : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no catalog call runs without a
    // connection.
    ASSERT_EQ(env.connect("cat.db"), SQL_SUCCESS);
    // Several objects matter through their side effects. AUTOINCREMENT brings in the
    // sqlite_sequence table, UNIQUE on dept.name makes SQLite create an index by itself, and my_t
    // and myxt differ just where an underscore acts as a wildcard. ref2 names no parent columns,
    // so its key refers to the primary key of pair.
    for (const char *sql : {
             "CREATE TABLE dept(id INTEGER PRIMARY KEY, name VARCHAR(30) NOT NULL UNIQUE)",
             "CREATE TABLE emp(id INTEGER PRIMARY KEY AUTOINCREMENT, "
             "dept_id INTEGER REFERENCES dept(id) ON DELETE CASCADE, "
             "salary NUMERIC TEXT(10,2) DEFAULT 0, hired DATE)",
             "CREATE INDEX emp_dept ON emp(dept_id, hired DESC)",
             "CREATE VIEW v_emp AS SELECT id FROM emp",
             "CREATE TABLE my_t(a TEXT)",
             "CREATE TABLE myxt(a TEXT)",
             "CREATE TABLE pair(a INTEGER, b TEXT, PRIMARY KEY(a, b))",
             "CREATE TABLE ref2(x INTEGER, y TEXT, FOREIGN KEY(x, y) REFERENCES pair "
             "ON UPDATE SET NULL)",
         })
      env.ok(sql);
  }

  // Runs a catalog function; returns its rows, and its column names in names.
  Rows catalog(qn_catalog which, const qn_catalog_args &args,
               std::vector<std::string> *names = nullptr) {
    if (env.stmt) B().finalize(env.stmt);
    // Cleared before the call, so that a failing call cannot leave a finalized pointer behind for
    // the SqliteEnv destructor to finalize again.
    env.stmt = nullptr;
    ClearErrorHeader(env.error);
    SQLRETURN r = B().catalog(env.conn, which, &args, &env.statement, env.error, &env.stmt);
    EXPECT_EQ(r, SQL_SUCCESS) << env.message();
    // The failure is already recorded, so the test goes on with an empty result; names keeps
    // whatever it held before.
    if (r != SQL_SUCCESS) return {};
    if (names) {
      // Callers reuse one vector over several calls, so the names of the previous result must go
      // first.
      names->clear();
      // The names come from the statement's description, not from its rows, so they are available
      // for an empty result too.
      for (int32_t i = 0; i < B().column_count(env.stmt); i++) {
        qn_column_info info;
        B().describe(env.stmt, i, &info);
        names->push_back(info.name);
      }
    }
    return env.take_rows();
  }

  // One column (0-based) of every row.
  static std::vector<std::string> column(const Rows &rows, size_t c) {
    // Gives an empty list for no rows. The index is not checked, so c must be below the width of
    // the rows.
    std::vector<std::string> out;
    for (const auto &r : rows) out.push_back(r[c]);
    return out;
  }

  // GoogleTest makes a new fixture object for each test, so every test has its own directory,
  // connection and schema.
  SqliteEnv env;
};

using Names = std::vector<std::string>;

// With metadata_id 0 the table name is a pattern without regard to case: my_t also finds myxt,
// my\_t does not, and E% finds emp. With metadata_id 1 it is an identifier: the underscore and the
// percent sign stand for themselves, EMP still finds emp, and a quoted "EMP" must match in case
// and finds nothing. Rows come by type and then by name, which puts sqlite_sequence first and
// v_emp last.
TEST_F(SqliteCatalog, TablesFollowPatternsEscapesTypesAndIdentifiers) {
  struct Case {
    // A null table or types argument sets no restriction. The type list is accepted with or
    // without quotes around its items, and in lower case.
    const char *table, *types;
    int metadata_id;
    Names expected;
  } cases[] = {
      {nullptr,
       nullptr,
       0,
       {"C:sqlite_sequence", "C:dept", "C:emp", "C:my_t", "C:myxt", "C:pair", "C:ref2", "C:v_emp"}},
      {"%", "'TABLE'", 0, {"C:dept", "C:emp", "C:my_t", "C:myxt", "C:pair", "C:ref2"}},
      {"%", "VIEW, 'SYSTEM TABLE'", 0, {"C:sqlite_sequence", "C:v_emp"}},
      {"%", "view", 0, {"C:v_emp"}},
      {"my_t", nullptr, 0, {"C:my_t", "C:myxt"}},
      {"my\\_t", nullptr, 0, {"C:my_t"}},
      {"E%", nullptr, 0, {"C:emp"}},
      {"%p", nullptr, 0, {"C:emp", "C:v_emp"}},
      {"_e%", nullptr, 0, {"C:dept", "C:ref2"}},
      {"nothing%", nullptr, 0, {}},
      {"my_t", nullptr, 1, {"C:my_t"}},
      {"EMP", nullptr, 1, {"C:emp"}},
      {"\"EMP\"", nullptr, 1, {}},
      {"\"emp\"", nullptr, 1, {"C:emp"}},
      {"%", nullptr, 1, {}},
  };
  for (const Case &c : cases) {
    qn_catalog_args a{};
    a.table = c.table;
    a.table_type = c.types;
    a.metadata_id = c.metadata_id;
    Rows rows = catalog(QN_CATALOG_TABLES, a);
    EXPECT_EQ(column(rows, 2), c.expected)
        << (c.table ? c.table : "null") << " " << (c.types ? c.types : "") << " " << c.metadata_id;
    // The back end reports no catalog or schema, so both columns must be NULL in every row.
    for (const auto &r : rows) {
      EXPECT_EQ(r[0], "NULL");
      EXPECT_EQ(r[1], "NULL");
    }
  }
  // With no restriction at all, the first and last rows show the full row shape at both ends of
  // the type order.
  qn_catalog_args a{};
  std::vector<std::string> names;
  Rows rows = catalog(QN_CATALOG_TABLES, a, &names);
  EXPECT_EQ(names, (Names{"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"}));
  EXPECT_EQ(rows[0], (Names{"NULL", "NULL", "C:sqlite_sequence", "C:SYSTEM TABLE", "NULL"}));
  EXPECT_EQ(rows.back(), (Names{"NULL", "NULL", "C:v_emp", "C:VIEW", "NULL"}));
}

// An ODBC enumeration request has a percent sign in one argument and empty strings in the others.
// Catalogs and schemas give no rows here, while the type list gives one row per type with the
// other columns NULL. A named catalog or schema matches no table, even main, but empty strings
// match tables that have none, so dept is found.
TEST_F(SqliteCatalog, TablesSpecialCasesListCatalogsSchemasAndTypes) {
  struct Case {
    const char *catalog, *schema, *table, *types;
    Rows expected;
  } cases[] = {
      {"%", "", "", nullptr, {}},
      {"", "%", "", nullptr, {}},
      {"",
       "",
       "",
       "%",
       {{"NULL", "NULL", "NULL", "C:SYSTEM TABLE", "NULL"},
        {"NULL", "NULL", "NULL", "C:TABLE", "NULL"},
        {"NULL", "NULL", "NULL", "C:VIEW", "NULL"}}},
      {nullptr, "other", "%", nullptr, {}},
      {"main", nullptr, "%", nullptr, {}},
      {"", "", "dept", nullptr, {{"NULL", "NULL", "C:dept", "C:TABLE", "NULL"}}},
  };
  for (const Case &c : cases) {
    qn_catalog_args a{};
    a.catalog = c.catalog;
    a.schema = c.schema;
    a.table = c.table;
    a.table_type = c.types;
    EXPECT_EQ(catalog(QN_CATALOG_TABLES, a), c.expected)
        << (c.catalog ? c.catalog : "null") << "/" << (c.schema ? c.schema : "null");
  }
}

// The emp columns cover an integer key, a nullable integer, an exact numeric with a default, and a
// date. The key is reported as not nullable although its declaration has no NOT NULL.
TEST_F(SqliteCatalog, ColumnsDescribeEachColumnInOrder) {
  qn_catalog_args a{};
  a.table = "emp";
  std::vector<std::string> names;
  Rows rows = catalog(QN_CATALOG_COLUMNS, a, &names);
  EXPECT_EQ(names,
            (Names{"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE",
                   "TYPE_NAME", "COLUMN_SIZE", "BUFFER_LENGTH", "DECIMAL_DIGITS", "NUM_PREC_RADIX",
                   "NULLABLE", "REMARKS", "COLUMN_DEF", "SQL_DATA_TYPE", "SQL_DATETIME_SUB",
                   "CHAR_OCTET_LENGTH", "ORDINAL_POSITION", "IS_NULLABLE"}));
  const std::string i = "I:";
  // For salary, precision 10 gives a column size of 10 and a buffer length of 12, which adds room
  // for the sign and the point. The date has its concise code in DATA_TYPE, and the general
  // SQL_DATETIME plus a subcode in the two later columns; its 6 bytes are the three 16-bit fields
  // of the ODBC date structure.
  Rows expected = {
      {"NULL", "NULL", "C:emp", "C:id", i + std::to_string(SQL_INTEGER), "C:INTEGER", "I:10", "I:4",
       "I:0", "I:10", "I:0", "NULL", "NULL", i + std::to_string(SQL_INTEGER), "NULL", "NULL", "I:1",
       "C:NO"},
      {"NULL", "NULL", "C:emp", "C:dept_id", i + std::to_string(SQL_INTEGER), "C:INTEGER", "I:10",
       "I:4", "I:0", "I:10", "I:1", "NULL", "NULL", i + std::to_string(SQL_INTEGER), "NULL", "NULL",
       "I:2", "C:YES"},
      {"NULL", "NULL", "C:emp", "C:salary", i + std::to_string(SQL_NUMERIC), "C:NUMERIC(10,2)",
       "I:10", "I:12", "I:2", "I:10", "I:1", "NULL", "C:0", i + std::to_string(SQL_NUMERIC), "NULL",
       "NULL", "I:3", "C:YES"},
      {"NULL", "NULL", "C:emp", "C:hired", i + std::to_string(SQL_TYPE_DATE), "C:DATE", "I:10",
       "I:6", "NULL", "NULL", "I:1", "NULL", "NULL", i + std::to_string(SQL_DATETIME),
       i + std::to_string(SQL_CODE_DATE), "NULL", "I:4", "C:YES"},
  };
  EXPECT_EQ(rows, expected);

  // Matches come in table order and then in declaration order, so emp.id precedes emp.dept_id. The
  // percent sign in %id also matches nothing at all, which is why id itself is found.
  struct Case {
    const char *table, *column;
    Names expected;  // table.column
  } cases[] = {
      {"emp", "%id", {"emp.id", "emp.dept_id"}},
      {"%", "a", {"my_t.a", "myxt.a", "pair.a"}},
      {"my\\_t", "%", {"my_t.a"}},
      {"v_emp", nullptr, {"v_emp.id"}},
      {"dept", "NAME", {"dept.name"}},
  };
  for (const Case &c : cases) {
    qn_catalog_args ca{};
    ca.table = c.table;
    ca.column = c.column;
    Names got;
    // Cells 2 and 3 are the table and column names; substr(2) drops their C: prefix, so C:emp and
    // C:id become emp.id.
    for (const auto &r : catalog(QN_CATALOG_COLUMNS, ca))
      got.push_back(r[2].substr(2) + "." + r[3].substr(2));
    EXPECT_EQ(got, c.expected) << c.table << " " << (c.column ? c.column : "null");
  }
}

TEST_F(SqliteCatalog, PrimaryAndForeignKeys) {
  qn_catalog_args a{};
  a.table = "pair";
  std::vector<std::string> names;
  EXPECT_EQ(catalog(QN_CATALOG_PRIMARY_KEYS, a, &names),
            (Rows{{"NULL", "NULL", "C:pair", "C:a", "I:1", "NULL"},
                  {"NULL", "NULL", "C:pair", "C:b", "I:2", "NULL"}}));
  EXPECT_EQ(names,
            (Names{"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "KEY_SEQ", "PK_NAME"}));
  // The key lookup ignores case for a plain name, so EMP finds the key of emp.
  a.table = "EMP";
  EXPECT_EQ(column(catalog(QN_CATALOG_PRIMARY_KEYS, a), 3), (Names{"C:id"}));
  // A view has no primary key; the call still succeeds and returns no rows.
  a.table = "v_emp";
  EXPECT_EQ(catalog(QN_CATALOG_PRIMARY_KEYS, a), Rows{});

  // Builds one expected row of the 14-column foreign key result: parent table and column, child
  // table and column, position in the key, then the update and delete rules. Key names are
  // expected as NULL.
  auto fk_row = [](const char *pt, const char *pc, const char *ft, const char *fc, int seq,
                   int update, int del) {
    return std::vector<std::string>{"NULL",
                                    "NULL",
                                    std::string("C:") + pt,
                                    std::string("C:") + pc,
                                    "NULL",
                                    "NULL",
                                    std::string("C:") + ft,
                                    std::string("C:") + fc,
                                    "I:" + std::to_string(seq),
                                    "I:" + std::to_string(update),
                                    "I:" + std::to_string(del),
                                    "NULL",
                                    "NULL",
                                    "I:" + std::to_string(SQL_NOT_DEFERRABLE)};
  };
  // pk restricts the referenced table and fk the referencing one; either may be null, and with
  // both set the rows must satisfy both. The key of ref2 gives two rows, x to a and y to b,
  // numbered 1 and 2. A rule the schema leaves out is reported as SQL_NO_ACTION.
  struct Case {
    const char *pk, *fk;
    Rows expected;
  } cases[] = {
      {"dept", nullptr, {fk_row("dept", "id", "emp", "dept_id", 1, SQL_NO_ACTION, SQL_CASCADE)}},
      {nullptr,
       "ref2",
       {fk_row("pair", "a", "ref2", "x", 1, SQL_SET_NULL, SQL_NO_ACTION),
        fk_row("pair", "b", "ref2", "y", 2, SQL_SET_NULL, SQL_NO_ACTION)}},
      {"dept", "emp", {fk_row("dept", "id", "emp", "dept_id", 1, SQL_NO_ACTION, SQL_CASCADE)}},
      {"dept", "ref2", {}},
      {"my_t", nullptr, {}},
  };
  for (const Case &c : cases) {
    qn_catalog_args fa{};
    fa.table = c.pk;
    fa.foreign_table = c.fk;
    EXPECT_EQ(catalog(QN_CATALOG_FOREIGN_KEYS, fa, &names), c.expected)
        << (c.pk ? c.pk : "null") << " " << (c.fk ? c.fk : "null");
    // catalog() refills names on each call, so this checks the width for the empty results as
    // well.
    EXPECT_EQ(names.size(), 14u);
  }
}

// The first row describes the table itself and has no index data. Each index then gives one row
// per column, so emp_dept has position 1 for dept_id, ascending, and 2 for hired, descending.
TEST_F(SqliteCatalog, StatisticsListTheTableThenItsIndexes) {
  qn_catalog_args a{};
  a.table = "emp";
  std::vector<std::string> names;
  const std::string other = "I:" + std::to_string(SQL_INDEX_OTHER);
  EXPECT_EQ(catalog(QN_CATALOG_STATISTICS, a, &names),
            (Rows{{"NULL", "NULL", "C:emp", "NULL", "NULL", "NULL", "I:0", "NULL", "NULL", "NULL",
                   "NULL", "NULL", "NULL"},
                  {"NULL", "NULL", "C:emp", "I:1", "NULL", "C:emp_dept", other, "I:1", "C:dept_id",
                   "C:A", "NULL", "NULL", "NULL"},
                  {"NULL", "NULL", "C:emp", "I:1", "NULL", "C:emp_dept", other, "I:2", "C:hired",
                   "C:D", "NULL", "NULL", "NULL"}}));
  EXPECT_EQ(names[3], "NON_UNIQUE");
  EXPECT_EQ(names.size(), 13u);
  // emp_dept is not unique and drops out. The INTEGER PRIMARY KEY is the rowid itself and has no
  // index, so just the table row is left.
  a.unique_only = 1;
  EXPECT_EQ(catalog(QN_CATALOG_STATISTICS, a).size(), 1u);
  // unique_only is still set. The index behind UNIQUE on name stays, with NON_UNIQUE 0, after the
  // table row.
  a.table = "dept";
  Rows dept = catalog(QN_CATALOG_STATISTICS, a);
  ASSERT_EQ(dept.size(), 2u);
  EXPECT_EQ(dept[1][3], "I:0");
  EXPECT_EQ(dept[1][8], "C:name");
}

// The declared key is preferred, and the rowid stands in when there is none. SQLite lets the
// columns of pair's key hold NULL, so asking for SQL_NO_NULLS turns a and b into rowid. For my_t
// the rowid is offered for the current row but not for the whole session. Row versions and views
// give nothing.
TEST_F(SqliteCatalog, SpecialColumnsGiveTheKeyOrTheRowid) {
  struct Case {
    const char *table;
    int type, scope, nullable;
    Names columns;
  } cases[] = {
      {"dept", SQL_BEST_ROWID, SQL_SCOPE_SESSION, SQL_NULLABLE, {"C:id"}},
      {"pair", SQL_BEST_ROWID, SQL_SCOPE_CURROW, SQL_NULLABLE, {"C:a", "C:b"}},
      {"pair", SQL_BEST_ROWID, SQL_SCOPE_CURROW, SQL_NO_NULLS, {"C:rowid"}},
      {"my_t", SQL_BEST_ROWID, SQL_SCOPE_CURROW, SQL_NULLABLE, {"C:rowid"}},
      {"my_t", SQL_BEST_ROWID, SQL_SCOPE_SESSION, SQL_NULLABLE, {}},
      {"dept", SQL_ROWVER, SQL_SCOPE_CURROW, SQL_NULLABLE, {}},
      {"v_emp", SQL_BEST_ROWID, SQL_SCOPE_CURROW, SQL_NULLABLE, {}},
  };
  for (const Case &c : cases) {
    qn_catalog_args a{};
    a.table = c.table;
    a.identifier_type = c.type;
    a.scope = c.scope;
    a.nullable = c.nullable;
    std::vector<std::string> names;
    Rows rows = catalog(QN_CATALOG_SPECIAL_COLUMNS, a, &names);
    EXPECT_EQ(column(rows, 1), c.columns) << c.table << " " << c.type << " " << c.scope;
    EXPECT_EQ(names, (Names{"SCOPE", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME", "COLUMN_SIZE",
                            "BUFFER_LENGTH", "DECIMAL_DIGITS", "PSEUDO_COLUMN"}));
  }
  // scope and nullable stay zero, which are SQL_SCOPE_CURROW and SQL_NO_NULLS in ODBC.
  qn_catalog_args a{};
  a.table = "my_t";
  a.identifier_type = SQL_BEST_ROWID;
  EXPECT_EQ(catalog(QN_CATALOG_SPECIAL_COLUMNS, a),
            (Rows{{"I:0", "C:rowid", "I:" + std::to_string(SQL_BIGINT), "C:BIGINT", "I:19", "I:8",
                   "I:0", "I:" + std::to_string(SQL_PC_PSEUDO)}}));
}

TEST_F(SqliteCatalog, TypeInfoListsTheMappingByDataType) {
  qn_catalog_args a{};
  a.data_type = SQL_ALL_TYPES;
  std::vector<std::string> names;
  Rows all = catalog(QN_CATALOG_TYPE_INFO, a, &names);
  EXPECT_EQ(names.size(), 19u);
  EXPECT_EQ(names[0], "TYPE_NAME");
  EXPECT_EQ(names[18], "INTERVAL_PRECISION");
  Names type_names = column(all, 0);
  for (const char *t : {"BOOLEAN", "INTEGER", "BIGINT", "DOUBLE", "NUMERIC", "DECIMAL", "CHAR",
                        "VARCHAR", "TEXT", "BLOB", "VARBINARY", "DATE", "TIME", "TIMESTAMP"})
    EXPECT_NE(std::find(type_names.begin(), type_names.end(), std::string("C:") + t),
              type_names.end())
        << t;
  // Starts below the standard ODBC type codes, some of which are negative, so the first row
  // passes.
  int previous = -1000;
  for (const auto &r : all) {
    int data_type = std::stoi(r[1].substr(2));
    // Equal neighbours are allowed, since several type names may share one code.
    EXPECT_LE(previous, data_type) << "ordered by DATA_TYPE";
    previous = data_type;
  }
  // SQL_DATE, the older ODBC code, must find the DATE row, which reports 91. A type without a
  // mapping, such as SQL_WCHAR, gives no rows. The timestamp size of 29 is 19 characters up to the
  // seconds, a point and 9 fraction digits.
  struct Case {
    SQLSMALLINT type;
    Rows
        expected;  // TYPE_NAME, DATA_TYPE, COLUMN_SIZE, CREATE_PARAMS, MINIMUM_SCALE, MAXIMUM_SCALE
  } cases[] = {
      {SQL_NUMERIC, {{"C:NUMERIC", "I:2", "I:38", "C:precision,scale", "I:0", "I:38"}}},
      {SQL_VARCHAR, {{"C:VARCHAR", "I:12", "I:1000000000", "C:max length", "NULL", "NULL"}}},
      {SQL_TYPE_TIMESTAMP, {{"C:TIMESTAMP", "I:93", "I:29", "NULL", "I:0", "I:9"}}},
      {SQL_DATE, {{"C:DATE", "I:91", "I:10", "NULL", "NULL", "NULL"}}},
      {SQL_WCHAR, {}},
  };
  for (const Case &c : cases) {
    a.data_type = c.type;
    Rows got;
    for (const auto &r : catalog(QN_CATALOG_TYPE_INFO, a))
      got.push_back({r[0], r[1], r[2], r[5], r[13], r[14]});
    EXPECT_EQ(got, c.expected) << c.type;
  }
}

// SQLite has no stored procedures or privileges, yet an application must be able to read the
// column names, so each call succeeds with no rows and the full set of columns.
TEST_F(SqliteCatalog, ProceduresAndPrivilegesAreEmptyResultsOfTheirShape) {
  struct Case {
    qn_catalog which;
    size_t columns;
    const char *first, *last;
  } cases[] = {
      {QN_CATALOG_PROCEDURES, 8, "PROCEDURE_CAT", "PROCEDURE_TYPE"},
      {QN_CATALOG_PROCEDURE_COLUMNS, 19, "PROCEDURE_CAT", "IS_NULLABLE"},
      {QN_CATALOG_TABLE_PRIVILEGES, 7, "TABLE_CAT", "IS_GRANTABLE"},
      {QN_CATALOG_COLUMN_PRIVILEGES, 8, "TABLE_CAT", "IS_GRANTABLE"},
  };
  for (const Case &c : cases) {
    qn_catalog_args a{};
    a.table = "%";
    std::vector<std::string> names;
    EXPECT_EQ(catalog(c.which, a, &names), Rows{});
    // Fatal on a mismatch, so front() and back() are not reached on an empty vector.
    ASSERT_EQ(names.size(), c.columns);
    EXPECT_EQ(names.front(), c.first);
    EXPECT_EQ(names.back(), c.last);
  }
}

}  // namespace
