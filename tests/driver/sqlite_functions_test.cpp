// The library's scalar functions inside SQLite: every catalogue function run
// on table columns holding its arguments gives what execute_function gives
// on the same literal values; errors keep the library's SQLSTATE.
#include <deque>
#include <functional>
#include <set>

#include "sqlite_fixture.h"
#include "support/exec_fixture.h"

using qntest::B;
using qntest::Rows;
using qntest::SqliteEnv;

namespace {

// Compares the scalar functions registered in SQLite with direct calls of execute_function on the
// same values. Each Arg carries both forms of a value, a column declaration with an SQL literal
// and a builder for the library's node. The main test stores the literals in a table, selects the
// function over its columns, and compares the rendered cell with as_stored() of the direct result.
// Both sides must have the same clock, database name and user, or the functions that read them
// would differ. Further tests check that no function lacks a case, the conversions of CONVERT, the
// SQLSTATE of errors, and where the session values come from.
constexpr time_t kClock = 1717243200;  // the statement's clock for both sides

// One argument: the column that holds it, the SQL literal stored there, and
// the value node execute_function is given.
struct Arg {
  // The declared column type, and the value as SQL text with any quotes already in it.
  std::string decl, literal;
  // Builds the argument for the direct call. It returns void * because Interval gives a parser
  // node and not a Value; the deque or the memory handle owns what is built.
  std::function<void *(std::deque<Value> &, mem_handle *)> direct;
  // Marks an argument that must not be replaced by NULL in the variants; Field sets it.
  bool keyword = false;
};

// Appends a zeroed value node of the given type, so the null indicator starts as not null. A deque
// does not move its elements when it grows at the end, so the pointers to earlier arguments stay
// valid.
Value *fresh(std::deque<Value> &arena, int32_t type) {
  arena.emplace_back();
  Value *v = &arena.back();
  memset(v, 0, sizeof *v);
  v->kind = NODE_VALUE;
  v->value_type = type;
  return v;
}

// The literal and the node come from the same number, so the two sides cannot drift apart.
Arg I(int32_t i) {
  return {"INTEGER", std::to_string(i), [i](std::deque<Value> &a, mem_handle *) {
            Value *v = fresh(a, VT_INTEGER);
            v->data.int_value = i;
            return v;
          }};
}
// Seventeen significant digits bring a double back exactly. D(1) is written as 1, and the REAL
// affinity of a DOUBLE column turns it back into a floating value.
Arg D(double d) {
  char t[40];
  snprintf(t, sizeof t, "%.17g", d);
  return {"DOUBLE", t, [d](std::deque<Value> &a, mem_handle *) {
            Value *v = fresh(a, VT_DOUBLE);
            v->data.double_value = d;
            return v;
          }};
}
// Doubles each quote for the SQL literal. The node points at the caller's text without copying it,
// so the text must outlive the direct call, as the string literals in the cases do.
Arg T(const char *text) {
  std::string lit = "'";
  for (const char *p = text; *p; p++) lit += *p == '\'' ? "''" : std::string(1, *p);
  return {"TEXT", lit + "'", [text](std::deque<Value> &a, mem_handle *) {
            Value *v = fresh(a, VT_CHAR);
            v->data.string_value = const_cast<char *>(text);
            v->length = (int32_t)strlen(text);
            return v;
          }};
}
// The word TEXT in the declaration gives the column text affinity, so SQLite keeps '-2.50' as
// written; numeric affinity would store -2.5 as a floating value and lose the exact form.
Arg N(const char *text, int p, int s) {
  return {"NUMERIC TEXT(" + std::to_string(p) + "," + std::to_string(s) + ")",
          std::string("'") + text + "'", [=](std::deque<Value> &a, mem_handle *) {
            Value *v = fresh(a, VT_NUMERIC);
            EXPECT_EQ(create_numeric(text, &v->data.numeric_value, p, s), 0);
            v->precision = p;
            v->scale = s;
            return v;
          }};
}
// The buffer fits four-digit years: ten characters, two quotes and the terminator.
Arg Dt(int y, int m, int d) {
  char t[16];
  snprintf(t, sizeof t, "'%04d-%02d-%02d'", y, m, d);
  return {"DATE", t, [=](std::deque<Value> &a, mem_handle *) {
            Value *v = fresh(a, VT_DATE);
            v->data.date_value = {(SQLSMALLINT)y, (SQLUSMALLINT)m, (SQLUSMALLINT)d};
            return v;
          }};
}
Arg Tm(int h, int mi, int s) {
  char t[16];
  snprintf(t, sizeof t, "'%02d:%02d:%02d'", h, mi, s);
  return {"TIME", t, [=](std::deque<Value> &a, mem_handle *) {
            Value *v = fresh(a, VT_TIME);
            v->data.time_value = {(SQLUSMALLINT)h, (SQLUSMALLINT)mi, (SQLUSMALLINT)s};
            return v;
          }};
}
// The fraction is zero on both sides; as_stored() relies on whole seconds.
Arg Ts(int y, int m, int d, int h, int mi, int s) {
  char t[32];
  snprintf(t, sizeof t, "'%04d-%02d-%02d %02d:%02d:%02d'", y, m, d, h, mi, s);
  return {"TIMESTAMP", t, [=](std::deque<Value> &a, mem_handle *) {
            Value *v = fresh(a, VT_TIMESTAMP);
            v->data.timestamp_value = {(SQLSMALLINT)y,
                                       (SQLUSMALLINT)m,
                                       (SQLUSMALLINT)d,
                                       (SQLUSMALLINT)h,
                                       (SQLUSMALLINT)mi,
                                       (SQLUSMALLINT)s,
                                       0};
            return v;
          }};
}
// The INTEGER declaration is a default; the variants replace it with the type of the argument they
// blank out.
Arg Null() {
  return {"INTEGER", "NULL", [](std::deque<Value> &a, mem_handle *) {
            Value *v = fresh(a, VT_NULL);
            v->null_indicator = SQL_NULL_DATA;
            return v;
          }};
}
// The TIMESTAMPADD / TIMESTAMPDIFF keyword: a text in the table, the
// parser's column-name node for execute_function.
Arg Interval(const char *keyword) {
  // The nodes come from the memory handle and leave the deque unused, so they live as long as the
  // direct environment. The identifier hangs below the column-name node, the shape a bare keyword
  // has after parsing.
  return {
      "TEXT", std::string("'") + keyword + "'", [keyword](std::deque<Value> &, mem_handle *m) {
        auto *id =
            static_cast<node_identifier *>(newNode(sizeof(node_identifier), NODE_IDENTIFIER, m));
        auto *col =
            static_cast<node_column_name *>(newNode(sizeof(node_column_name), NODE_COLUMN_NAME, m));
        id->text = const_cast<char *>(keyword);
        col->column = reinterpret_cast<node_header *>(id);
        return static_cast<void *>(col);
      }};
}
// EXTRACT's field: a text in the table, its number for execute_function.
Arg Field(const char *name, int32_t number) {
  // Borrows the integer node of I() and changes just the SQL side: Field("minute", 4) stores the
  // text 'minute' but passes the number 4 to the direct call.
  Arg a = I(number);
  a.decl = "TEXT";
  a.literal = std::string("'") + name + "'";
  a.keyword = true;
  return a;
}

// One call to compare. sql92 chooses between the two function families, which share names such as
// CHAR_LENGTH; it sets the SQL prefix and the lookup of the function id.
struct Case {
  const char *name;
  int sql92;
  std::vector<Arg> args;
};

// What the back end hands out for a function's result: SQLite keeps
// integers, doubles and texts; dates, times, timestamps and exact numerics
// come back as their texts.
std::string as_stored(Value *r) {
  // No fetched cell renders like this, so a function that gives no result cannot pass as equal.
  if (r == nullptr) return "<no result>";
  if (r->null_indicator != 0 || r->value_type == VT_NULL) return "NULL";
  char b[128];
  switch (r->value_type) {
    case VT_INTEGER:
    // A bit result becomes a plain integer in SQLite, so it is expected with the I: prefix.
    case VT_BIT:
      return "I:" + std::to_string(r->data.int_value);
    case VT_BIGINT: {
      int64_t i = r->data.bigint_value;
      // SQLite does not keep the declared width of an integer, so the size of the value decides: 5
      // is expected as I:5, and 2147483648, one past the 32-bit range, as B:2147483648.
      return (i >= INT32_MIN && i <= INT32_MAX ? "I:" : "B:") + std::to_string(i);
    }
    case VT_DOUBLE:
      // The same format as render(), so equal texts mean equal doubles.
      snprintf(b, sizeof b, "D:%.17g", r->data.double_value);
      return b;
    case VT_CHAR:
      return "C:" + std::string(r->data.string_value, (size_t)r->length);
    case VT_NUMERIC:
      numeric_to_string(&r->data.numeric_value, b, sizeof b, nullptr);
      return std::string("C:") + b;
    case VT_DATE:
      snprintf(b, sizeof b, "C:%04d-%02u-%02u", r->data.date_value.year, r->data.date_value.month,
               r->data.date_value.day);
      return b;
    case VT_TIME:
      snprintf(b, sizeof b, "C:%02u:%02u:%02u", r->data.time_value.hour, r->data.time_value.minute,
               r->data.time_value.second);
      return b;
    case VT_TIMESTAMP: {
      const SQL_TIMESTAMP_STRUCT &t = r->data.timestamp_value;
      snprintf(b, sizeof b, "C:%04d-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
               t.minute, t.second);
      EXPECT_EQ(t.fraction, 0u);  // the cases hold whole seconds
      return b;
    }
    default:
      return "?" + std::to_string(r->value_type);
  }
}

// Evaluation callback for the direct call. The arguments are finished nodes already, so each one
// is handed back unchanged.
Value *passed_through(void *node, ExecContext *, intptr_t, void *, intptr_t) {
  return static_cast<Value *>(node);
}

std::string lower(const char *s) {
  std::string out;
  // The cast keeps tolower() within its defined range where char is signed.
  for (; *s; s++) out += (char)tolower((unsigned char)*s);
  return out;
}

// The list holds inputs and no expected results, because execute_function supplies those. A
// function has several rows where the argument type, the argument count or the sign may take
// another path, as ROUND does for exact, floating and integer input. The list is built on the
// first call and shared by two tests.
const std::vector<Case> &cases() {
  static const std::vector<Case> all = {
      {"ABS", 0, {I(-5)}},
      {"ABS", 0, {N("-2.50", 10, 2)}},
      {"ABS", 0, {D(-0.25)}},
      {"ACOS", 0, {D(0.5)}},
      {"ASCII", 0, {T("A")}},
      {"ASIN", 0, {D(0.5)}},
      {"ATAN", 0, {D(1)}},
      {"ATAN2", 0, {D(1), D(2)}},
      {"BIT_LENGTH", 0, {T("abc")}},
      {"CEILING", 0, {D(2.1)}},
      {"CEILING", 0, {N("-2.5", 10, 1)}},
      {"CHAR", 0, {I(65)}},
      {"CHARACTER_LENGTH", 0, {T("abc  ")}},
      {"CHAR_LENGTH", 0, {T("ab")}},
      {"CONCAT", 0, {T("ab  "), T("cd")}},
      {"CONCAT", 0, {T("ab"), Null()}},
      {"COS", 0, {D(1)}},
      {"COT", 0, {D(1)}},
      {"CURDATE", 0, {}},
      {"CURRENT_DATE", 0, {}},
      {"CURRENT_TIME", 0, {}},
      {"CURRENT_TIMESTAMP", 0, {}},
      {"CURTIME", 0, {}},
      {"DATABASE", 0, {}},
      {"DAYNAME", 0, {Dt(2024, 6, 1)}},
      {"DAYOFMONTH", 0, {Ts(2024, 6, 17, 1, 2, 3)}},
      {"DAYOFWEEK", 0, {Dt(2024, 6, 1)}},
      {"DAYOFYEAR", 0, {Dt(2000, 12, 31)}},
      {"DEGREES", 0, {D(1)}},
      {"DIFFERENCE", 0, {T("Smith"), T("Smyth")}},
      {"EXP", 0, {D(1)}},
      {"EXTRACT", 0, {Field("YEAR", 0), Ts(2024, 6, 17, 1, 2, 3)}},
      {"EXTRACT", 0, {Field("minute", 4), Tm(10, 20, 30)}},
      {"FLOOR", 0, {D(-2.5)}},
      {"HOUR", 0, {Tm(10, 20, 30)}},
      {"IFNULL", 0, {Null(), I(3)}},
      {"IFNULL", 0, {T("x"), I(3)}},
      {"INSERT", 0, {T("abcdef"), I(3), I(2), T("XY")}},
      {"LCASE", 0, {T("AbC")}},
      {"LEFT", 0, {T("abcdef"), I(2)}},
      {"LENGTH", 0, {T("ab  ")}},
      {"LOCATE", 0, {T("b"), T("abcb"), I(3)}},
      {"LOCATE", 0, {T("b"), T("abcb")}},
      {"LOG", 0, {D(2)}},
      {"LOG10", 0, {D(1000)}},
      {"LTRIM", 0, {T("  a ")}},
      {"MINUTE", 0, {Ts(2024, 6, 17, 1, 2, 3)}},
      {"MOD", 0, {I(-7), I(3)}},
      {"MONTH", 0, {Dt(2024, 6, 1)}},
      {"MONTHNAME", 0, {Dt(2024, 2, 1)}},
      {"NOW", 0, {}},
      {"OCTET_LENGTH", 0, {T("abc")}},
      {"PI", 0, {}},
      {"POSITION", 0, {T("c"), T("abc")}},
      {"POWER", 0, {D(2), I(10)}},
      {"QUARTER", 0, {Dt(2024, 11, 1)}},
      {"RADIANS", 0, {D(180)}},
      {"RAND", 0, {I(7)}},
      {"REPEAT", 0, {T("ab"), I(3)}},
      {"REPLACE", 0, {T("aXbX"), T("X"), T("yy")}},
      {"RIGHT", 0, {T("abcdef"), I(2)}},
      {"ROUND", 0, {N("2.675", 10, 3), I(2)}},
      {"ROUND", 0, {D(-2.5), I(0)}},
      {"ROUND", 0, {I(1250), I(-2)}},
      {"RTRIM", 0, {T(" a  ")}},
      {"SECOND", 0, {Ts(2024, 6, 17, 1, 2, 3)}},
      {"SIGN", 0, {D(-3)}},
      {"SIN", 0, {D(1)}},
      {"SOUNDEX", 0, {T("Lloyd")}},
      {"SPACE", 0, {I(3)}},
      {"SQRT", 0, {D(2)}},
      {"SUBSTR", 0, {T("abcdef"), I(2), I(3)}},
      {"SUBSTRING", 0, {T("abcdef"), I(3), I(0)}},
      {"TAN", 0, {D(1)}},
      {"TIMESTAMPADD", 0, {Interval("SQL_TSI_MONTH"), I(1), Ts(2024, 1, 31, 12, 0, 0)}},
      {"TIMESTAMPADD", 0, {Interval("SQL_TSI_DAY"), I(-1), Dt(2024, 3, 1)}},
      {"TIMESTAMPDIFF", 0, {Interval("SQL_TSI_DAY"), Dt(2024, 1, 1), Dt(2024, 3, 1)}},
      {"TIMESTAMPDIFF", 0, {Interval("SQL_TSI_MONTH"), Ts(2024, 1, 31, 0, 0, 0), Dt(2024, 2, 29)}},
      {"TRUNCATE", 0, {N("1234.567", 10, 3), I(-2)}},
      {"TRUNCATE", 0, {D(-2.7), I(0)}},
      {"UCASE", 0, {T("abc")}},
      {"USER", 0, {}},
      {"WEEK", 0, {Dt(2024, 6, 1)}},
      {"YEAR", 0, {Ts(1999, 12, 31, 23, 59, 59)}},
      {"BIT_LENGTH", 1, {T("ab")}},
      {"CHARACTER_LENGTH", 1, {T("ab ")}},
      {"CHAR_LENGTH", 1, {T("abc")}},
      {"LOWER", 1, {T("AbC")}},
      {"OCTET_LENGTH", 1, {T("abcd")}},
      {"POSITION", 1, {T("b "), T("abc")}},
      {"SUBSTRING", 1, {T("abcdef"), I(2), I(2)}},
      {"UPPER", 1, {T("abc")}},
  };
  return all;
}

class SqliteFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(env.connect(":memory:"), SQL_SUCCESS);
    // Replaces the current time set by the SqliteEnv constructor, so CURDATE and NOW give the same
    // result on both sides.
    env.statement.clock = kClock;
    // DATABASE and USER read the connection, so the name and the UID attribute are set here and
    // repeated for the direct side.
    env.dconn.database_name = const_cast<char *>("sales");
    ASSERT_EQ(
        parse_connection_string(&env.dconn.connect_attributes, env.memory, "UID=alice", SQL_NTS, 0),
        QN_OK);
  }
  SqliteEnv env;
};

