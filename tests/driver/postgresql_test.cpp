// The PostgreSQL back end through its interface, against a private server:
// connecting, values both ways, statements prepared once, long results,
// transactions, the server's SQLSTATEs, cancels and timeouts, a lost
// connection, the catalog functions.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "pg_server.h"
#include "value_nodes.h"

extern "C" {
#include "postgresql_internal.h"
}

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Tests call the back end through this one table, as in B().fetch(...), so they use the same entry
// points the driver would. The long-result test is the exception: it also looks inside the
// statement at its current libpq result.
const qn_backend &B() { return qn_postgresql_backend; }

// One server for the whole run of this program.
qntest::PgServer *server = nullptr;

// googletest runs SetUp once before the first test and TearDown after the last. Two outcomes leave
// server null: with no server programs found, error_ stays empty; after a failed start, error_
// holds the reason. NEED_SERVER tells them apart by asking find_bindir() again, skipping in the
// first case and failing in the second.
class ServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qntest::PgServer::find_bindir().empty()) return;
    server = new qntest::PgServer();
    if (!server->start()) {
      // The text is copied before the object that supplied it is deleted. server then goes back to
      // null, which is what both TearDown and NEED_SERVER test for.
      error_ = server->error();
      server->stop();
      delete server;
      server = nullptr;
    }
  }
  void TearDown() override {
    if (server != nullptr) {
      server->stop();
      delete server;
      server = nullptr;
    }
  }
  // Static and public because NEED_SERVER expands inside test bodies, which have no pointer to the
  // registered environment.
  static std::string error_;
};
std::string ServerEnvironment::error_;

// The variable exists for its initializer: registration has to happen before RUN_ALL_TESTS starts,
// and static initialization comes before main. googletest takes ownership of the environment, so
// nothing here may delete it.
const auto *const registered = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

// This has to be a macro: GTEST_SKIP and ASSERT_NE return from the function they stand in, and
// from a helper they would leave just the helper while the test ran on. It must come before the
// first PgEnv of a test, because that constructor dereferences server.
#define NEED_SERVER()                                                                  \
  do {                                                                                 \
    if (qntest::PgServer::find_bindir().empty())                                       \
      GTEST_SKIP() << "no PostgreSQL server programs under /usr/lib/postgresql/*/bin"; \
    ASSERT_NE(server, nullptr) << "the private server did not start: "                 \
                               << ServerEnvironment::error_;                           \
  } while (0)

// A connection of the back end with its settings, a header and a statement.
class PgEnv : public qntest::ValueNodes {
 public:
  // Wires up by hand the structures that execute and fetch expect: a statement pointing at a
  // connection and at the shared error header. Nothing is connected yet, so a test can still
  // change settings_map before it calls connect(). Requires a non-null server.
  PgEnv() {
    memory = qn_mem_alloc_handle(nullptr);
    error = CreateErrorHeader(memory, nullptr);
    statement.connection = &dconn;
    statement.error_header = error;
    statement.clock = time(nullptr);
    statement.state = QN_STMT_TIMEOUT_FIRST_STATE;
    // The host is the server's socket directory, not a network name. The "local" lines that the
    // connection test writes to pg_hba.conf therefore apply to these connections, and the port
    // merely selects the socket file within the directory.
    settings_map["server"] = server->directory();
    settings_map["port"] = "54329";
    settings_map["uid"] = "qn";
    settings_map["database"] = "postgres";
  }
  // Order matters: the statement goes before the connection it belongs to, and the memory handle
  // last, since the error header was created from it. Only the statement still in stmt is
  // finalized; a test that moves the pointer out and nulls stmt must finalize that statement
  // itself.
  ~PgEnv() {
    if (stmt) B().finalize(stmt);
    if (conn) B().disconnect(conn);
    qn_mem_release_handle(memory);
  }
  // A copy would hold the same handles, and the second destructor would finalize, disconnect and
  // release them again.
  PgEnv(const PgEnv &) = delete;
  PgEnv &operator=(const PgEnv &) = delete;

  // The settings structure lives just for this call. Its context is this object, so the static
  // get() can find the right settings_map. A non-zero read_only asks for a session in which the
  // server refuses writes.
  SQLRETURN connect(int read_only = 0) {
    qn_settings s{};
    s.context = this;
    s.get = &PgEnv::get;
    s.read_only = read_only;
    ClearErrorHeader(error);
    return B().connect(&s, error, &conn);
  }

  SQLRETURN prepare(const std::string &sql) {
    if (stmt) B().finalize(stmt);
    // Nulled before the new prepare, so that if it fails neither a later prepare() nor the
    // destructor finalizes the old statement a second time.
    stmt = nullptr;
    ClearErrorHeader(error);
    return B().prepare(conn, sql.data(), sql.size(), error, &stmt);
  }
  // Old diagnostics are cleared first, so state() and message() afterwards describe this run. The
  // same statement can be executed repeatedly with new values, without another prepare.
  SQLRETURN execute(const std::vector<Value *> &params = {}) {
    ClearErrorHeader(error);
    return B().execute(stmt, params.data(), (int32_t)params.size(), &statement, error);
  }
  // A failed prepare is returned at once and nothing is executed. The caller can't tell which of
  // the two steps failed; the error test calls them separately for that reason.
  SQLRETURN run(const std::string &sql, const std::vector<Value *> &params = {}) {
    SQLRETURN r = prepare(sql);
    if (!SQL_SUCCEEDED(r)) return r;
    return execute(params);
  }
  // For statements whose rows don't matter. A failure is recorded but the test continues, and the
  // statement stays in stmt until the next prepare() replaces it.
  void ok(const std::string &sql, const std::vector<Value *> &params = {}) {
    SQLRETURN r = run(sql, params);
    EXPECT_TRUE(SQL_SUCCEEDED(r)) << sql << ": " << state() << " " << message();
  }
  // On failure this records the error and returns no rows. A caller that indexes the result, such
  // as rows(...)[0][0], relies on the query having succeeded.
  Rows rows(const std::string &sql, const std::vector<Value *> &params = {}) {
    SQLRETURN r = run(sql, params);
    EXPECT_TRUE(SQL_SUCCEEDED(r)) << sql << ": " << state() << " " << message();
    if (!SQL_SUCCEEDED(r)) return {};
    return take(stmt);
  }
  // Every remaining row of st, rendered.
  Rows take(qn_bstmt *st) {
    Rows out;
    int32_t n = B().column_count(st);
    for (;;) {
      // Each row gets a memory handle of its own, released once the row is rendered. The rendered
      // strings are copies, so they outlive it, and a long result doesn't pile up in the
      // environment's memory.
      mem_handle *row_memory = qn_mem_alloc_handle(memory);
      std::vector<Value *> row((size_t)n, nullptr);
      SQLRETURN r = B().fetch(st, row_memory, row.data(), &statement, error);
      if (r == SQL_NO_DATA) {
        qn_mem_release_handle(row_memory);
        return out;
      }
      // Anything other than SQL_SUCCESS or SQL_NO_DATA ends the loop, so a fetch that keeps
      // failing can't spin here. The rows read up to then are returned.
      EXPECT_EQ(r, SQL_SUCCESS) << state() << " " << message();
      if (r != SQL_SUCCESS) {
        qn_mem_release_handle(row_memory);
        return out;
      }
      std::vector<std::string> texts;
      for (Value *v : row) texts.push_back(render(v));
      out.push_back(texts);
      qn_mem_release_handle(row_memory);
    }
  }
  // Columns count from 0, unlike ODBC's own numbering from 1. The answer describes the statement
  // now in stmt, so it has to be read before the next prepare().
  qn_column_info column(int32_t c) {
    qn_column_info info;
    B().describe(stmt, c, &info);
    return info;
  }

  // Looks at the last record, so where several errors were posted the newest one counts. The batch
  // test depends on this: after a failure in a transaction it sees the 25P02 of the later sets
  // instead of the 23505 that started it.
  std::string state() const {
    const DiagRecord *d = error->last_record;
    return d && d->sqlstate ? d->sqlstate : "";
  }
  std::string message() const {
    const DiagRecord *d = error->last_record;
    return d && d->message_text ? d->message_text : "";
  }

