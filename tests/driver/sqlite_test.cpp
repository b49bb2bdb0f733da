// The SQLite back end through its interface: connecting, values both ways,
// description, transactions, timeouts and cancels, errors, threads.
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <thread>

#include "sqlite_fixture.h"
#include "support/failalloc.h"

using qntest::B;
using qntest::Rows;
using qntest::SqliteEnv;

namespace {

// True when stat succeeds on the path. Any stat failure, including a missing directory on the way,
// counts as not existing.
bool exists(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

TEST(SqliteConnect, CreatesTheFileAndOpensMemoryDatabases) {
  SqliteEnv env;
  // The absence is checked first, because otherwise a file already there would make the check
  // after connecting pass for the wrong reason. The second check comes before any SQL runs, so it
  // is the connect itself that has to create the file.
  ASSERT_FALSE(exists(env.path("new.db")));
  ASSERT_EQ(env.connect("new.db"), SQL_SUCCESS) << env.message();
  EXPECT_TRUE(exists(env.path("new.db")));
  env.ok("CREATE TABLE t(a INTEGER)");
  env.disconnect();

  SqliteEnv mem;
  ASSERT_EQ(mem.connect(":memory:"), SQL_SUCCESS) << mem.message();
  mem.ok("CREATE TABLE t(a INTEGER)");
  EXPECT_EQ(mem.rows("SELECT count(*) FROM t"), (Rows{{"I:0"}}));
  // The special name must reach SQLite as it is. If it were treated as a file name, a file called
  // ":memory:" would appear in the environment's directory.
  EXPECT_FALSE(exists(mem.path(":memory:")));
}

TEST(SqliteConnect, ReadOnlyRefusesWritesAndMissingFiles) {
  SqliteEnv env;
  ASSERT_EQ(env.connect("ro.db"), SQL_SUCCESS);
  env.ok("CREATE TABLE t(a INTEGER)");
  env.ok("INSERT INTO t VALUES (1)");
  env.disconnect();

  // The third argument 1 asks for a read-only connection. The file and its row have to be made by
  // a writable connection first, since a read-only one does not create a database, as the
  // missing.db part below checks.
  ASSERT_EQ(env.connect("ro.db", 1), SQL_SUCCESS) << env.message();
  EXPECT_EQ(env.rows("SELECT a FROM t"), (Rows{{"I:1"}}));
  EXPECT_EQ(env.run("INSERT INTO t VALUES (2)"), SQL_ERROR);
  EXPECT_EQ(env.state(), "25000");
  EXPECT_NE(env.message().find("readonly database"), std::string::npos) << env.message();
  // The driver's own SQLSTATE and the engine's result code travel side by side: the state is
  // mapped to 25000 while native still carries SQLite's number.
  EXPECT_EQ(env.native(), SQLITE_READONLY);
  env.disconnect();

  EXPECT_EQ(env.connect("missing.db", 1), SQL_ERROR);
  EXPECT_EQ(env.state(), "08001");
  EXPECT_NE(env.message().find("unable to open database file"), std::string::npos);
  EXPECT_FALSE(exists(env.path("missing.db")));
  // A failed connect has to leave the handle null, so that no half-made connection is left for the
  // caller to use or close.
  EXPECT_EQ(env.conn, nullptr);
}

TEST(SqliteConnect, RefusesBadSettings) {
  struct Case {
    const char *database, *busy, *state;
  } cases[] = {{"", nullptr, "08001"}, {"a.db", "soon", "HY024"}, {"a.db", "-1", "HY024"}};
  for (const Case &c : cases) {
    SqliteEnv env;
    if (*c.database) {
      EXPECT_EQ(env.connect(c.database, 0, c.busy), SQL_ERROR);
    } else {
      env.settings_map.clear();
      // This case skips the fixture's connect and hands the back end value-initialized settings
      // directly, so nothing the fixture would fill in can hide the refusal.
      qn_settings s{};
      EXPECT_EQ(B().connect(&s, env.error, &env.conn), SQL_ERROR);
    }
    EXPECT_EQ(env.state(), c.state) << c.database << " " << (c.busy ? c.busy : "");
  }
}

// One column of a declared type, a parameter in, the value read back.
struct RoundTrip {
  const char *decl;
  // Called with the environment just before the insert, so the Value is made by the same SqliteEnv
  // that binds it. A ready-made Value could not sit in the table of cases in this way.
  std::function<Value *(SqliteEnv &)> param;
  std::string expected;
};

TEST(SqliteValues, EveryValueTypeComesBackExactly) {
  SqliteEnv env;
  ASSERT_EQ(env.connect("v.db"), SQL_SUCCESS);
  auto date = [](SqliteEnv &e) {
    Value *v = e.make(VT_DATE);
    v->data.date_value = {2024, 2, 29};
    return v;
  };
  auto time_of_day = [](SqliteEnv &e) {
    Value *v = e.make(VT_TIME);
    v->data.time_value = {23, 59, 58};
    return v;
  };
  // Returns a maker for one fraction, counted in nanoseconds: 500000000 reads back as .500000000.
  // The inner lambda captures the fraction by value because it runs after stamp has returned.
  auto stamp = [](uint32_t fraction) {
    return [fraction](SqliteEnv &e) {
      Value *v = e.make(VT_TIMESTAMP);
      v->data.timestamp_value = {1999, 12, 31, 23, 59, 59, fraction};
      return v;
    };
  };
  // The length 6 is needed because construction from the literal alone would stop at the first
  // zero byte and keep just "a". With it the bytes are 61 00 62 00 00 63, which is the BLOB result
  // expected below.
  std::string zeros("a\0b\0\0c", 6);
  // The declared type mostly decides what comes back: integer 3 in a REAL column reads as D:3. An
  // INTEGER column still gives a bigint for 5000000000, which does not fit 32 bits. A NUMERIC
  // without precision takes its scale from the value, so 2.5 gives N(38,1) and 1e20 gives N(38,0).
  // With no declared type, the stored value decides.
  const RoundTrip cases[] = {
      {"INTEGER", [](SqliteEnv &e) { return e.integer(-42); }, "I:-42"},
      {"INTEGER", [](SqliteEnv &e) { return e.bigint(5000000000LL); }, "B:5000000000"},
      {"SMALLINT", [](SqliteEnv &e) { return e.integer(7); }, "I:7"},
      {"BIGINT", [](SqliteEnv &e) { return e.integer(7); }, "B:7"},
      {"BIGINT", [](SqliteEnv &e) { return e.bigint(INT64_MIN); }, "B:-9223372036854775808"},
      {"DOUBLE", [](SqliteEnv &e) { return e.dbl(0.1); }, "D:0.10000000000000001"},
      {"REAL", [](SqliteEnv &e) { return e.integer(3); }, "D:3"},
      {"BOOLEAN",
       [](SqliteEnv &e) {
         Value *v = e.make(VT_BIT);
         v->data.int_value = 1;
         return v;
       },
       "b:1"},
      {"NUMERIC TEXT(10,2)", [](SqliteEnv &e) { return e.numeric("12.30", 10, 2); },
       "N(10,2):12.3"},
      {"DECIMAL TEXT(38,18)",
       [](SqliteEnv &e) { return e.numeric("-12345678901234567890.123456789012345678", 38, 18); },
       "N(38,18):-12345678901234567890.123456789012345678"},
      {"NUMERIC TEXT(5,0)", [](SqliteEnv &e) { return e.integer(99999); }, "N(5,0):99999"},
      {"NUMERIC(10,2)", [](SqliteEnv &e) { return e.dbl(2.5); }, "N(10,2):2.5"},
      {"NUMERIC(10,3)", [](SqliteEnv &e) { return e.integer(12); }, "N(10,3):12"},
      {"NUMERIC", [](SqliteEnv &e) { return e.dbl(2.5); }, "N(38,1):2.5"},
      {"NUMERIC TEXT(38,2)", [](SqliteEnv &e) { return e.dbl(1e20); },
       "N(38,2):100000000000000000000"},
      {"NUMERIC TEXT(10,4)", [](SqliteEnv &e) { return e.dbl(0.5); }, "N(10,4):0.5"},
      {"NUMERIC", [](SqliteEnv &e) { return e.text("0.10"); }, "N(38,1):0.1"},
      {"DECIMAL", [](SqliteEnv &e) { return e.dbl(1e20); }, "N(38,0):100000000000000000000"},
      {"DATE", date, "d:2024-02-29"},
      {"TIME", time_of_day, "t:23:59:58"},
      {"TIMESTAMP", stamp(0), "T:1999-12-31 23:59:59.000000000"},
      {"TIMESTAMP", stamp(500000000), "T:1999-12-31 23:59:59.500000000"},
      {"TIMESTAMP", stamp(123456789), "T:1999-12-31 23:59:59.123456789"},
      {"DATETIME", [](SqliteEnv &e) { return e.text("2001-02-03"); },
       "T:2001-02-03 00:00:00.000000000"},
      {"VARCHAR(20)", [](SqliteEnv &e) { return e.text("O'Brien"); }, "C:O'Brien"},
      {"TEXT", [](SqliteEnv &e) { return e.text(""); }, "C:"},
      {"BLOB", [&](SqliteEnv &e) { return e.bytes(zeros); }, "X:610062000063"},
      {"VARBINARY(8)", [](SqliteEnv &e) { return e.bytes(std::string("\0\xff", 2)); }, "X:00FF"},
      {"INTEGER", [](SqliteEnv &e) { return e.null(); }, "NULL"},
      {"DATE", [](SqliteEnv &e) { return e.null(); }, "NULL"},
      {"", [](SqliteEnv &e) { return e.text("12"); }, "C:12"},
      {"", [](SqliteEnv &e) { return e.dbl(1.5); }, "D:1.5"},
  };
  int n = 0;
  for (const RoundTrip &c : cases) {
    // Every case gets its own table, t0, t1 and so on, because the declared type is the thing
    // under test and one connection serves all the cases.
    std::string table = "t" + std::to_string(n++);
    env.ok("CREATE TABLE " + table + "(c " + c.decl + ")");
    env.ok("INSERT INTO " + table + " VALUES (?)", {c.param(env)});
    EXPECT_EQ(env.rows("SELECT c FROM " + table), (Rows{{c.expected}})) << c.decl;
  }
}

TEST(SqliteValues, NumericsStayExactAtEveryScale) {
  SqliteEnv env;
  ASSERT_EQ(env.connect(":memory:"), SQL_SUCCESS);
  unsigned seed = 20270101;
  // The seed is fixed and goes into the trace with the scale, so a failing number can be produced
  // again with the same rand.
  srand(seed);
  for (int scale = 0; scale <= 20; scale++) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " scale " + std::to_string(scale));
    // TEXT inside the type name gives the column SQLite's text affinity. A plain NUMERIC column
    // would turn long digit strings into a double and lose everything past about 15 digits; the
    // typeof check below confirms that text is what was stored.
    env.ok("CREATE TABLE n" + std::to_string(scale) + "(c NUMERIC TEXT(38," +
           std::to_string(scale) + "))");
    for (int k = 0; k < 10; k++) {
      std::string digits = k % 2 ? "-" : "";
      // Gives 1 to 37 - scale whole digits, so whole and fraction digits together stay within 37
      // of the 38 allowed. At scale 20 that is 1 to 17 whole digits followed by 20 after the
      // point.
      int whole = 1 + rand() % (37 - scale);
      for (int i = 0; i < whole; i++) digits += (char)('0' + rand() % 10);
      if (scale > 0) digits += ".";
      for (int i = 0; i < scale; i++) digits += (char)('0' + rand() % 10);
      Value *in = env.numeric(digits.c_str(), 38, scale);
      char want[QN_TEXT_SIZE_NUMERIC];
      // The expected text is made from the parsed value and not from the random digits, which may
      // have leading or trailing zeros that the normal form does not keep.
      numeric_to_string(&in->data.numeric_value, want, sizeof want, nullptr);
      // The table is emptied before each insert, so the select below returns exactly the value of
      // this round.
      env.ok("DELETE FROM n" + std::to_string(scale));
      env.ok("INSERT INTO n" + std::to_string(scale) + " VALUES (?)", {in});
      Rows got = env.rows("SELECT c, typeof(c) FROM n" + std::to_string(scale));
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0][0], "N(38," + std::to_string(scale) + "):" + want) << digits;
      EXPECT_EQ(got[0][1], "C:text");
    }
  }
}