// The row macros expand to one check per function of the library, so a function added there
// without a case fails this test by name. The 92: prefix keeps the two families apart; otherwise a
// case for the plain CHAR_LENGTH would hide a missing SQL-92 one.
TEST_F(SqliteFunctions, EveryCatalogueFunctionHasACase) {
  std::set<std::string> covered;
  for (const Case &c : cases()) covered.insert(std::string(c.sql92 ? "92:" : "") + c.name);
  covered.insert("CONVERT");  // ConvertIsTheBackEndsOwn
#define QN_EXPECT_ROW(name, id) EXPECT_TRUE(covered.count(#name)) << #name;
#define QN_EXPECT_ROW92(name, id) EXPECT_TRUE(covered.count("92:" #name)) << #name;
  QN_FUNCTION_ROWS(QN_EXPECT_ROW)
  QN_SQL92_FUNCTION_ROWS(QN_EXPECT_ROW92)
#undef QN_EXPECT_ROW
#undef QN_EXPECT_ROW92
}

// Accepted differences: none in the values. CONVERT is left out of the
// comparison because execute_function gives no result for it (the library
// leaves the conversion to the caller); the back end's own conversion is
// checked in ConvertIsTheBackEndsOwn. Dates, times, timestamps and exact
// numerics come back as texts (as_stored), which is the back end's result
// rule, not a difference of value.
// Each case runs as given and once more with each argument in turn NULL (a
// keyword argument excepted), in a column of the same declared type.
TEST_F(SqliteFunctions, ColumnsGiveWhatExecuteFunctionGivesOnLiterals) {
  // A case with four ordinary arguments, such as INSERT, becomes five variants: the original and
  // one with each argument NULL. The keyword of EXTRACT is skipped, which leaves two.
  std::vector<Case> variants;
  for (const Case &c : cases()) {
    variants.push_back(c);
    for (size_t i = 0; i < c.args.size(); i++) {
      if (c.args[i].keyword) continue;
      Case v = c;
      Arg null_arg = Null();
      // Keeps the declared type, so the function sees a NULL from the same kind of column as in
      // the original case.
      null_arg.decl = c.args[i].decl;
      v.args[i] = null_arg;
      variants.push_back(v);
    }
  }
  // All tables live in one in-memory database for the whole test, so the counter gives each its
  // own name.
  int n = 0;
  for (const Case &c : variants) {
    std::string fn = std::string(c.sql92 ? "qnfn92_" : "qnfn_") + lower(c.name);
    std::string table = "a" + std::to_string(n++), columns, values, call;
    // For LEFT with 'abcdef' and 2 this gives the columns c0 TEXT, c1 INTEGER, the values
    // 'abcdef', 2 and the call c0, c1.
    for (size_t i = 0; i < c.args.size(); i++) {
      columns += (i ? ", c" : "c") + std::to_string(i) + " " + c.args[i].decl;
      values += (i ? ", " : "") + c.args[i].literal;
      call += (i ? ", c" : "c") + std::to_string(i);
    }
    Rows got;
    // A function without arguments needs no table, and a CREATE TABLE with no columns would be a
    // syntax error.
    if (c.args.empty()) {
      got = env.rows("SELECT " + fn + "()");
    } else {
      env.ok("CREATE TABLE " + table + "(" + columns + ")");
      env.ok("INSERT INTO " + table + " VALUES (" + values + ")");
      got = env.rows("SELECT " + fn + "(" + call + ") FROM " + table);
    }

    // A new environment for each variant, so no diagnostics or memory carry over from the one
    // before.
    qntest::ExecEnv direct;
    direct.statement.clock = kClock;
    direct.connection.database_name = const_cast<char *>("sales");
    ASSERT_EQ(parse_connection_string(&direct.connection.connect_attributes, direct.memory,
                                      "UID=alice", SQL_NTS, 0),
              QN_OK);
    direct.ctx.evaluate = passed_through;
    // Declared outside the guarded call, because the result may point into the arguments and is
    // read after it.
    std::deque<Value> arena;
    std::vector<Value *> args;
    for (const Arg &a : c.args)
      args.push_back(static_cast<Value *>(a.direct(arena, direct.memory)));
    int32_t id = sql92_get_function_id(c.name, c.sql92);
    const FunctionInfo *info = sql92_get_function_info(id);
    // Fatal, because the direct call below needs the function's entry.
    ASSERT_NE(info, nullptr) << c.name;
    Value *result = nullptr;
    // A library error leaves execute_function by a jump, which run_guarded turns into a nonzero
    // return. The result is set through the captured reference when no jump happens.
    int jumped = direct.run_guarded([&] {
      result = execute_function(info, &direct.ctx, (int32_t)args.size(), args.data(), 0, nullptr);
    });
    ASSERT_EQ(jumped, 0) << c.name << ": " << direct.last_message();
    // The whole result must be one row with one cell, so an extra row fails too.
    EXPECT_EQ(got, (Rows{{as_stored(result)}})) << fn << " on " << values;
  }
}