  static std::string hex(const char *p, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; i++) {
      // The cast keeps the byte from being sign-extended where char is signed: 0x80 would
      // otherwise print as FFFFFF80 and be cut to "FF" by the three-byte buffer.
      snprintf(b, sizeof b, "%02X", (unsigned char)p[i]);
      s += b;
    }
    return s;
  }
  // Rewinds first, so the whole value is read whatever was read before. Text is offered one byte
  // more than its length and binary data exactly its length; the final resize drops the spare
  // byte.
  static std::string long_text(Value *v) {
    long_buffer *lb = v->long_buffer;
    int32_t n = long_buffer_length(lb);
    std::string out((size_t)n + 1, '\0');
    rewind_long_buffer(lb);
    int32_t total = 0;
    int binary = v->value_type == VT_LONG_BINARY;
    EXPECT_EQ(extract_from_long_buffer(lb, out.data(), binary ? n : n + 1, &total, binary), QN_OK);
    out.resize((size_t)n);
    return out;
  }
  // "I:12", "B:12", "D:2.5", "C:abc", "X:00FF", "N(10,2):12.3", "d:..", "t:..",
  // "T:..", "b:1", "L:<length>:<first bytes>", "LX:<length>:<hex>", "NULL".
  static std::string render(Value *v) {
    if (v == nullptr) return "<none>";
    // The indicator is tested before the type, so a NULL that still carries its column's type,
    // such as an int4, renders the same as an untyped one.
    if (v->null_indicator != 0 || v->value_type == VT_NULL) return "NULL";
    char b[256];
    switch (v->value_type) {
      case VT_INTEGER:
        return "I:" + std::to_string(v->data.int_value);
      case VT_BIT:
        return "b:" + std::to_string(v->data.int_value);
      case VT_BIGINT:
        return "B:" + std::to_string(v->data.bigint_value);
      case VT_DOUBLE:
        // Seventeen significant digits identify a double exactly, so a value changed in its last
        // bit shows up as different text. That is why 0.1 is expected as 0.10000000000000001.
        snprintf(b, sizeof b, "D:%.17g", v->data.double_value);
        return b;
      case VT_CHAR:
        // The length decides where the text ends, not a terminator, so the blanks that pad a
        // char(4) stay visible: "ab" comes back as "C:ab  ".
        return "C:" + std::string(v->data.string_value, (size_t)v->length);
      case VT_BINARY:
        return "X:" + hex(v->data.string_value, (size_t)v->length);
      case VT_NUMERIC: {
        char t[QN_TEXT_SIZE_NUMERIC];
        numeric_to_string(&v->data.numeric_value, t, sizeof t, nullptr);
        // Precision and scale come from the value, the digits from numeric_to_string, which leaves
        // out trailing zeros: 12.30 as numeric(10,2) becomes "N(10,2):12.3".
        snprintf(b, sizeof b, "N(%d,%d):%s", v->precision, v->scale, t);
        return b;
      }
      case VT_DATE:
        snprintf(b, sizeof b, "d:%04d-%02u-%02u", v->data.date_value.year, v->data.date_value.month,
                 v->data.date_value.day);
        return b;
      case VT_TIME:
        snprintf(b, sizeof b, "t:%02u:%02u:%02u", v->data.time_value.hour,
                 v->data.time_value.minute, v->data.time_value.second);
        return b;
      case VT_TIMESTAMP: {
        const SQL_TIMESTAMP_STRUCT &t = v->data.timestamp_value;
        // ODBC counts the fraction in nanoseconds, hence nine digits: 123456000 prints as
        // .123456000.
        snprintf(b, sizeof b, "T:%04d-%02u-%02u %02u:%02u:%02u.%09u", t.year, t.month, t.day,
                 t.hour, t.minute, t.second, (unsigned)t.fraction);
        return b;
      }
      case VT_LONG_CHAR: {
        std::string s = long_text(v);
        return "L:" + std::to_string(s.size()) + ":" + s.substr(0, 8);
      }
      case VT_LONG_BINARY: {
        std::string s = long_text(v);
        // The size is that of the whole value, while at most eight bytes are shown, which keeps a
        // failing comparison of 70000 bytes readable.
        return "LX:" + std::to_string(s.size()) + ":" + hex(s.data(), s.size() < 8 ? s.size() : 8);
      }
      default:
        return "?" + std::to_string(v->value_type);
    }
  }

  ErrorHeader *error = nullptr;
  driver_connection dconn{};
  driver_statement statement{};
  qn_bconn *conn = nullptr;
  qn_bstmt *stmt = nullptr;
  std::map<std::string, std::string> settings_map;

 private:
  // Static because the settings take a plain function pointer. Keywords compare without regard to
  // case, and a value is cut to the caller's buffer. An unknown keyword gives null, which is how a
  // test leaves the password out altogether.
  static const char *get(void *context, const char *keyword, char *buffer, size_t size) {
    auto *self = static_cast<PgEnv *>(context);
    for (auto &[k, v] : self->settings_map)
      if (strcasecmp(k.c_str(), keyword) == 0) {
        snprintf(buffer, size, "%s", v.c_str());
        return buffer;
      }
    return nullptr;
  }
};

// Runs sql on the test's own libpq connection to the server.
std::string admin(const std::string &sql) {
  // This is a session separate from a PgEnv's, so it sees just what has been committed. The
  // transaction test uses it to check visibility from outside. Returns the first cell, or an empty
  // string for a command or a result without rows.
  PGresult *r = PQexec(server->conn(), sql.c_str());
  std::string out;
  if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
  EXPECT_TRUE(PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK)
      << sql << ": " << PQresultErrorMessage(r);
  // PQclear frees the text that PQgetvalue pointed at; it has already been copied into out.
  PQclear(r);
  return out;
}

TEST(PgConnect, ConnectsAndRefusesBadPasswordsAndSettings) {
  NEED_SERVER();
  {
    PgEnv env;
    ASSERT_EQ(env.connect(), SQL_SUCCESS) << env.message();
    EXPECT_EQ(env.rows("SELECT current_user, current_database()"), (Rows{{"C:qn", "C:postgres"}}));
    SQLUINTEGER offered = 0;
    // PostgreSQL runs read uncommitted as read committed, so three levels are offered, and read
    // committed is the one in force when no isolation setting is given.
    EXPECT_EQ(B().isolation(env.conn, &offered), (SQLUINTEGER)SQL_TXN_READ_COMMITTED);
    EXPECT_EQ(offered, (SQLUINTEGER)(SQL_TXN_READ_COMMITTED | SQL_TXN_REPEATABLE_READ |
                                     SQL_TXN_SERIALIZABLE));
  }
  // A role that logs in with a password: every other role but the test's own
  // must give one.
  admin("DROP ROLE IF EXISTS alice");
  admin("CREATE ROLE alice LOGIN PASSWORD 'right-horse'");
  {
    // The inner block closes the stream, which writes the file out before the reload below asks
    // the server to read it.
    std::ofstream hba(server->directory() + "/data/pg_hba.conf");
    // The server applies the first line that matches. With the order reversed, qn would need a
    // password too, and both admin() and the other tests' connections would be refused.
    hba << "local all qn trust\nlocal all all scram-sha-256\n";
  }
  EXPECT_EQ(admin("SELECT pg_reload_conf()"), "t");
  // The postmaster reads the file when its signal arrives: until a wrong
  // password is refused by libpq itself the new rules are not in force.
  std::string probe =
      "host=" + server->directory() + " port=54329 user=alice dbname=postgres password=wrong";
  bool enforced = false;
  // The bound turns rules that never take effect into a failed assertion instead of an endless
  // loop. PQfinish is needed for refused connections as well, because PQconnectdb returns an
  // object to free either way.
  for (int i = 0; i < 5000 && !enforced; i++) {
    PGconn *p = PQconnectdb(probe.c_str());
    enforced = PQstatus(p) != CONNECTION_OK;
    PQfinish(p);
  }
  ASSERT_TRUE(enforced);
  struct Case {
    // An empty state means the login must succeed. A null password leaves "pwd" out of the
    // settings, which differs from sending a wrong one.
    const char *user, *password, *state, *says;
  } cases[] = {{"alice", "right-horse", "", ""},
               {"alice", "wrong-horse", "28000", "password authentication failed"},
               {"alice", nullptr, "28000", "password"}};
  for (const Case &c : cases) {
    PgEnv env;
    env.settings_map["uid"] = c.user;
    if (c.password) env.settings_map["pwd"] = c.password;
    SQLRETURN r = env.connect();
    if (c.state[0] == '\0') {
      EXPECT_EQ(r, SQL_SUCCESS) << env.message();
      EXPECT_EQ(env.rows("SELECT current_user"), (Rows{{"C:alice"}}));
      continue;
    }
    EXPECT_EQ(r, SQL_ERROR);
    EXPECT_EQ(env.conn, nullptr);
    EXPECT_EQ(env.state(), c.state) << env.message();
    EXPECT_NE(env.message().find(c.says), std::string::npos) << env.message();
    // Both passwords contain "horse", so one search covers the right one and the wrong one.
    EXPECT_EQ(env.message().find("horse"), std::string::npos) << "the password is never shown";
  }
  // Values are parameters of the connection, never a connection text: a
  // database name holding keywords names a database of that name.
  {
    PgEnv env;
    // Expanded as connection text, this would log in to postgres as alice. The expected message
    // quotes the whole string, which proves it was taken as a single name.
    env.settings_map["database"] = "postgres user=alice";
    EXPECT_EQ(env.connect(), SQL_ERROR);
    EXPECT_EQ(env.state(), "08001");
    EXPECT_NE(env.message().find("\"postgres user=alice\" does not exist"), std::string::npos)
        << env.message();
  }
  {
    PgEnv env;
    env.settings_map["isolation"] = "chaos";
    EXPECT_EQ(env.connect(), SQL_ERROR);
    EXPECT_EQ(env.state(), "HY024");
  }
}