TEST(SqliteValues, DatetimesAreStoredAsIsoTexts) {
  SqliteEnv env;
  ASSERT_EQ(env.connect(":memory:"), SQL_SUCCESS);
  env.ok("CREATE TABLE t(ts TIMESTAMP, d DATE, t TIME)");
  Value *ts = env.make(VT_TIMESTAMP);
  ts->data.timestamp_value = {2024, 1, 31, 10, 20, 30, 120000000};
  Value *d = env.make(VT_DATE);
  d->data.date_value = {5, 6, 7};
  Value *t = env.make(VT_TIME);
  t->data.time_value = {1, 2, 3};
  env.ok("INSERT INTO t VALUES (?, ?, ?)", {ts, d, t});
  // Concatenating an empty string makes each column an expression without a declared type, so the
  // stored text comes back as it is instead of being decoded into a date or time. The fraction
  // 120000000 is stored as .12 and the year 5 as 0005.
  EXPECT_EQ(env.rows("SELECT ts || '', d || '', t || '' FROM t"),
            (Rows{{"C:2024-01-31 10:20:30.12", "C:0005-06-07", "C:01:02:03"}}));
}

TEST(SqliteValues, IntervalsAreBoundAsTheirSqlText) {
  SqliteEnv env;
  ASSERT_EQ(env.connect(":memory:"), SQL_SUCCESS);
  Value *iv = env.make(VT_INTERVAL_YM);
  iv->data.interval_value.interval_type = SQL_IS_YEAR_TO_MONTH;
  iv->data.interval_value.intval.year_month.year = 1;
  iv->data.interval_value.intval.year_month.month = 2;
  iv->leading_precision = 2;
  char want[QN_TEXT_SIZE_INTERVAL];
  interval_as_text(iv, want, 1);
  // SQLite has no interval type, so the value read back is character data. It is compared with
  // what interval_as_text gives for the same Value.
  EXPECT_EQ(env.rows("SELECT ?", {iv}), (Rows{{std::string("C:") + want}}));
  // rfind with position 0 can match only at the start, which makes this a test for the prefix.
  EXPECT_EQ(std::string(want).rfind("INTERVAL", 0), 0u) << want;
}