// The expected texts fix the conversion rules: 2.75 to SQL_BIGINT drops the fraction and gives 2,
// '2.50' to SQL_NUMERIC loses its last zero, a date gains midnight as a timestamp, and a timestamp
// is cut to its date or time part. Both SQL_DATE and the SQL_TYPE_TIME form of the names are
// accepted. NULL stays NULL.
TEST_F(SqliteFunctions, ConvertIsTheBackEndsOwn) {
  struct Conversion {
    const char *value, *type, *expected;
  } conversions[] = {
      {"5", "'SQL_VARCHAR'", "C:5"},
      {"'12'", "'SQL_INTEGER'", "I:12"},
      {"2.75", "'SQL_BIGINT'", "I:2"},
      {"'2.50'", "'SQL_NUMERIC'", "C:2.5"},
      {"7", "'SQL_DOUBLE'", "D:7"},
      {"'2024-01-31 10:00:00'", "'SQL_DATE'", "C:2024-01-31"},
      {"'2024-01-31'", "'SQL_TIMESTAMP'", "C:2024-01-31 00:00:00"},
      {"'2024-01-31 10:20:30'", "'SQL_TYPE_TIME'", "C:10:20:30"},
      {"NULL", "'SQL_INTEGER'", "NULL"},
  };
  for (const Conversion &c : conversions)
    EXPECT_EQ(env.rows(std::string("SELECT qnfn_convert(") + c.value + ", " + c.type + ")"),
              (Rows{{c.expected}}))
        << c.value << " " << c.type;
}