// A value sent as a parameter and read back, with the column's description.
struct RoundTrip {
  const char *sql;
  // A function rather than a Value, because the value is made in the environment of the test,
  // which doesn't exist when the type is declared.
  std::function<Value *(PgEnv &)> param;
  std::string expected;
  SQLSMALLINT sql_type;
  // Expected from the column's description, not from the value. For a timestamp it is the display
  // length: 19 characters up to the seconds, plus a point and 6 digits, makes 26; timestamp(0)
  // stays at 19.
  SQLULEN size;
  SQLSMALLINT digits;
};

TEST(PgValues, EveryTypeRoundTripsThroughParameters) {
  NEED_SERVER();
  PgEnv env;
  // With this zone a timestamptz shows whether local time is respected: 23:59:59.5 sent as a
  // parameter is 18:29:59.5 in UTC, and comes back as 23:59:59.5 when read without conversion.
  env.settings_map["options"] = "-c TimeZone=Asia/Kolkata";  // an offset of +05:30
  ASSERT_EQ(env.connect(), SQL_SUCCESS) << env.message();
  auto date = [](PgEnv &e) {
    Value *v = e.make(VT_DATE);
    v->data.date_value = {2024, 2, 29};
    return v;
  };
  auto time_of_day = [](PgEnv &e) {
    Value *v = e.make(VT_TIME);
    v->data.time_value = {23, 59, 58};
    return v;
  };
  // Returns a maker instead of a value, so the table can hold several fractions. The fraction is
  // captured by value, since the inner function outlives this call.
  auto stamp = [](uint32_t fraction) {
    return [fraction](PgEnv &e) {
      Value *v = e.make(VT_TIMESTAMP);
      v->data.timestamp_value = {1999, 12, 31, 23, 59, 59, fraction};
      return v;
    };
  };
  auto boolean = [](PgEnv &e) {
    Value *v = e.make(VT_BIT);
    v->data.int_value = 1;
    return v;
  };
  auto interval = [](PgEnv &e) {
    Value *v = e.make(VT_INTERVAL_DS);
    v->data.interval_value.interval_type = SQL_IS_DAY_TO_SECOND;
    v->data.interval_value.interval_sign = SQL_FALSE;
    // Days, hours, minutes, seconds and billionths of a second: the server gives the value back as
    // "3 days 04:05:06.25".
    v->data.interval_value.intval.day_second = {3, 4, 5, 6, 250000000};
    return v;
  };
  // The explicit length is needed because the literal contains zero bytes; without it the string
  // would end after "a". The six bytes are expected back as 610062000063.
  std::string zeros("a\0b\0\0c", 6);
  std::string long_text(100000, 'x');
  // One distinct byte near the start of each long value shows in the eight bytes that render()
  // prints, so a read that begins at the wrong offset is noticed.
  long_text[0] = 'A';
  std::string long_bytes(70000, '\0');
  long_bytes[1] = '\x7f';
  // A bare "SELECT ?" takes its type from the value, a cast fixes it. An uncast numeric has no
  // declared scale, so its column is described as 38 digits with scale 0 while the value itself
  // keeps its 36 places. Uncast text and bytes are described as long types of unlimited size.
  const RoundTrip cases[] = {
      {"SELECT ?", [](PgEnv &e) { return e.integer(-42); }, "I:-42", SQL_INTEGER, 10, 0},
      {"SELECT ?", [](PgEnv &e) { return e.bigint(INT64_MIN); }, "B:-9223372036854775808",
       SQL_BIGINT, 19, 0},
      {"SELECT ?", [](PgEnv &e) { return e.dbl(0.1); }, "D:0.10000000000000001", SQL_DOUBLE, 15, 0},
      // numbers the server takes in their binary form: an integer into an
      // int8, a double at its range's edge
      {"SELECT ?::int8", [](PgEnv &e) { return e.integer(INT32_MIN); }, "B:-2147483648", SQL_BIGINT,
       19, 0},
      {"SELECT ?::float8", [](PgEnv &e) { return e.dbl(-1e300); }, "D:-1.0000000000000001e+300",
       SQL_DOUBLE, 15, 0},
      {"SELECT ?::float4", [](PgEnv &e) { return e.dbl(0.5); }, "D:0.5", SQL_REAL, 7, 0},
      {"SELECT ?::int2", [](PgEnv &e) { return e.integer(7); }, "I:7", SQL_SMALLINT, 5, 0},
      {"SELECT ?", boolean, "b:1", SQL_BIT, 1, 0},
      {"SELECT ?::numeric(10,2)", [](PgEnv &e) { return e.numeric("12.30", 10, 2); },
       "N(10,2):12.3", SQL_NUMERIC, 10, 2},
      {"SELECT ?::numeric(38,18)",
       [](PgEnv &e) { return e.numeric("-12345678901234567890.123456789012345678", 38, 18); },
       "N(38,18):-12345678901234567890.123456789012345678", SQL_NUMERIC, 38, 18},
      {"SELECT ?",
       [](PgEnv &e) { return e.numeric("0.000000000000000000000000000000000001", 38, 36); },
       "N(38,36):0.000000000000000000000000000000000001", SQL_NUMERIC, 38, 0},
      {"SELECT ?", [](PgEnv &e) { return e.text("h\xC3\xA9llo"); }, "C:h\xC3\xA9llo",
       SQL_LONGVARCHAR, QN_PG_UNLIMITED, 0},
      {"SELECT ?::varchar(5)", [](PgEnv &e) { return e.text("abc"); }, "C:abc", SQL_VARCHAR, 5, 0},
      {"SELECT ?::char(4)", [](PgEnv &e) { return e.text("ab"); }, "C:ab  ", SQL_CHAR, 4, 0},
      {"SELECT ?", [&](PgEnv &e) { return e.bytes(zeros); }, "X:610062000063", SQL_LONGVARBINARY,
       QN_PG_UNLIMITED, 0},
      {"SELECT ?", [](PgEnv &e) { return e.bytes(""); }, "X:", SQL_LONGVARBINARY, QN_PG_UNLIMITED,
       0},
      {"SELECT ?", date, "d:2024-02-29", SQL_TYPE_DATE, 10, 0},
      {"SELECT ?", time_of_day, "t:23:59:58", SQL_TYPE_TIME, 8, 0},
      {"SELECT ?", stamp(0), "T:1999-12-31 23:59:59.000000000", SQL_TYPE_TIMESTAMP, 26, 6},
      {"SELECT ?", stamp(123456000), "T:1999-12-31 23:59:59.123456000", SQL_TYPE_TIMESTAMP, 26, 6},
      {"SELECT ?::timestamp(0)", stamp(0), "T:1999-12-31 23:59:59.000000000", SQL_TYPE_TIMESTAMP,
       19, 0},
      {"SELECT ?::timestamptz AT TIME ZONE 'UTC'", stamp(500000000),
       "T:1999-12-31 18:29:59.500000000", SQL_TYPE_TIMESTAMP, 26, 6},
      {"SELECT ?::timestamptz", stamp(500000000), "T:1999-12-31 23:59:59.500000000",
       SQL_TYPE_TIMESTAMP, 26, 6},
      {"SELECT ?::text::interval", interval, "C:3 days 04:05:06.25", SQL_VARCHAR, 255, 0},
      {"SELECT ?::uuid", [](PgEnv &e) { return e.text("A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11"); },
       "C:a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", SQL_CHAR, 36, 0},
      {"SELECT ?::int4", [](PgEnv &e) { return e.null(); }, "NULL", SQL_INTEGER, 10, 0},
      {"SELECT ?", [&](PgEnv &e) { return e.long_value(long_text, 0); }, "L:100000:Axxxxxxx",
       SQL_LONGVARCHAR, QN_PG_UNLIMITED, 0},
      {"SELECT ?", [&](PgEnv &e) { return e.long_value(long_bytes, 1); },
       "LX:70000:007F000000000000", SQL_LONGVARBINARY, QN_PG_UNLIMITED, 0},
      // A value of another type where the server knows the type it wants.
      {"SELECT ? + 1", [](PgEnv &e) { return e.text("41"); }, "I:42", SQL_INTEGER, 10, 0},
      {"SELECT ?::numeric(6,3)", [](PgEnv &e) { return e.dbl(2.5); }, "N(6,3):2.5", SQL_NUMERIC, 6,
       3},
  };
  for (const RoundTrip &c : cases) {
    SCOPED_TRACE(std::string(c.sql) + " -> " + c.expected);
    Value *p = c.param(env);
    EXPECT_EQ(env.rows(c.sql, {p}), (Rows{{c.expected}}));
    // Read after the run on purpose: the same "SELECT ?" text is used for many types, and a
    // description made at prepare couldn't know which type the value would bring.
    qn_column_info info = env.column(0);
    EXPECT_EQ(info.sql_type, c.sql_type) << info.type_name;
    EXPECT_EQ(info.column_size, c.size) << info.type_name;
    EXPECT_EQ(info.decimal_digits, c.digits) << info.type_name;
  }
  // Stored and read back from typed columns: the values exactly, NULLs too.
  env.ok("CREATE TEMP TABLE v(n numeric(20,4), t text, b bytea, d date, ts timestamp, f bool)");
  Value *stamp_value = stamp(250000000)(env);
  // Twelve values fill six columns of two rows, the second row all NULL. The text value holds
  // quotes, a ? and a $1, which must arrive as plain data because markers are looked for in the
  // statement and not in its values.
  env.ok("INSERT INTO v VALUES (?, ?, ?, ?, ?, ?), (?, ?, ?, ?, ?, ?)",
         {env.numeric("1234567890123456.0500", 20, 4), env.text("it's \"quoted\" ? $1"),
          env.bytes(zeros), date(env), stamp_value, boolean(env), env.null(), env.null(),
          env.null(), env.null(), env.null(), env.null()});
  EXPECT_EQ(B().row_count(env.stmt), 2);
  EXPECT_EQ(env.rows("SELECT * FROM v ORDER BY n NULLS LAST"),
            (Rows{{"N(20,4):1234567890123456.05", "C:it's \"quoted\" ? $1", "X:610062000063",
                   "d:2024-02-29", "T:1999-12-31 23:59:59.250000000", "b:1"},
                  {"NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}}));
  EXPECT_EQ(env.column(0).sql_type, SQL_NUMERIC);
  EXPECT_EQ(env.column(0).column_size, 20u);
  EXPECT_EQ(env.column(0).decimal_digits, 4);
  EXPECT_STREQ(env.column(0).type_name, "numeric");
  EXPECT_STREQ(env.column(0).name, "n");
  // A domain's values come as its base type's (the server describes them so),
  // an enum's as their text under the enum's own name.
  env.ok("DROP DOMAIN IF EXISTS posint");
  // Unlike the temporary table, the domain and the enum outlive the connection, so they are
  // dropped both before and after use.
  env.ok("DROP TYPE IF EXISTS mood");
  env.ok("CREATE DOMAIN posint AS int4 CHECK (VALUE > 0)");
  env.ok("CREATE TYPE mood AS ENUM ('sad', 'happy')");
  EXPECT_EQ(env.rows("SELECT 5::posint, 'happy'::mood"), (Rows{{"I:5", "C:happy"}}));
  EXPECT_EQ(env.column(0).sql_type, SQL_INTEGER);
  EXPECT_STREQ(env.column(0).type_name, "int4");
  EXPECT_EQ(env.column(1).sql_type, SQL_LONGVARCHAR);
  EXPECT_STREQ(env.column(1).type_name, "mood");
  env.ok("DROP DOMAIN posint");
  env.ok("DROP TYPE mood");
  // Values the ODBC types cannot hold are errors, not wrong values.
  struct Bad {
    const char *sql, *state;
  } bad[] = {{"SELECT 'NaN'::numeric", "22003"},
             {"SELECT 'infinity'::date", "22008"},
             {"SELECT '0044-03-15 BC'::date", "22008"},
             {"SELECT 1e40::numeric", "22003"}};
  for (const Bad &b : bad) {
    // The run itself must succeed, since these are valid values to the server; the error belongs
    // to the fetch that converts them. 1e40 has 41 digits, more than the 38 a numeric can hold
    // here, and the date types have no infinity and no years BC.
    ASSERT_TRUE(SQL_SUCCEEDED(env.run(b.sql))) << b.sql << env.message();
    Value *row[1] = {nullptr};
    EXPECT_EQ(B().fetch(env.stmt, env.memory, row, &env.statement, env.error), SQL_ERROR) << b.sql;
    EXPECT_EQ(env.state(), b.state) << b.sql << ": " << env.message();
  }
}

TEST(PgStatements, MarkersAreNumberedOutsideQuotesAndComments) {
  NEED_SERVER();
  PgEnv env;
  ASSERT_EQ(env.connect(), SQL_SUCCESS) << env.message();
  const char *sql =
      "SELECT '?''?' AS a, ? AS \"q?\", E'\\'?' AS b, $$?$$ AS c, $t$ ? $t$ AS d, "
      "? /* ? /* ? */ ? */ AS e -- ?\n";
  ASSERT_EQ(env.prepare(sql), SQL_SUCCESS) << env.message();
  EXPECT_EQ(B().param_count(env.stmt), 2);
  ASSERT_EQ(B().column_count(env.stmt), 6);
  EXPECT_STREQ(env.column(1).name, "q?");
  ASSERT_EQ(env.execute({env.text("one"), env.integer(2)}), SQL_SUCCESS) << env.message();
  EXPECT_EQ(env.take(env.stmt), (Rows{{"C:?'?", "C:one", "C:'?", "C:?", "C: ? ", "I:2"}}));
  // A $n inside a quoted text is text, not a marker the statement must type.
  EXPECT_EQ(env.rows("SELECT '$7 and ?' AS t, ? AS u", {env.integer(3)}),
            (Rows{{"C:$7 and ?", "I:3"}}));
}

TEST(PgStatements, PreparedOnceAndRunManyTimes) {
  NEED_SERVER();
  PgEnv env;
  ASSERT_EQ(env.connect(), SQL_SUCCESS) << env.message();
  env.ok("CREATE TEMP TABLE many(k int4 PRIMARY KEY, v text)");
  ASSERT_EQ(env.prepare("INSERT INTO many VALUES (?, ?)"), SQL_SUCCESS);
  EXPECT_EQ(B().param_count(env.stmt), 2);
  // An INSERT without RETURNING has no result columns, and the back end can say so before the
  // first run.
  EXPECT_EQ(B().column_count(env.stmt), 0);
  for (int i = 1; i <= 200; i++) {
    ASSERT_EQ(env.execute({env.integer(i), env.text("v" + std::to_string(i))}), SQL_SUCCESS)
        << env.message();
    EXPECT_EQ(B().row_count(env.stmt), 1);
  }
  // A select described before it runs, then run with several values.
  qn_bstmt *insert = env.stmt;
  // Taking the pointer out of the environment keeps the INSERT open; otherwise the next prepare()
  // would finalize it.
  env.stmt = nullptr;
  ASSERT_EQ(env.prepare("SELECT k, v FROM many WHERE k = ?"), SQL_SUCCESS);
  ASSERT_EQ(B().column_count(env.stmt), 2);
  EXPECT_EQ(env.column(0).sql_type, SQL_INTEGER);
  EXPECT_STREQ(env.column(1).name, "v");
  for (int k : {5, 200, 17}) {
    ASSERT_EQ(env.execute({env.integer(k)}), SQL_SUCCESS) << env.message();
    EXPECT_EQ(env.take(env.stmt), (Rows{{"I:" + std::to_string(k), "C:v" + std::to_string(k)}}));
  }
  // The server holds each text once, whatever the runs.
  qn_bstmt *select = env.stmt;
  env.stmt = nullptr;
  // Values of other types than the server inferred: the types of the values
  // where it could only say text, the inferred ones where it refuses those.
  ASSERT_EQ(env.prepare("SELECT ?, k FROM many WHERE v = ?"), SQL_SUCCESS);
  // The integer 5 can't be compared with the text column, so it goes as the text "5", which no row
  // holds; "v5" then finds row 5. The first marker follows its value instead and comes back as
  // integer or text. The second round repeats types seen before, to show that switching back works
  // too.
  for (int round = 0; round < 2; round++) {
    ASSERT_EQ(env.execute({env.integer(9), env.integer(5)}), SQL_SUCCESS) << env.message();
    EXPECT_EQ(env.take(env.stmt), (Rows{})) << "v5 is not 5";
    ASSERT_EQ(env.execute({env.integer(9), env.text("v5")}), SQL_SUCCESS) << env.message();
    EXPECT_EQ(env.take(env.stmt), (Rows{{"I:9", "I:5"}}));
    EXPECT_EQ(env.column(0).sql_type, SQL_INTEGER);
    ASSERT_EQ(env.execute({env.text("nine"), env.text("v6")}), SQL_SUCCESS) << env.message();
    EXPECT_EQ(env.take(env.stmt), (Rows{{"C:nine", "I:6"}}));
    EXPECT_EQ(env.column(0).sql_type, SQL_LONGVARCHAR);
  }
  // Two texts, two statements, despite 200 runs of one and three of the other. The patterns end
  // before the markers, and this query begins with "SELECT count", so it doesn't count itself.
  EXPECT_EQ(env.rows("SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE "
                     "'INSERT INTO many%' OR statement LIKE 'SELECT k, v FROM many%'"),
            (Rows{{"B:2"}}));
  EXPECT_EQ(env.rows("SELECT count(*), sum(k) FROM many"), (Rows{{"B:200", "B:20100"}}));
  // Finalized statements stay prepared for the next prepare of the same text,
  // which takes the server's statement back instead of preparing another;
  // the least recently released ones are released on the server once 16 are
  // kept.
  auto inserts = [&] {
    return env.rows(
        "SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE "
        "'INSERT INTO many%'");
  };
  B().finalize(insert);
  B().finalize(select);
  EXPECT_EQ(inserts(), (Rows{{"B:1"}}));
  ASSERT_EQ(env.prepare("INSERT INTO many VALUES (?, ?)"), SQL_SUCCESS);
  ASSERT_EQ(env.execute({env.integer(201), env.text("v201")}), SQL_SUCCESS) << env.message();
  EXPECT_EQ(inserts(), (Rows{{"B:1"}}));
  B().finalize(env.stmt);
  env.stmt = nullptr;
  // Each text is different, so each released statement takes a place of its own in the cache.
  // Together they fill it and push out the INSERT, which was released before them.
  for (int i = 0; i < QN_PG_CACHE_SIZE; i++) {
    ASSERT_EQ(env.prepare("SELECT " + std::to_string(i)), SQL_SUCCESS);
    B().finalize(env.stmt);
    env.stmt = nullptr;
  }
  EXPECT_EQ(inserts(), (Rows{{"B:0"}}));
  // A table changed by the connection: its kept statements are released, so
  // a query of every column describes the new ones.
  ASSERT_EQ(env.prepare("SELECT * FROM many WHERE k = ?"), SQL_SUCCESS);
  EXPECT_EQ(B().column_count(env.stmt), 2);
  B().finalize(env.stmt);
  env.stmt = nullptr;
  // Run with its old plan, the kept "SELECT *" would be refused by the server, because its result
  // type has changed. Releasing it lets the next prepare see three columns.
  env.ok("ALTER TABLE many ADD COLUMN w int4");
  ASSERT_EQ(env.prepare("SELECT * FROM many WHERE k = ?"), SQL_SUCCESS);
  ASSERT_EQ(env.execute({env.integer(5)}), SQL_SUCCESS) << env.message();
  EXPECT_EQ(B().column_count(env.stmt), 3);
  EXPECT_EQ(env.take(env.stmt), (Rows{{"I:5", "C:v5", "NULL"}}));
}

TEST(PgStatements, LongResultsComeOneRowAtATime) {
  NEED_SERVER();
  PgEnv env;
  ASSERT_EQ(env.connect(), SQL_SUCCESS) << env.message();
  const int kRows = 300000;
  ASSERT_EQ(
      env.run("SELECT g, repeat('x', 20) FROM generate_series(1, " + std::to_string(kRows) + ") g"),
      SQL_SUCCESS)
      << env.message();
  int64_t count = 0, sum = 0;
  int most_held = 0;
  Value *row[2];
  for (;;) {
    mem_handle *m = qn_mem_alloc_handle(env.memory);
    SQLRETURN r = B().fetch(env.stmt, m, row, &env.statement, env.error);
    if (r == SQL_NO_DATA) {
      qn_mem_release_handle(m);
      break;
    }
    ASSERT_EQ(r, SQL_SUCCESS) << env.message();
    count++;
    // The keys add up to 45000150000 for 300000 rows, beyond 32 bits, hence the 64-bit sum.
    // Together, count and sum catch a row that is lost or delivered twice.
    sum += row[0]->data.int_value;
    // Looks into the back end's own statement, which the interface doesn't show. A result fetched
    // as a whole would hold 300000 tuples here; rows streamed singly never hold more than one.
    if (env.stmt->current != nullptr && PQntuples(env.stmt->current) > most_held)
      most_held = PQntuples(env.stmt->current);
    qn_mem_release_handle(m);
  }
  EXPECT_EQ(count, kRows);
  EXPECT_EQ(sum, (int64_t)kRows * (kRows + 1) / 2);
  EXPECT_EQ(most_held, 1) << "the back end holds one row of the result at a time";

  // Another statement on the connection while rows are still coming: the
  // first one's rows are kept for it and read in order afterwards.
  ASSERT_EQ(env.run("SELECT g FROM generate_series(1, 1000) g"), SQL_SUCCESS);
  // The statement must stay open with 999 rows unread while rows() prepares and runs another, so
  // it is moved out of the environment and finalized by hand below.
  qn_bstmt *first = env.stmt;
  env.stmt = nullptr;
  Value *one[1];
  ASSERT_EQ(B().fetch(first, env.memory, one, &env.statement, env.error), SQL_SUCCESS);
  EXPECT_EQ(PgEnv::render(one[0]), "I:1");
  EXPECT_EQ(env.rows("SELECT 'between'"), (Rows{{"C:between"}}));
  Rows rest = env.take(first);
  ASSERT_EQ(rest.size(), 999u);
  EXPECT_EQ(rest.front()[0], "I:2");
  EXPECT_EQ(rest.back()[0], "I:1000");
  // Closing a result early leaves the connection ready for the next one.
  ASSERT_EQ(B().execute(first, nullptr, 0, &env.statement, env.error), SQL_SUCCESS);
  B().close(first);
  B().finalize(first);
  // Large enough that many rows are still to come when close() is called after the first. "SELECT
  // 7" then shows that none of them are left in the way of the next statement.
  ASSERT_EQ(env.run("SELECT g FROM generate_series(1, 5000000) g"), SQL_SUCCESS);
  ASSERT_EQ(B().fetch(env.stmt, env.memory, one, &env.statement, env.error), SQL_SUCCESS);
  B().close(env.stmt);
  EXPECT_EQ(env.rows("SELECT 7"), (Rows{{"I:7"}}));
}

TEST(PgTransactions, RollBackCommitAndFailedTransactions) {
  NEED_SERVER();
  PgEnv env;
  ASSERT_EQ(env.connect(), SQL_SUCCESS) << env.message();
  env.ok("DROP TABLE IF EXISTS tx");
  env.ok("CREATE TABLE tx(a int4 PRIMARY KEY)");
  ASSERT_EQ(B().set_autocommit(env.conn, 0, env.error), SQL_SUCCESS);
  env.ok("INSERT INTO tx VALUES (1)");
  EXPECT_EQ(admin("SELECT count(*) FROM tx"), "0") << "not visible before the commit";
  // The second argument chooses the outcome: 0 rolls back, 1 commits. With autocommit still off,
  // the next statement begins a new transaction.
  ASSERT_EQ(B().end_transaction(env.conn, 0, env.error), SQL_SUCCESS);
  EXPECT_EQ(env.rows("SELECT count(*) FROM tx"), (Rows{{"B:0"}}));
  env.ok("INSERT INTO tx VALUES (2)");
  ASSERT_EQ(B().end_transaction(env.conn, 1, env.error), SQL_SUCCESS);
  EXPECT_EQ(admin("SELECT count(*) FROM tx"), "1");
  // A statement fails inside the transaction: a commit reports the loss.
  env.ok("INSERT INTO tx VALUES (3)");
  // The duplicate key aborts the whole transaction on the server, so even "SELECT 1" is refused
  // with 25P02 until the transaction ends.
  EXPECT_EQ(env.run("INSERT INTO tx VALUES (2)"), SQL_ERROR);
  EXPECT_EQ(env.state(), "23505");
  EXPECT_EQ(env.run("SELECT 1"), SQL_ERROR);
  EXPECT_EQ(env.state(), "25P02");
  // end_transaction is called directly here, without a helper that clears the header. The 25P02 of
  // the refused SELECT would otherwise still be there and satisfy the check below.
  ClearErrorHeader(env.error);
  // The server answers a COMMIT of an aborted transaction by rolling it back without raising an
  // error. The back end has to turn that into one, or the caller would believe row 3 was stored.
  EXPECT_EQ(B().end_transaction(env.conn, 1, env.error), SQL_ERROR);
  EXPECT_EQ(env.state(), "25P02");
  EXPECT_EQ(env.rows("SELECT a FROM tx ORDER BY a"), (Rows{{"I:2"}}));
  // A result closed before its end inside a transaction leaves the
  // transaction as it was.
  env.ok("INSERT INTO tx VALUES (5)");
  // Closing early must not fail the transaction: had the query ended in an error, the insert of 6
  // would be refused with 25P02. The count of 3 stands for rows 2, 5 and 6.
  ASSERT_EQ(env.run("SELECT g FROM generate_series(1, 2000000) g"), SQL_SUCCESS);
  Value *one[1];
  ASSERT_EQ(B().fetch(env.stmt, env.memory, one, &env.statement, env.error), SQL_SUCCESS);
  B().close(env.stmt);
  env.ok("INSERT INTO tx VALUES (6)");
  ASSERT_EQ(B().end_transaction(env.conn, 1, env.error), SQL_SUCCESS) << env.message();
  EXPECT_EQ(admin("SELECT count(*) FROM tx"), "3");
  // Autocommit back on commits what is open.
  env.ok("INSERT INTO tx VALUES (4)");
  ASSERT_EQ(B().set_autocommit(env.conn, 1, env.error), SQL_SUCCESS);
  EXPECT_EQ(admin("SELECT count(*) FROM tx"), "4");
  env.ok("DROP TABLE tx");

  PgEnv serial;
  serial.settings_map["isolation"] = "serializable";
  ASSERT_EQ(serial.connect(), SQL_SUCCESS) << serial.message();
  // The second argument may be null when the caller wants just the current level. SHOW below asks
  // the server itself, so the setting is checked on both sides.
  EXPECT_EQ(B().isolation(serial.conn, nullptr), (SQLUINTEGER)SQL_TXN_SERIALIZABLE);
  EXPECT_EQ(serial.rows("SHOW transaction_isolation"), (Rows{{"C:serializable"}}));

  PgEnv reader;
  ASSERT_EQ(reader.connect(1), SQL_SUCCESS) << reader.message();
  EXPECT_EQ(reader.run("CREATE TEMP TABLE nope(a int4)"), SQL_ERROR);
  // 25006 is the server's own state for a write in a read-only transaction, so the refusal comes
  // from the server.
  EXPECT_EQ(reader.state(), "25006");
}

// Sets sent together in the pipeline, as many windows' worth as it takes:
// each set is its own statement (autocommit on: the failing set alone
// fails, under its own row number); inside a transaction the sets after a
// failure fail as they would one by one; a set whose values want other
// parameter types than the window's starts a window of its own.
TEST(PgBatch, SetsSentTogetherAnswerOneByOne) {
  NEED_SERVER();
  PgEnv env;
  ASSERT_EQ(env.connect(), SQL_SUCCESS) << env.message();
  env.ok("CREATE TEMP TABLE batch(k int4 PRIMARY KEY, v text)");
  ASSERT_EQ(env.prepare("INSERT INTO batch VALUES (?, ?)"), SQL_SUCCESS);
  // (more sets than one window holds: the answers of one window are read
  // while the next is on its way)
  const int sets = 2500, duplicate = 1700;
  // Builds keys base to base + 2499 as one flat array, two values per set, with row numbers from
  // 1. With the duplicate, set 1700 repeats the key of set 0. Different bases keep the runs from
  // colliding with one another.
  auto run = [&](int base, std::vector<SQLRETURN> &status, SQLLEN &changed,
                 bool with_duplicate = true) {
    std::vector<Value *> values;
    std::vector<int32_t> rows;
    for (int i = 0; i < sets; i++) {
      int k = i == duplicate && with_duplicate ? base : base + i;  // set 0's key again
      values.push_back(env.integer(k));
      values.push_back(env.text("v" + std::to_string(k)));
      rows.push_back(i + 1);
    }
    // Filled with a code that neither outcome uses, so a set whose status was never written fails
    // the checks.
    status.assign(sets, SQL_SUCCESS_WITH_INFO);
    ClearErrorHeader(env.error);
    return B().execute_batch(env.stmt, values.data(), sets, 2, rows.data(), status.data(), &changed,
                             &env.statement, env.error);
  };
  std::vector<SQLRETURN> status;
  SQLLEN changed = 0;
  // The call as a whole succeeds although one set fails; the status array and the posted record
  // tell which. Set 1700 is reported under row number 1701.
  ASSERT_EQ(run(0, status, changed), SQL_SUCCESS) << env.message();
  for (int i = 0; i < sets; i++)
    EXPECT_EQ(status[i], i == duplicate ? SQL_ERROR : SQL_SUCCESS) << "set " << i;
  EXPECT_EQ(changed, sets - 1);
  EXPECT_EQ(env.state(), "23505");
  ASSERT_NE(env.error->last_record, nullptr);
  EXPECT_EQ(env.error->last_record->row_number, duplicate + 1);
  // Keys 0 to 2499 add up to 3123750; without the failed set, which would have had key 1700,
  // 3122050 remains over 2499 rows.
  EXPECT_EQ(env.rows("SELECT count(*), sum(k) FROM batch"),
            (Rows{{"B:" + std::to_string(sets - 1),
                   "B:" + std::to_string((long)(sets - 1) * sets / 2 - duplicate)}}));

  // The counting query above took the place of the INSERT in the environment, so it is prepared
  // again.
  ASSERT_EQ(env.prepare("INSERT INTO batch VALUES (?, ?)"), SQL_SUCCESS);
  ASSERT_EQ(B().set_autocommit(env.conn, 0, env.error), SQL_SUCCESS);
  // Inside the block the sets go as statements of QN_PG_MERGE_ROWS rows:
  // the statement holding the failing set fails whole, every later one with
  // 25P02, as one set at a time would after the failure.
  ASSERT_EQ(run(10000, status, changed), SQL_SUCCESS) << env.message();
  // Integer division finds the first set of the merged statement that holds the duplicate. With 64
  // rows to a statement, for example, set 1700 would lie in the one beginning at 1664, and sets 0
  // to 1663 would succeed.
  const int failing = duplicate / QN_PG_MERGE_ROWS * QN_PG_MERGE_ROWS;
  for (int i = 0; i < sets; i++)
    EXPECT_EQ(status[i], i < failing ? SQL_SUCCESS : SQL_ERROR) << "set " << i;
  EXPECT_EQ(changed, failing);
  EXPECT_EQ(env.state(), "25P02") << "the sets after the failure";
  EXPECT_EQ(B().end_transaction(env.conn, 0, env.error), SQL_SUCCESS);
  // Each merged row brings two parameters, which identifies the statement by its parameter count.
  // One is expected, prepared once and reused for the many groups; prepared statements survive the
  // rollback, so it is still listed.
  EXPECT_EQ(env.rows("SELECT count(*) FROM pg_prepared_statements WHERE "
                     "array_length(parameter_types, 1) = " +
                     std::to_string(2 * QN_PG_MERGE_ROWS)),
            (Rows{{"B:1"}}))
      << "the merged statement of many rows";
  // Without a failure every set of the merged statements is stored, with
  // its own values.
  ASSERT_EQ(env.prepare("INSERT INTO batch VALUES (?, ?)"), SQL_SUCCESS);
  ASSERT_EQ(run(20000, status, changed, false), SQL_SUCCESS) << env.message();
  EXPECT_EQ(std::count(status.begin(), status.end(), SQL_SUCCESS), sets);
  EXPECT_EQ(changed, sets);
  EXPECT_EQ(B().end_transaction(env.conn, 1, env.error), SQL_SUCCESS) << env.message();
  ASSERT_EQ(B().set_autocommit(env.conn, 1, env.error), SQL_SUCCESS);
  // 2499 rows from the first run and 2500 from the last make 4999; the run in between was rolled
  // back.
  EXPECT_EQ(env.rows("SELECT count(*) FROM batch"), (Rows{{"B:" + std::to_string(2 * sets - 1)}}));
  // Each v was built from its own k, so this would notice values that a merged statement had
  // paired with the wrong row.
  EXPECT_EQ(env.rows("SELECT count(*) FROM batch WHERE k >= 20000 AND v = 'v' || k"),
            (Rows{{"B:" + std::to_string(sets)}}));

  // A table with a statement-level trigger keeps one statement per set, so
  // the trigger fires once for each, as it would one set at a time.
  env.ok("CREATE TEMP TABLE fired(n int4)");
  env.ok("CREATE TEMP TABLE watched(k int4, v text)");
  // The function is called by its pg_temp name because PostgreSQL doesn't search the temporary
  // schema for functions. Its null return has no effect in an AFTER trigger.
  env.ok(
      "CREATE FUNCTION pg_temp.note_statement() RETURNS trigger LANGUAGE plpgsql AS "
      "$$BEGIN INSERT INTO fired VALUES (1); RETURN NULL; END$$");
  // A statement-level trigger fires once per INSERT however many rows it stores, so merging sets
  // would leave fewer rows in "fired" than the 2500 expected.
  env.ok(
      "CREATE TRIGGER each_statement AFTER INSERT ON watched FOR EACH STATEMENT "
      "EXECUTE FUNCTION pg_temp.note_statement()");
  ASSERT_EQ(env.prepare("INSERT INTO watched VALUES (?, ?)"), SQL_SUCCESS);
  ASSERT_EQ(B().set_autocommit(env.conn, 0, env.error), SQL_SUCCESS);
  ASSERT_EQ(run(0, status, changed, false), SQL_SUCCESS) << env.message();
  EXPECT_EQ(changed, sets);
  EXPECT_EQ(B().end_transaction(env.conn, 1, env.error), SQL_SUCCESS) << env.message();
  ASSERT_EQ(B().set_autocommit(env.conn, 1, env.error), SQL_SUCCESS);
  EXPECT_EQ(env.rows("SELECT count(*) FROM fired"), (Rows{{"B:" + std::to_string(sets)}}));

  // A marker the server calls text: integers and texts alternate, each set
  // run with its own values' types, in the order given.
  env.ok("CREATE TEMP TABLE kinds(n serial, x text)");
  ASSERT_EQ(env.prepare("INSERT INTO kinds (x) VALUES (?)"), SQL_SUCCESS);
  // The type changes twice, at "a" and at the last integer, and each change must start a new
  // window. The serial column records the order of arrival, so the aggregate "1,2,a,3" proves that
  // the sets weren't regrouped by type.
  std::vector<Value *> values = {env.integer(1), env.integer(2), env.text("a"), env.integer(3)};
  std::vector<int32_t> rows = {1, 2, 3, 4};
  status.assign(4, SQL_ERROR);
  ASSERT_EQ(B().execute_batch(env.stmt, values.data(), 4, 1, rows.data(), status.data(), &changed,
                              &env.statement, env.error),
            SQL_SUCCESS)
      << env.message();
  EXPECT_EQ(status, (std::vector<SQLRETURN>{SQL_SUCCESS, SQL_SUCCESS, SQL_SUCCESS, SQL_SUCCESS}));
  EXPECT_EQ(env.rows("SELECT string_agg(x, ',' ORDER BY n) FROM kinds"), (Rows{{"C:1,2,a,3"}}));
}

TEST(PgErrors, KeepTheServersSqlstateAndMessage) {
  NEED_SERVER();
  PgEnv env;
  ASSERT_EQ(env.connect(), SQL_SUCCESS) << env.message();
  env.ok("CREATE TEMP TABLE u(a int4 PRIMARY KEY)");
  env.ok("INSERT INTO u VALUES (1)");
  struct Case {
    const char *sql, *state, *says;
    // Says which step must report the error. Names, syntax and the number of commands are checked
    // when the server parses the text; the duplicate key and the division by zero appear only when
    // the statement runs.
    int at_prepare;
  } cases[] = {
      {"INSERT INTO u VALUES (1)", "23505", "duplicate key value violates unique constraint", 0},
      {"SELECT * FROM no_such_table", "42P01", "relation \"no_such_table\" does not exist", 1},
      {"SELEC 1", "42601", "syntax error at or near \"SELEC\"", 1},
      {"SELECT 1/0", "22012", "division by zero", 0},
      {"SELECT 1; SELECT 2", "42601", "cannot insert multiple commands", 1},
  };
  for (const Case &c : cases) {
    SQLRETURN r = env.prepare(c.sql);
    if (!c.at_prepare) {
      ASSERT_EQ(r, SQL_SUCCESS) << c.sql << ": " << env.message();
      r = env.execute();
    }
    EXPECT_EQ(r, SQL_ERROR) << c.sql;
    EXPECT_EQ(env.state(), c.state) << c.sql << ": " << env.message();
    EXPECT_NE(env.message().find(c.says), std::string::npos) << env.message();
    EXPECT_NE(env.message().find("[PostgreSQL]"), std::string::npos) << env.message();
  }
  // The temporary table belongs to this session, so finding its row shows that it is still the
  // same connection and that none of the failures undid earlier work.
  EXPECT_EQ(env.rows("SELECT count(*) FROM u"), (Rows{{"B:1"}})) << "the connection goes on";
}

// ctest-label: concurrency
TEST(PgStop, InterruptFromAnotherThreadAndThePastDeadline) {
  NEED_SERVER();
  PgEnv env;
  ASSERT_EQ(env.connect(), SQL_SUCCESS) << env.message();
  // The rendered value is "I:" followed by the number; substr(2) leaves the number for the queries
  // below.
  std::string pid = env.rows("SELECT pg_backend_pid()")[0][0].substr(2);
  ASSERT_EQ(env.prepare("SELECT pg_sleep(600)"), SQL_SUCCESS);
  // Set once execute() returns. Should the statement fail early, the watcher would otherwise wait
  // for a sleep that never shows up, and join() would not return.
  std::atomic<bool> done{false};
  std::thread stopper([&] {
    // Cancels once the server runs the sleep (a cancel that came earlier
    // would find nothing to stop).
    PGconn *watch = PQconnectdb(
        ("host=" + server->directory() + " port=54329 user=qn dbname=postgres").c_str());
    // The watcher polls on a connection of its own, since the one under test is busy and a libpq
    // connection can't serve two threads at once. It calls interrupt() on the tested connection
    // and nothing else.
    while (!done.load()) {
      PGresult *r = PQexec(watch, ("SELECT 1 FROM pg_stat_activity WHERE pid = " + pid +
                                   " AND state = 'active' AND query LIKE 'SELECT pg_sleep%'")
                                      .c_str());
      bool running = PQntuples(r) == 1;
      PQclear(r);
      if (running) {
        B().interrupt(env.conn);
        break;
      }
    }
    PQfinish(watch);
  });
  SQLRETURN r = env.execute();
  done = true;
  stopper.join();
  EXPECT_EQ(r, SQL_ERROR);
  // The server's own state for a cancelled query is 57014; the back end reports ODBC's HY008 when
  // the stop was asked for, and HYT00 when the deadline caused it.
  EXPECT_EQ(env.state(), "HY008") << env.message();
  EXPECT_EQ(env.rows("SELECT 1"), (Rows{{"I:1"}})) << "the connection goes on";

  // A deadline already past stops the statement at the first look.
  ASSERT_EQ(env.prepare("SELECT pg_sleep(600)"), SQL_SUCCESS);
  // Zero means no deadline, so 1 is the smallest value that counts as one. It must be reset
  // afterwards, because later calls pass this same statement structure and would time out as well.
  env.statement.deadline = 1;
  EXPECT_EQ(env.execute(), SQL_ERROR);
  EXPECT_EQ(env.state(), "HYT00") << env.message();
  EXPECT_EQ(env.error->record_count, 1) << "posted once";
  env.statement.deadline = 0;
  EXPECT_EQ(env.rows("SELECT 2"), (Rows{{"I:2"}}));
}

TEST(PgConnection, LostConnectionGives08S01) {
  NEED_SERVER();
  PgEnv env;
  ASSERT_EQ(env.connect(), SQL_SUCCESS) << env.message();
  std::string pid = env.rows("SELECT pg_backend_pid()")[0][0].substr(2);
  // Prepared while the server process is still alive, so that it is execute() that discovers the
  // loss.
  ASSERT_EQ(env.prepare("SELECT 1"), SQL_SUCCESS);
  // With a timeout the function waits until the process has gone, up to 60 seconds, and then
  // returns true. Without the wait, execute() might still reach a living server.
  EXPECT_EQ(admin("SELECT pg_terminate_backend(" + pid + ", 60000)"), "t");
  EXPECT_EQ(env.execute(), SQL_ERROR);
  EXPECT_EQ(env.state(), "08S01") << env.message();
  EXPECT_EQ(env.run("SELECT 2"), SQL_ERROR);
  EXPECT_EQ(env.state(), "08S01") << env.message();
  // Cleared by hand because end_transaction isn't called through a helper; the 08S01 from the run
  // above would otherwise pass for its answer.
  ClearErrorHeader(env.error);
  EXPECT_EQ(B().end_transaction(env.conn, 1, env.error), SQL_ERROR);
  EXPECT_EQ(env.state(), "08S01");
  // The destructor disconnects and frees what is left.
}

// A catalog result, rendered.
Rows catalog(PgEnv &env, qn_catalog which, const qn_catalog_args &args, int expected_columns,
             const char *first_column) {
  // The back end creates the catalog statement itself, so the old one is finalized first, as
  // prepare() does. The new one stays in env.stmt and is replaced by the next call.
  if (env.stmt) B().finalize(env.stmt);
  env.stmt = nullptr;
  ClearErrorHeader(env.error);
  SQLRETURN r = B().catalog(env.conn, which, &args, &env.statement, env.error, &env.stmt);
  EXPECT_EQ(r, SQL_SUCCESS) << env.message();
  if (r != SQL_SUCCESS) return {};
  EXPECT_EQ(B().column_count(env.stmt), expected_columns);
  EXPECT_STREQ(env.column(0).name, first_column);
  return env.take(env.stmt);
}

TEST(PgCatalog, ResultsOfTheOdbcShapes) {
  NEED_SERVER();
  PgEnv env;
  ASSERT_EQ(env.connect(), SQL_SUCCESS) << env.message();
  env.ok("DROP SCHEMA IF EXISTS cat CASCADE");
  env.ok("CREATE SCHEMA cat");
  env.ok(
      "CREATE TABLE cat.parent(id int4 PRIMARY KEY, code varchar(12) NOT NULL UNIQUE, "
      "price numeric(9,2) DEFAULT 0)");
  env.ok(
      "CREATE TABLE cat.child(id int8, parent_id int4 REFERENCES cat.parent ON DELETE "
      "CASCADE, note text)");
  env.ok("CREATE TABLE cat.\"o'brien_x\"(a int4)");
  env.ok("CREATE VIEW cat.v AS SELECT id FROM cat.parent");
  env.ok("CREATE INDEX child_note ON cat.child(note DESC)");
  env.ok("CREATE FUNCTION cat.twice(int4) RETURNS int4 LANGUAGE sql AS 'SELECT $1 * 2'");

  // Fields left null put no restriction on the result. The structure is reused below, so a filter
  // set for one call has to be reset before the next.
  qn_catalog_args a{};
  a.schema = "cat";
  a.table = "%";
  EXPECT_EQ(catalog(env, QN_CATALOG_TABLES, a, 5, "TABLE_CAT"),
            (Rows{{"C:postgres", "C:cat", "C:child", "C:TABLE", "NULL"},
                  {"C:postgres", "C:cat", "C:o'brien_x", "C:TABLE", "NULL"},
                  {"C:postgres", "C:cat", "C:parent", "C:TABLE", "NULL"},
                  {"C:postgres", "C:cat", "C:v", "C:VIEW", "NULL"}}));
  // The doubled backslash is one in the pattern, making the underscore literal. The type filter is
  // given in quotes here and without them for VIEW below; both forms must work.
  a.table = "o'brien\\_%";  // a quote in a pattern, an escaped _
  a.table_type = "'TABLE'";
  EXPECT_EQ(catalog(env, QN_CATALOG_TABLES, a, 5, "TABLE_CAT").size(), 1u);
  a.table = "%";
  a.table_type = "VIEW";
  EXPECT_EQ(catalog(env, QN_CATALOG_TABLES, a, 5, "TABLE_CAT").size(), 1u);
  a.table_type = nullptr;

  a.table = "parent";
  Rows cols = catalog(env, QN_CATALOG_COLUMNS, a, 18, "TABLE_CAT");
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(cols[0],
            (std::vector<std::string>{"C:postgres", "C:cat", "C:parent", "C:id", "I:4", "C:int4",
                                      "I:10", "I:4", "I:0", "I:10", "I:0", "NULL", "NULL", "I:4",
                                      "NULL", "NULL", "I:1", "C:NO"}));
  EXPECT_EQ(cols[1][3], "C:code");
  EXPECT_EQ(cols[1][4], "I:12");  // SQL_VARCHAR
  EXPECT_EQ(cols[1][6], "I:12");
  // The length in bytes: 12 characters of up to 4 bytes each.
  EXPECT_EQ(cols[1][15], "I:48");
  EXPECT_EQ(cols[2][3], "C:price");
  EXPECT_EQ(cols[2][4], "I:2");  // SQL_NUMERIC
  EXPECT_EQ(cols[2][6], "I:9");
  EXPECT_EQ(cols[2][8], "I:2");
  EXPECT_EQ(cols[2][10], "I:1");
  EXPECT_EQ(cols[2][12], "C:0");
  a.column = "pr%";
  cols = catalog(env, QN_CATALOG_COLUMNS, a, 18, "TABLE_CAT");
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_EQ(cols[0][16], "I:3") << "the ordinal counts every column";
  a.column = nullptr;

  EXPECT_EQ(catalog(env, QN_CATALOG_PRIMARY_KEYS, a, 6, "TABLE_CAT"),
            (Rows{{"C:postgres", "C:cat", "C:parent", "C:id", "I:1", "C:parent_pkey"}}));
  // Given the primary key's table, the result lists the keys that refer to it. The numbers are
  // ODBC's: I:3 is no action on update, I:0 is cascade on delete, I:7 is not deferrable.
  Rows fks = catalog(env, QN_CATALOG_FOREIGN_KEYS, a, 14, "PKTABLE_CAT");
  EXPECT_EQ(fks, (Rows{{"C:postgres", "C:cat", "C:parent", "C:id", "C:postgres", "C:cat", "C:child",
                        "C:parent_id", "I:1", "I:3", "I:0", "C:child_parent_id_fkey",
                        "C:parent_pkey", "I:7"}}));
  Rows stats = catalog(env, QN_CATALOG_STATISTICS, a, 13, "TABLE_CAT");
  ASSERT_EQ(stats.size(), 3u);
  EXPECT_EQ(stats[0][6], "I:0") << "the table's own row first";
  // NON_UNIQUE is 0 for a unique index, and 1 for child_note further down. The index rows come
  // ordered by name, which puts parent_code_key before parent_pkey.
  EXPECT_EQ(stats[1][3], "I:0");
  EXPECT_EQ(stats[1][5], "C:parent_code_key");
  EXPECT_EQ(stats[1][8], "C:code");
  EXPECT_EQ(stats[1][9], "C:A");
  EXPECT_EQ(stats[2][5], "C:parent_pkey");
  a.table = "child";
  stats = catalog(env, QN_CATALOG_STATISTICS, a, 13, "TABLE_CAT");
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats[1][3], "I:1");
  EXPECT_EQ(stats[1][9], "C:D");

  a.table = "parent";
  a.identifier_type = SQL_BEST_ROWID;
  a.scope = SQL_SCOPE_SESSION;
  EXPECT_EQ(catalog(env, QN_CATALOG_SPECIAL_COLUMNS, a, 8, "SCOPE"),
            (Rows{{"I:2", "C:id", "I:4", "C:int4", "I:10", "I:4", "I:0", "I:1"}}));
  a.table = "child";
  EXPECT_EQ(catalog(env, QN_CATALOG_SPECIAL_COLUMNS, a, 8, "SCOPE").size(), 0u)
      << "no key, and the row's place does not last the session";
  a.scope = SQL_SCOPE_CURROW;
  // ctid is the row's physical place, which an update changes, so it is offered for the current
  // row but not for the session.
  EXPECT_EQ(catalog(env, QN_CATALOG_SPECIAL_COLUMNS, a, 8, "SCOPE")[0][1], "C:ctid");

  // Identifiers under metadata_id: folded unless quoted, never patterns.
  qn_catalog_args id{};
  id.metadata_id = 1;
  // Folding turns CAT and PARENT into the lower-case names the server stores. The quoted "PARENT"
  // keeps its case and finds nothing, and in "par%" the percent sign is an ordinary character.
  id.schema = "CAT";
  id.table = "PARENT";
  EXPECT_EQ(catalog(env, QN_CATALOG_COLUMNS, id, 18, "TABLE_CAT").size(), 3u);
  id.table = "\"PARENT\"";
  EXPECT_EQ(catalog(env, QN_CATALOG_COLUMNS, id, 18, "TABLE_CAT").size(), 0u);
  id.table = "par%";
  EXPECT_EQ(catalog(env, QN_CATALOG_COLUMNS, id, 18, "TABLE_CAT").size(), 0u);

  qn_catalog_args types{};
  types.data_type = SQL_ALL_TYPES;
  Rows info = catalog(env, QN_CATALOG_TYPE_INFO, types, 19, "TYPE_NAME");
  ASSERT_GT(info.size(), 10u);
  // The rendered type codes are compared as numbers after dropping "I:". Several are negative, -5
  // for SQL_BIGINT among them, and would sort wrongly as text.
  for (size_t i = 1; i < info.size(); i++)
    EXPECT_LE(std::stoi(info[i - 1][1].substr(2)), std::stoi(info[i][1].substr(2)))
        << "ordered by DATA_TYPE";
  types.data_type = SQL_INTEGER;
  EXPECT_EQ(catalog(env, QN_CATALOG_TYPE_INFO, types, 19, "TYPE_NAME")[0][0], "C:int4");

  qn_catalog_args procs{};
  procs.schema = "cat";
  // For procedures the name pattern travels in the table field. The last column, I:2, is ODBC's
  // code for a function, as opposed to a procedure without a return value.
  procs.table = "tw%";
  EXPECT_EQ(catalog(env, QN_CATALOG_PROCEDURES, procs, 8, "PROCEDURE_CAT"),
            (Rows{{"C:postgres", "C:cat", "C:twice", "NULL", "NULL", "NULL", "NULL", "I:2"}}));
  env.ok("DROP SCHEMA cat CASCADE");
}

}  // namespace