TEST(SqliteValues, LongValuesGoThroughLongBuffersBothWays) {
  SqliteEnv env;
  ASSERT_EQ(env.connect("long.db"), SQL_SUCCESS);
  std::string text;
  // The numbered lines make each part of the text different, so a lost, repeated or swapped piece
  // shows. The 17 extra bytes take the minimum length past an even megabyte.
  for (int i = 0; text.size() < (1u << 20) + 17; i++) text += "line " + std::to_string(i) + "\n";
  std::string blob;
  // The pattern repeats every 251 bytes, which does not divide any power of two, so pieces of such
  // sizes cannot be exchanged unnoticed. It also contains zero bytes, which a copy that treats the
  // data as a C string would stop at.
  for (size_t i = 0; i < (1u << 20) + 3; i++) blob += (char)(i % 251);
  env.ok("CREATE TABLE t(c TEXT, b BLOB, small TEXT)");
  // The second argument is 0 for character data and 1 for binary.
  env.ok("INSERT INTO t VALUES (?, ?, ?)",
         {env.long_value(text, 0), env.long_value(blob, 1), env.long_value("short", 0)});
  ASSERT_EQ(env.run("SELECT c, b, small, length(c), length(b) FROM t"), SQL_SUCCESS);
  std::vector<std::vector<Value *>> rows;
  ASSERT_EQ(env.fetch_all(rows), SQL_SUCCESS) << env.message();
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0][0]->value_type, VT_LONG_CHAR);
  // Comparing inside EXPECT_TRUE keeps a failure from printing both megabyte strings.
  EXPECT_TRUE(SqliteEnv::long_text(rows[0][0]) == text);
  ASSERT_EQ(rows[0][1]->value_type, VT_LONG_BINARY);
  EXPECT_TRUE(SqliteEnv::long_text(rows[0][1]) == blob);
  EXPECT_EQ(SqliteEnv::render(rows[0][2]), "C:short");
  // SQLite's length counts characters for text and bytes for a blob. The text is plain ASCII, so
  // both agree with size().
  EXPECT_EQ(SqliteEnv::render(rows[0][3]), "I:" + std::to_string(text.size()));
  EXPECT_EQ(SqliteEnv::render(rows[0][4]), "I:" + std::to_string(blob.size()));
}

TEST(SqliteValues, StoredTextsThatAreNotTheirTypeAreFetchErrors) {
  struct Case {
    // stored is an SQL literal pasted into the INSERT, quotes included. The unquoted 20240131 is
    // therefore stored as an integer, and it has to be refused as a date just like a badly formed
    // text.
    const char *decl, *stored, *state;
  } cases[] = {{"DATE", "'31/01/2024'", "22007"},
               {"TIMESTAMP", "'2024-01-31 25:00:00'", "22007"},
               {"TIME", "'noon'", "22007"},
               {"DATE", "20240131", "22007"},
               {"NUMERIC TEXT(10,2)", "'12,5'", "22018"}};
  for (const Case &c : cases) {
    SqliteEnv env;
    ASSERT_EQ(env.connect(":memory:"), SQL_SUCCESS);
    env.ok(std::string("CREATE TABLE t(c ") + c.decl + ")");
    env.ok(std::string("INSERT INTO t VALUES (") + c.stored + ")");
    // SQLite takes these values into the columns without complaint, so the insert and the execute
    // succeed and the error appears only when the row is fetched and converted.
    ASSERT_EQ(env.run("SELECT c FROM t"), SQL_SUCCESS);
    std::vector<std::vector<Value *>> rows;
    EXPECT_EQ(env.fetch_all(rows), SQL_ERROR) << c.decl << " " << c.stored;
    EXPECT_EQ(env.state(), c.state) << c.decl << " " << c.stored;
  }
}