// Each statement must fail with the library's SQLSTATE and exactly one diagnostic record, so
// SQLite's own error does not add a second. In the TIMESTAMPADD row 2024 + 30744 is 32768, one
// more than the 16-bit year of an ODBC timestamp can hold.
TEST_F(SqliteFunctions, LibraryErrorsKeepTheirSqlstate) {
  struct Failure {
    const char *sql, *state, *message;
  } failures[] = {
      {"SELECT qnfn_mod(5, 0)", "22012", "Division by zero"},
      {"SELECT qnfn_sqrt(-1.0)", "HY000", "DOMAIN error"},
      {"SELECT qnfn_year(x'00')", "07006", "Restricted data type attribute violation"},
      {"SELECT qnfn_timestampadd('SQL_TSI_YEAR', 30744, '2024-01-01 00:00:00')", "22008",
       "Datetime field overflow"},
      {"SELECT qnfn_convert(1, 'SQL_GUID')", "HY004", "CONVERT"},
      {"SELECT qnfn_convert('abc', 'SQL_INTEGER')", "22018", "Invalid character value"},
      {"SELECT qnfn_convert('noon', 'SQL_DATE')", "22007", "Invalid datetime format"},
  };
  for (const Failure &f : failures) {
    // run() clears the error header first, so the state and the record count belong to this
    // statement alone.
    EXPECT_EQ(env.run(f.sql), SQL_ERROR) << f.sql;
    EXPECT_EQ(env.state(), f.state) << f.sql << ": " << env.message();
    EXPECT_NE(env.message().find(f.message), std::string::npos) << env.message();
    EXPECT_EQ(env.error->record_count, 1) << f.sql;
  }
  // An error on a later row is posted at fetch; the statement before it ran.
  env.ok("CREATE TABLE d(x INTEGER)");
  env.ok("INSERT INTO d VALUES (1), (0)");
  // The first row computes 10 mod 1 and the second 10 mod 0. SQLite works out rows as they are
  // stepped, so running the statement succeeds and the division fails later.
  ASSERT_EQ(env.run("SELECT qnfn_mod(10, x) FROM d"), SQL_SUCCESS);
  Value *row[1];
  // Fetches by hand, since take_rows() would record the expected error as a test failure.
  EXPECT_EQ(B().fetch(env.stmt, env.memory, row, &env.statement, env.error), SQL_SUCCESS);
  EXPECT_EQ(SqliteEnv::render(row[0]), "I:0");
  EXPECT_EQ(B().fetch(env.stmt, env.memory, row, &env.statement, env.error), SQL_ERROR);
  EXPECT_EQ(env.state(), "22012");
}

TEST_F(SqliteFunctions, ConnectionAndClockComeFromTheRunningStatement) {
  // The clock falls at noon UTC on 1 June 2024, so the year is 2024 in every time zone. The date
  // goes from one function into the other as a text.
  EXPECT_EQ(env.rows("SELECT qnfn_user(), qnfn_database(), qnfn_year(qnfn_curdate())"),
            (Rows{{"C:alice", "C:sales", "I:2024"}}));
  // Changed after the connection was made, so the next statement shows that the values are read
  // when it runs. Clock 0 is the start of 1970 in UTC but still 1969 further west, hence the
  // comparison with <= 1970, which SQLite returns as 1. A missing database name gives NULL.
  env.statement.clock = 0;
  env.dconn.database_name = nullptr;
  EXPECT_EQ(env.rows("SELECT qnfn_database(), qnfn_year(qnfn_now()) <= 1970"),
            (Rows{{"NULL", "I:1"}}));
}

}  // namespace