TEST(SqliteDescribe, ColumnsAreDescribedFromTheirDeclaredTypes) {
  SqliteEnv env;
  ASSERT_EQ(env.connect(":memory:"), SQL_SUCCESS);
  env.ok(
      "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, b BIGINT NOT NULL, d DOUBLE, "
      "n NUMERIC TEXT(10,2), m DECIMAL(7,3), vc VARCHAR(40), ch CHAR(3), tx TEXT, bl BLOB, "
      "vb VARBINARY(16), dt DATE, tm TIME, ts TIMESTAMP, f BOOLEAN)");
  // Some expected values are not visible in the CREATE TABLE. The id column takes no nulls because
  // INTEGER PRIMARY KEY is the rowid. TIMESTAMP has size 29: 19 characters down to the seconds, a
  // point and 9 digits. "NUMERIC TEXT(10,2)" is reported without the word TEXT.
  struct Want {
    const char *name, *type_name;
    SQLSMALLINT sql_type;
    SQLULEN size;
    SQLSMALLINT digits, nullable;
    int autoinc;
  } want[] = {
      {"id", "INTEGER", SQL_INTEGER, 10, 0, SQL_NO_NULLS, 1},
      {"b", "BIGINT", SQL_BIGINT, 19, 0, SQL_NO_NULLS, 0},
      {"d", "DOUBLE", SQL_DOUBLE, 15, 0, SQL_NULLABLE, 0},
      {"n", "NUMERIC(10,2)", SQL_NUMERIC, 10, 2, SQL_NULLABLE, 0},
      {"m", "DECIMAL(7,3)", SQL_DECIMAL, 7, 3, SQL_NULLABLE, 0},
      {"vc", "VARCHAR(40)", SQL_VARCHAR, 40, 0, SQL_NULLABLE, 0},
      {"ch", "CHAR(3)", SQL_CHAR, 3, 0, SQL_NULLABLE, 0},
      {"tx", "TEXT", SQL_LONGVARCHAR, 2147483647, 0, SQL_NULLABLE, 0},
      {"bl", "BLOB", SQL_LONGVARBINARY, 2147483647, 0, SQL_NULLABLE, 0},
      {"vb", "VARBINARY(16)", SQL_VARBINARY, 16, 0, SQL_NULLABLE, 0},
      {"dt", "DATE", SQL_TYPE_DATE, 10, 0, SQL_NULLABLE, 0},
      {"tm", "TIME", SQL_TYPE_TIME, 8, 0, SQL_NULLABLE, 0},
      {"ts", "TIMESTAMP", SQL_TYPE_TIMESTAMP, 29, 9, SQL_NULLABLE, 0},
      {"f", "BOOLEAN", SQL_BIT, 1, 0, SQL_NULLABLE, 0},
  };
  const std::string sql = "SELECT * FROM t";
  // The statement is only prepared and never executed, so the descriptions have to come from the
  // declared types alone.
  ASSERT_EQ(B().prepare(env.conn, sql.data(), sql.size(), env.error, &env.stmt), SQL_SUCCESS);
  // This has to stop the test on a mismatch, because the loop below runs to column_count and would
  // read past the end of want if there were more columns.
  ASSERT_EQ(B().column_count(env.stmt), (int32_t)(sizeof want / sizeof want[0]));
  EXPECT_EQ(B().param_count(env.stmt), 0);
  for (int32_t i = 0; i < B().column_count(env.stmt); i++) {
    qn_column_info info;
    B().describe(env.stmt, i, &info);
    const Want &w = want[i];
    EXPECT_STREQ(info.name, w.name);
    EXPECT_STREQ(info.type_name, w.type_name) << w.name;
    EXPECT_STREQ(info.table_name, "t") << w.name;
    EXPECT_EQ(info.sql_type, w.sql_type) << w.name;
    EXPECT_EQ(info.column_size, w.size) << w.name;
    EXPECT_EQ(info.decimal_digits, w.digits) << w.name;
    EXPECT_EQ(info.nullable, w.nullable) << w.name;
    EXPECT_EQ(info.auto_increment, w.autoinc) << w.name;
  }
}

TEST(SqliteDescribe, NamesOutsideTheMappingFollowSqliteAffinity) {
  SqliteEnv env;
  ASSERT_EQ(env.connect(":memory:"), SQL_SUCCESS);
  // SQLite accepts any type name and looks for words inside it: CHAR in NVARCHAR, INT in UNSIGNED
  // BIG INT, BLOB in MEDIUMBLOB, FLOA in FLOAT8. STRING contains none of these words and is
  // expected as VARCHAR of size 255.
  env.ok("CREATE TABLE t(a NVARCHAR(20), b UNSIGNED BIG INT, c STRING, d MEDIUMBLOB, e FLOAT8)");
  const struct {
    SQLSMALLINT type;
    SQLULEN size;
  } want[] = {{SQL_VARCHAR, 20},
              {SQL_INTEGER, 10},
              {SQL_VARCHAR, 255},
              {SQL_LONGVARBINARY, 2147483647},
              {SQL_DOUBLE, 15}};
  const std::string sql = "SELECT * FROM t";
  ASSERT_EQ(B().prepare(env.conn, sql.data(), sql.size(), env.error, &env.stmt), SQL_SUCCESS);
  for (int32_t i = 0; i < 5; i++) {
    qn_column_info info;
    B().describe(env.stmt, i, &info);
    EXPECT_EQ(info.sql_type, want[i].type) << i;
    EXPECT_EQ(info.column_size, want[i].size) << i;
  }
  env.ok("INSERT INTO t VALUES ('x', 5000000000, 'y', x'01', 1.5)");
  // The description does not limit the value: column b is described as SQL_INTEGER, yet 5000000000
  // still comes back whole as a bigint.
  EXPECT_EQ(env.rows("SELECT * FROM t"), (Rows{{"C:x", "B:5000000000", "C:y", "X:01", "D:1.5"}}));
}

TEST(SqliteDescribe, ExpressionsAreDescribedByTheFirstRowAfterExecute) {
  SqliteEnv env;
  ASSERT_EQ(env.connect(":memory:"), SQL_SUCCESS);
  const std::string sql = "SELECT 1, 5000000000, 2.5, 'abc', x'00', NULL, ? AS p";
  ASSERT_EQ(B().prepare(env.conn, sql.data(), sql.size(), env.error, &env.stmt), SQL_SUCCESS);
  EXPECT_EQ(B().param_count(env.stmt), 1);
  qn_column_info info;
  // Expressions have no declared type, so before the first run all seven are reported as VARCHAR
  // with unknown nullability and no table.
  for (int32_t i = 0; i < 7; i++) {
    B().describe(env.stmt, i, &info);
    EXPECT_EQ(info.sql_type, SQL_VARCHAR) << i;
    EXPECT_EQ(info.nullable, SQL_NULLABLE_UNKNOWN);
    EXPECT_STREQ(info.table_name, "");
  }
  B().describe(env.stmt, 6, &info);
  EXPECT_STREQ(info.name, "p");
  Value *p = env.integer(3);
  // Once execute returns, the descriptions follow the values of the first row, so that row must
  // already have been reached. The NULL column gives no type and stays VARCHAR.
  ASSERT_EQ(B().execute(env.stmt, &p, 1, &env.statement, env.error), SQL_SUCCESS);
  const SQLSMALLINT after[] = {SQL_INTEGER,   SQL_BIGINT,  SQL_DOUBLE, SQL_VARCHAR,
                               SQL_VARBINARY, SQL_VARCHAR, SQL_INTEGER};
  for (int32_t i = 0; i < 7; i++) {
    B().describe(env.stmt, i, &info);
    EXPECT_EQ(info.sql_type, after[i]) << i;
  }
  // The row looked at for the descriptions must still be delivered by the first fetch; none may be
  // lost by looking ahead.
  EXPECT_EQ(env.take_rows(),
            (Rows{{"I:1", "B:5000000000", "D:2.5", "C:abc", "X:00", "NULL", "I:3"}}));
}

// A statement prepared once and run again after its table was made anew
// with other columns: SQLite compiles it again, and the count, the
// descriptions and the values read all follow the new columns.
TEST(SqliteDescribe, ColumnsFollowTheTableWhenItChangesBetweenRuns) {
  SqliteEnv env;
  ASSERT_EQ(env.connect(":memory:"), SQL_SUCCESS);
  env.ok("CREATE TABLE t(a INTEGER, b VARCHAR(10))");
  env.ok("INSERT INTO t VALUES (1, 'x')");
  const std::string sql = "SELECT * FROM t";
  // Kept apart from env.stmt, because env.ok leaves its own statement there and would take the
  // place of the one that has to survive the table changes.
  qn_bstmt *held = nullptr;
  ASSERT_EQ(B().prepare(env.conn, sql.data(), sql.size(), env.error, &held), SQL_SUCCESS);
  auto run_held = [&]() {
    ClearErrorHeader(env.error);
    EXPECT_EQ(B().execute(held, nullptr, 0, &env.statement, env.error), SQL_SUCCESS)
        << env.message();
    // take_rows reads from env.stmt, so the held statement is put there for the read and taken out
    // again straight after. Without the second swap the next env.ok would work on the held
    // statement.
    std::swap(env.stmt, held);
    Rows rows = env.take_rows();
    std::swap(env.stmt, held);
    return rows;
  };
  EXPECT_EQ(run_held(), (Rows{{"I:1", "C:x"}}));
  EXPECT_EQ(run_held(), (Rows{{"I:1", "C:x"}}));

  // The held statement has to be at rest here, since SQLite refuses to drop a table while a read
  // on it is still in progress.
  env.ok("DROP TABLE t");
  env.ok("CREATE TABLE t(a DATE, b NUMERIC TEXT(5,2), c BOOLEAN)");
  env.ok("INSERT INTO t VALUES ('2024-01-02', '1.25', 1)");
  EXPECT_EQ(run_held(), (Rows{{"d:2024-01-02", "N(5,2):1.25", "b:1"}}));
  // Checked after the run, when the count has gone from two to three. It must stop the test on a
  // mismatch because the loop below describes three columns.
  ASSERT_EQ(B().column_count(held), 3);
  const struct {
    SQLSMALLINT type;
    SQLULEN size;
    SQLSMALLINT digits;
  } want[] = {{SQL_TYPE_DATE, 10, 0}, {SQL_NUMERIC, 5, 2}, {SQL_BIT, 1, 0}};
  for (int32_t i = 0; i < 3; i++) {
    qn_column_info info;
    B().describe(held, i, &info);
    EXPECT_EQ(info.sql_type, want[i].type) << i;
    EXPECT_EQ(info.column_size, want[i].size) << i;
    EXPECT_EQ(info.decimal_digits, want[i].digits) << i;
  }

  // Fewer columns again, of another type once more.
  env.ok("DROP TABLE t");
  env.ok("CREATE TABLE t(a DOUBLE)");
  env.ok("INSERT INTO t VALUES (2)");
  EXPECT_EQ(run_held(), (Rows{{"D:2"}}));
  EXPECT_EQ(B().column_count(held), 1);
  // held is not in env.stmt at this point, so the test finalizes it itself while the connection is
  // still open.
  B().finalize(held);
}

TEST(SqliteStatements, RowCountsAndReruns) {
  SqliteEnv env;
  ASSERT_EQ(env.connect(":memory:"), SQL_SUCCESS);
  env.ok("CREATE TABLE t(a INTEGER)");
  // -1 means there is no count to give, as after CREATE TABLE and SELECT. It differs from 0, which
  // the DELETE below reports when it matches no row.
  EXPECT_EQ(B().row_count(env.stmt), -1);
  env.ok("INSERT INTO t VALUES (1), (2), (3)");
  EXPECT_EQ(B().row_count(env.stmt), 3);
  // Of 1, 2 and 3 two rows match, which leaves 1, 3 and 4 in the table for the reruns further
  // down.
  env.ok("UPDATE t SET a = a + 1 WHERE a > 1");
  EXPECT_EQ(B().row_count(env.stmt), 2);
  // A leading comment, a trailing semicolon and blanks around the text must still count as one
  // statement.
  env.ok("  -- a comment first\n DELETE FROM t WHERE a = 99;  ");
  EXPECT_EQ(B().row_count(env.stmt), 0);
  env.ok("SELECT * FROM t");
  EXPECT_EQ(B().row_count(env.stmt), -1);
  // One prepared statement run again with new parameters, closed halfway.
  const std::string sql = "SELECT a FROM t WHERE a >= ? ORDER BY a";
  // The prepare below writes a new handle into env.stmt, so the old statement has to be finalized
  // first or its handle would be lost.
  B().finalize(env.stmt);
  ASSERT_EQ(B().prepare(env.conn, sql.data(), sql.size(), env.error, &env.stmt), SQL_SUCCESS);
  // The table holds 1, 3 and 4. Starting from 1 the first row is 1, from 3 it is 3, and from 5
  // there is none, so that fetch gives SQL_NO_DATA.
  for (int32_t from : {1, 3, 5}) {
    Value *p = env.integer(from);
    ASSERT_EQ(B().execute(env.stmt, &p, 1, &env.statement, env.error), SQL_SUCCESS);
    Value *row[1];
    ASSERT_EQ(B().fetch(env.stmt, env.memory, row, &env.statement, env.error),
              from <= 3 ? SQL_SUCCESS : SQL_NO_DATA);
    if (from <= 3) {
      EXPECT_EQ(SqliteEnv::render(row[0]), from == 1 ? "I:1" : "I:3");
    }
    // Closing drops the rows not yet read, two of them in the first round, so the next fetch must
    // give SQL_NO_DATA and not go on. The statement stays prepared and takes a new parameter in
    // the next round.
    B().close(env.stmt);
    EXPECT_EQ(B().fetch(env.stmt, env.memory, row, &env.statement, env.error), SQL_NO_DATA);
  }
  Value *none = nullptr;
  // The statement has one parameter but the count passed is 0, which must be refused before it
  // runs.
  EXPECT_EQ(B().execute(env.stmt, &none, 0, &env.statement, env.error), SQL_ERROR);
  EXPECT_EQ(env.state(), "07002");
}

TEST(SqliteErrors, EngineErrorsMapToSqlstates) {
  struct Case {
    const char *sql, *state;
    // Constraint failures carry SQLite's extended codes, which tell a primary key from a NOT NULL
    // or UNIQUE failure. The native code is 0 for two statements in one text and for a text with
    // no statement, as no engine error lies behind those.
    int native;
  } cases[] = {
      {"INSERT INTO t VALUES (1, 'dup')", "23000", SQLITE_CONSTRAINT_PRIMARYKEY},
      {"INSERT INTO t VALUES (2, NULL)", "23000", SQLITE_CONSTRAINT_NOTNULL},
      {"INSERT INTO u VALUES (1)", "23000", SQLITE_CONSTRAINT_UNIQUE},
      {"SELEC 1", "42000", SQLITE_ERROR},
      {"SELECT (1", "42000", SQLITE_ERROR},
      {"SELECT * FROM nowhere", "42S02", SQLITE_ERROR},
      {"SELECT nocol FROM t", "42S22", SQLITE_ERROR},
      {"CREATE TABLE t(a)", "42S01", SQLITE_ERROR},
      {"CREATE INDEX ix ON t(v)", "42S11", SQLITE_ERROR},
      {"DROP INDEX nope", "42S12", SQLITE_ERROR},
      {"SELECT 1; SELECT 2", "42000", 0},
      {" ; -- nothing\n", "42000", 0},
      {"SELECT nosuchfn(1)", "42000", SQLITE_ERROR},
      {"SELECT qnfn_ucase('a', 'b')", "42000", SQLITE_ERROR},
  };
  // One environment serves all the cases. Each statement is expected to fail and so to change
  // nothing, which keeps the cases independent of their order.
  SqliteEnv env;
  ASSERT_EQ(env.connect(":memory:"), SQL_SUCCESS);
  env.ok("CREATE TABLE t(k INTEGER PRIMARY KEY, v TEXT NOT NULL)");
  env.ok("CREATE TABLE u(a INTEGER UNIQUE)");
  env.ok("CREATE INDEX ix ON t(v)");
  env.ok("INSERT INTO t VALUES (1, 'a')");
  env.ok("INSERT INTO u VALUES (1)");
  for (const Case &c : cases) {
    EXPECT_EQ(env.run(c.sql), SQL_ERROR) << c.sql;
    EXPECT_EQ(env.state(), c.state) << c.sql << ": " << env.message();
    EXPECT_EQ(env.native(), c.native) << c.sql;
    EXPECT_EQ(env.error->return_code, SQL_ERROR);
    EXPECT_EQ(env.message().rfind("[" QN_DIAG_DEFAULT_ORIGIN "][SQLite]", 0), 0u) << env.message();
  }
}

TEST(SqliteTransactions, RollbackAndCommitAndAutocommit) {
  SqliteEnv env, peer;
  ASSERT_EQ(env.connect("tx.db"), SQL_SUCCESS);
  // The second connection opens the same file by its full path and sees only what the first has
  // committed. A memory database would not do, since each connection would get its own.
  ASSERT_EQ(peer.connect(env.path("tx.db")), SQL_SUCCESS);
  SQLUINTEGER offered = 0;
  EXPECT_EQ(B().isolation(env.conn, &offered), (SQLUINTEGER)SQL_TXN_SERIALIZABLE);
  EXPECT_EQ(offered, (SQLUINTEGER)SQL_TXN_SERIALIZABLE);
  env.ok("CREATE TABLE t(a INTEGER)");
  // The second argument is 1 to commit and 0 to roll back. Committing with no transaction open
  // must succeed and do nothing.
  EXPECT_EQ(B().end_transaction(env.conn, 1, env.error), SQL_SUCCESS);  // none open

  ASSERT_EQ(B().set_autocommit(env.conn, 0, env.error), SQL_SUCCESS);
  env.ok("INSERT INTO t VALUES (1)");
  EXPECT_EQ(env.rows("SELECT count(*) FROM t"), (Rows{{"I:1"}}));
  EXPECT_EQ(peer.rows("SELECT count(*) FROM t"), (Rows{{"I:0"}}));
  // The SELECT is finalized so that no statement of this connection is still open at the rollback,
  // and the pointer is cleared so that the fixture does not use the dead handle.
  B().finalize(env.stmt);
  env.stmt = nullptr;
  ASSERT_EQ(B().end_transaction(env.conn, 0, env.error), SQL_SUCCESS);
  EXPECT_EQ(env.rows("SELECT count(*) FROM t"), (Rows{{"I:0"}}));

  env.ok("INSERT INTO t VALUES (2)");
  ASSERT_EQ(B().end_transaction(env.conn, 1, env.error), SQL_SUCCESS);
  EXPECT_EQ(peer.rows("SELECT a FROM t"), (Rows{{"I:2"}}));

  env.ok("INSERT INTO t VALUES (3)");
  EXPECT_EQ(peer.rows("SELECT count(*) FROM t"), (Rows{{"I:1"}}));
  ASSERT_EQ(B().set_autocommit(env.conn, 1, env.error), SQL_SUCCESS);  // commits
  // Rows 2 and 3 are there: turning autocommit on committed the insert of 3, while row 1 was
  // rolled back earlier.
  EXPECT_EQ(peer.rows("SELECT count(*) FROM t"), (Rows{{"I:2"}}));
  env.ok("INSERT INTO t VALUES (4)");
  EXPECT_EQ(peer.rows("SELECT count(*) FROM t"), (Rows{{"I:3"}}));

  // A transaction still open at disconnect is rolled back.
  ASSERT_EQ(B().set_autocommit(env.conn, 0, env.error), SQL_SUCCESS);
  env.ok("INSERT INTO t VALUES (5)");
  env.disconnect();
  // Still 2, 3 and 4: the insert of 5 was never committed and went away with its connection.
  EXPECT_EQ(peer.rows("SELECT count(*) FROM t"), (Rows{{"I:3"}}));
}

TEST(SqliteTransactions, BusyTimeoutEndsInTimeoutExpired) {
  SqliteEnv holder, waiter;
  ASSERT_EQ(holder.connect("busy.db"), SQL_SUCCESS);
  holder.ok("CREATE TABLE t(a INTEGER)");
  ASSERT_EQ(waiter.connect(holder.path("busy.db"), 0, "1"), SQL_SUCCESS) << waiter.message();
  // The waiter connects before this point, so only its INSERT meets the lock. The holder keeps the
  // lock until end_transaction below, longer than the waiter is willing to wait.
  ASSERT_EQ(B().set_autocommit(holder.conn, 0, holder.error), SQL_SUCCESS);
  holder.ok("INSERT INTO t VALUES (1)");  // holds the write lock
  EXPECT_EQ(waiter.run("INSERT INTO t VALUES (2)"), SQL_ERROR);
  EXPECT_EQ(waiter.state(), "HYT00");
  EXPECT_NE(waiter.message().find("Timeout expired"), std::string::npos) << waiter.message();
  // The low byte is SQLite's primary result code, so extended forms of SQLITE_BUSY are accepted as
  // well.
  EXPECT_EQ(waiter.native() & 0xff, SQLITE_BUSY);
  ASSERT_EQ(B().end_transaction(holder.conn, 1, holder.error), SQL_SUCCESS);
  waiter.ok("INSERT INTO t VALUES (2)");
  EXPECT_EQ(waiter.rows("SELECT count(*) FROM t"), (Rows{{"I:2"}}));
}

// The recursion has no WHERE or LIMIT and the count needs all its rows, so the statement never
// ends by itself. If stopping were broken, the tests using it would hang instead of failing.
const char *const kEndless =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";

TEST(SqliteStop, CancelFlagAndPastDeadlineStopTheStatement) {
  struct Case {
    int cancel;
    time_t deadline;
    const char *state;
  } cases[] = {{1, 0, "HY008"}, {0, 1, "HYT00"}};
  for (const Case &c : cases) {
    SqliteEnv env;
    ASSERT_EQ(env.connect(":memory:"), SQL_SUCCESS);
    env.statement.cancel_requested = c.cancel;
    env.statement.deadline = c.deadline;
    EXPECT_EQ(env.run(kEndless), SQL_ERROR);
    EXPECT_EQ(env.state(), c.state);
    EXPECT_EQ(env.error->record_count, 1) << "posted once";
    // The cancel request is used up by the statement it stopped; left set, it would also stop the
    // next one.
    EXPECT_EQ(env.statement.cancel_requested, 0);
    // The connection goes on working.
    env.statement.deadline = 0;
    EXPECT_EQ(env.rows("SELECT 1"), (Rows{{"I:1"}}));
  }
}

TEST(SqliteStop, TheDeadlineIsPostedOnTheStatementsOwnHeaderToo) {
  SqliteEnv env;
  ASSERT_EQ(env.connect(":memory:"), SQL_SUCCESS);
  ErrorHeader *own = CreateErrorHeader(env.memory, nullptr);
  // With a header of its own on the statement, the timeout has to be posted there as well as in
  // the header passed to the call.
  env.statement.error_header = own;
  env.statement.deadline = 1;
  EXPECT_EQ(env.run(kEndless), SQL_ERROR);
  EXPECT_EQ(env.state(), "HYT00");
  ASSERT_NE(own->last_record, nullptr);
  EXPECT_STREQ(own->last_record->sqlstate, "HYT00");
}

// ctest-label: concurrency
TEST(SqliteStop, InterruptFromAnotherThreadCancels) {
  SqliteEnv env;
  ASSERT_EQ(env.connect(":memory:"), SQL_SUCCESS);
  std::atomic<bool> done{false};
  // An interrupt has no effect while no statement is running, so one sent too early would be lost.
  // The thread therefore repeats it until the statement has returned.
  std::thread stopper([&] {
    while (!done.load()) {
      B().interrupt(env.conn);
      std::this_thread::yield();
    }
  });
  SQLRETURN r = env.run(kEndless);
  // The flag has to be set before the join, or the join would wait forever. The join comes before
  // env is destroyed, so the thread cannot interrupt a connection already closed.
  done = true;
  stopper.join();
  EXPECT_EQ(r, SQL_ERROR);
  EXPECT_EQ(env.state(), "HY008");
}

// ctest-label: concurrency
TEST(SqliteThreads, EightConnectionsOnOneFileAndOnSeparateFiles) {
  SqliteEnv env;
  ASSERT_EQ(env.connect("shared.db"), SQL_SUCCESS);
  env.ok("CREATE TABLE t(thread INTEGER, n INTEGER)");
  constexpr int kThreads = 8, kRows = 25;
  // Sized before the threads start, and each thread writes only the slot of its own id, so no lock
  // is needed. The slots are read after the join.
  std::vector<std::string> failures(kThreads);
  auto work = [&](int id, bool shared) {
    SqliteEnv mine;
    std::string file = shared ? env.path("shared.db") : "own.db";
    if (mine.connect(file) != SQL_SUCCESS) {
      failures[id] = "connect: " + mine.message();
      return;
    }
    if (!shared) mine.ok("CREATE TABLE t(thread INTEGER, n INTEGER)");
    for (int i = 0; i < kRows; i++) {
      // Each insert commits on its own. On the shared file all eight threads compete for SQLite's
      // single write lock, and a thread that does not get it in time records the failure.
      if (mine.run("INSERT INTO t VALUES (?, ?)", {mine.integer(id), mine.integer(i)}) !=
          SQL_SUCCESS)
        failures[id] = "insert: " + mine.message();
    }
    // The filter on thread matters on the shared file, which holds the other threads' rows too.
    // The numbers 0 to 24 add up to 25 * 24 / 2 = 300.
    Rows got = mine.rows("SELECT count(*), sum(n) FROM t WHERE thread = ?", {mine.integer(id)});
    if (got != Rows{{"I:" + std::to_string(kRows), "I:" + std::to_string(kRows * (kRows - 1) / 2)}})
      failures[id] = "read back wrong";
  };
  for (bool shared : {true, false}) {
    std::vector<std::thread> threads;
    for (int id = 0; id < kThreads; id++) threads.emplace_back(work, id, shared);
    for (auto &t : threads) t.join();
    for (int id = 0; id < kThreads; id++) EXPECT_EQ(failures[id], "") << id << " shared " << shared;
  }
  // 8 * 25 = 200 rows, all from the shared round; the separate round must add nothing to this
  // file.
  EXPECT_EQ(env.rows("SELECT count(*) FROM t"), (Rows{{"I:" + std::to_string(kThreads * kRows)}}));
}

// Every allocation of the library's memory that fails, in connect, a
// catalog, a query with a long value and a scalar function, is reported as
// HY001 (or 08001 for the connection's own blocks) and leaves nothing behind.
TEST(SqliteMemory, AllocationFailuresAreReportedAndNothingLeaks) {
  SqliteEnv env;
  ASSERT_EQ(env.connect("m.db"), SQL_SUCCESS);
  env.ok("CREATE TABLE t(id INTEGER PRIMARY KEY, c TEXT, n NUMERIC TEXT(10,2))");
  // 70000 characters are enough for the column to come back as a long value, which the check on
  // VT_LONG_CHAR below relies on.
  env.ok("INSERT INTO t VALUES (1, ?, '1.50')", {env.text(std::string(70000, 'x'))});
  env.disconnect();
  // Made after the setup and the disconnect, so the blocks of that first connection are already
  // given back and do not enter the count.
  qntest::LiveBlocks live;
  // The lambda runs the whole path once for each allocation number. It returns true only when the
  // last fetch has worked and false after any failure.
  long reached = qntest::sweep_alloc_failures([&](long n) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    bool done = false;
    mem_handle *rows = nullptr;
    if (env.connect("m.db") != SQL_SUCCESS) {
      EXPECT_EQ(env.state(), "HY001") << env.message();
      EXPECT_EQ(env.conn, nullptr);
      // Cleared so that the state seen in the next round comes from that round alone.
      ClearErrorHeader(env.error);
      return false;
    }
    // This allocation can be the one that fails. The catalog is then skipped and r is set to an
    // error by hand, with nothing posted in env.error.
    rows = qn_mem_alloc_handle(nullptr);
    qn_catalog_args a{};
    a.table = "t";
    SQLRETURN r =
        rows ? B().catalog(env.conn, QN_CATALOG_COLUMNS, &a, &env.statement, env.error, &env.stmt)
             : SQL_ERROR;
    if (SQL_SUCCEEDED(r)) {
      // The ODBC columns catalog has 18 columns, and fetch writes one pointer for each.
      Value *row[18];
      while ((r = B().fetch(env.stmt, rows, row, &env.statement, env.error)) == SQL_SUCCESS) {
      }
      // SQL_NO_DATA is the normal end of the catalog but does not count as success, so it is
      // turned into SQL_SUCCESS to let the query below run.
      r = r == SQL_NO_DATA ? SQL_SUCCESS : r;
    }
    if (SQL_SUCCEEDED(r)) {
      const std::string sql = "SELECT c, qnfn_ucase(substr(c, 1, 3)), n FROM t";
      B().finalize(env.stmt);
      // Cleared because the prepare may fail; a later cleanup must not find the finalized
      // statement here.
      env.stmt = nullptr;
      r = B().prepare(env.conn, sql.data(), sql.size(), env.error, &env.stmt);
      // Each step runs only if the one before succeeded, so r and the diagnostics keep the first
      // failure.
      if (SQL_SUCCEEDED(r)) r = B().execute(env.stmt, nullptr, 0, &env.statement, env.error);
      Value *row[3];
      if (SQL_SUCCEEDED(r)) r = B().fetch(env.stmt, rows, row, &env.statement, env.error);
      if (SQL_SUCCEEDED(r)) {
        EXPECT_EQ(row[0]->value_type, VT_LONG_CHAR);
        EXPECT_EQ(SqliteEnv::render(row[1]), "C:XXX");
        EXPECT_EQ(SqliteEnv::render(row[2]), "N(10,2):1.5");
        done = true;
      }
    }
    // A null rows is left out because its own failed allocation posts no diagnostics, so there is
    // no state to check.
    if (!done && rows != nullptr) {
      EXPECT_EQ(env.state(), "HY001") << env.message();
    }
    // Successful and failed rounds after connecting both end here, so the connection, the row
    // memory and the diagnostics are given back before the next allocation number is tried.
    env.disconnect();
    if (rows) qn_mem_release_handle(rows);
    ClearErrorHeader(env.error);
    return done;
  });
  // Guards against a sweep that ends almost at once and so tests hardly any failure.
  EXPECT_GT(reached, 3);
  EXPECT_EQ(live.count(), 0);
}

}  // namespace
