// The driver with Backend=sqlite, through unixODBC's driver manager, against
// two baselines measured in the same run on the same database file:
//  - the peer: the SQLite ODBC driver of Debian's package libsqliteodbc,
//    through the same driver manager (goal: the driver at most 0.5 of the
//    peer's time for the fetch and the insert, at most 0.8 for the point
//    queries, on one thread and on 8);
//  - the floor: the same work written directly on SQLite's C API
//    (sqlite3_prepare_v2, bind, step), for information.
// The work:
//  - fetch: SELECT of 100,000 rows of five columns (INTEGER, DOUBLE,
//    VARCHAR(32), DATE, and an INTEGER that is always NULL) into bound
//    columns (SQLBindCol + SQLFetch); the table is made once with the C API;
//  - insert: 100,000 rows through one prepared INSERT with bound parameters
//    in one transaction (autocommit off, SQLEndTran commit), into a table
//    made afresh (untimed) before each repetition;
//  - point queries: 10,000 SQLExecDirect of SELECT ... WHERE id = <literal>,
//    each with another literal, the row fetched into bound columns;
//  - the same point queries on 8 threads, each on its own connection. Google
//    Benchmark divides each thread's time by the number of threads: the
//    figure is the time of 10,000 queries of the 8 threads' combined work
//    (the 8 x 10,000 queries take 8 times as long).
// Before anything is timed, a check reads the table through both drivers and
// stores rows through both, and stops the program with a message when either
// driver's values differ from the ones written.
// QN_DRIVER in the environment names another build of the driver to measure;
// QN_PEER_DRIVER another path of the peer.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ratio.h"
#include "scratch_dir.h"

#ifndef QN_DRIVER_PATH
#error "QN_DRIVER_PATH names the driver"
#endif
#ifndef QN_PEER_DRIVER_PATH
#error "QN_PEER_DRIVER_PATH names the peer driver"
#endif

namespace {

constexpr int kRows = 100000;
constexpr int kPointQueries = 10000;
constexpr int kThreads = 8;
constexpr int kCheckInserts = 1000;

std::string scratch, database;

[[noreturn]] void fail(const std::string &why) {
  std::fprintf(stderr, "sqlite_bench: %s\n", why.c_str());
  std::exit(1);
}

// ---- The rows: the same values for the table, the inserts and the checks.

struct Date {
  int year;
  unsigned month, day;
};

// The civil date of a count of days since 1970-01-01.
Date date_of_days(long z) {
  z += 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long y = yoe + era * 400;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  unsigned d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  unsigned m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(y + (m <= 2)), m, d};
}

struct RowValues {
  int id;
  double x;
  char s[33];
  int s_len;
  Date d;
  char d_text[11];
};

// Row i (0-based): id i+1; a double exact in binary and in short decimal
// text; a text of varying length; a date from 2000-01-01 on.
RowValues row_values(int i) {
  RowValues r{};
  r.id = i + 1;
  r.x = i * 0.25 - 1000.5;
  r.s_len = std::snprintf(r.s, sizeof r.s, "text %d %.*s", (i * 7919) % 100003, i % 17,
                          "abcdefghijklmnopq");
  r.d = date_of_days(10957 + i % 20000);
  std::snprintf(r.d_text, sizeof r.d_text, "%04d-%02u-%02u", r.d.year, r.d.month, r.d.day);
  return r;
}

// Every row's values, made once before anything is timed, so that the
// timed loops only copy them as an application hands over its data.
const std::vector<RowValues> &all_rows() {
  static const std::vector<RowValues> rows = [] {
    std::vector<RowValues> v;
    v.reserve(kRows);
    for (int i = 0; i < kRows; i++) v.push_back(row_values(i));
    return v;
  }();
  return rows;
}

// The literals of the point queries: a fixed pseudo-random walk over the
// keys, the same for every run and every contender; thread t starts at
// another place.
std::vector<std::string> point_queries(int thread) {
  std::vector<std::string> q;
  q.reserve(kPointQueries);
  uint32_t v = 12345u + 7919u * static_cast<uint32_t>(thread);
  for (int i = 0; i < kPointQueries; i++) {
    v = v * 1664525u + 1013904223u;
    q.push_back("SELECT id, x, s, d, z FROM t WHERE id = " + std::to_string(v % kRows + 1));
  }
  return q;
}

// The key each point query asks for (the literal at its end), to check the
// row each contender returns.
std::vector<long> point_keys(const std::vector<std::string> &queries) {
  std::vector<long> keys;
  keys.reserve(queries.size());
  for (const std::string &q : queries) keys.push_back(std::stol(q.substr(q.rfind(' ') + 1)));
  return keys;
}

// ---- SQLite's C API (the setup, the checks and the floor).

sqlite3 *open_database() {
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    fail("cannot open " + database + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
  sqlite3_busy_timeout(db, 5000);
  return db;
}

void exec(sqlite3 *db, const char *sql) {
  char *err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = std::string(sql) + ": " + (err ? err : "?");
    sqlite3_free(err);
    fail(msg);
  }
}

const char *kTableColumns = "(id INTEGER PRIMARY KEY, x DOUBLE, s VARCHAR(32), d DATE, z INTEGER)";

void make_table() {
  sqlite3 *db = open_database();
  exec(db, (std::string("CREATE TABLE t ") + kTableColumns).c_str());
  exec(db, "BEGIN");
  sqlite3_stmt *st = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO t (id, x, s, d, z) VALUES (?, ?, ?, ?, NULL)", -1, &st,
                         nullptr) != SQLITE_OK)
    fail(sqlite3_errmsg(db));
  for (int i = 0; i < kRows; i++) {
    const RowValues &r = all_rows()[static_cast<size_t>(i)];
    sqlite3_bind_int(st, 1, r.id);
    sqlite3_bind_double(st, 2, r.x);
    sqlite3_bind_text(st, 3, r.s, r.s_len, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, r.d_text, 10, SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) fail(sqlite3_errmsg(db));
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  exec(db, "COMMIT");
  sqlite3_close(db);
}

// What an application's bound columns receive, filled the same way by the
// floor as the drivers fill them.
struct Fetched {
  SQLINTEGER id = 0;
  SQLDOUBLE x = 0;
  SQLCHAR s[64] = {};
  SQL_DATE_STRUCT d = {};
  SQLINTEGER z = 0;
  SQLLEN ind[5] = {};
};

unsigned two_digits(const unsigned char *p) { return (p[0] - '0') * 10u + (p[1] - '0'); }

// The floor's copy of the current row into the application's buffers.
void floor_read_row(sqlite3_stmt *st, Fetched &f) {
  f.id = sqlite3_column_int(st, 0);
  f.ind[0] = sizeof f.id;
  f.x = sqlite3_column_double(st, 1);
  f.ind[1] = sizeof f.x;
  const unsigned char *s = sqlite3_column_text(st, 2);
  int n = sqlite3_column_bytes(st, 2);
  if (n >= static_cast<int>(sizeof f.s)) n = sizeof f.s - 1;
  std::memcpy(f.s, s, static_cast<size_t>(n));
  f.s[n] = '\0';
  f.ind[2] = n;
  const unsigned char *d = sqlite3_column_text(st, 3);
  if (d && sqlite3_column_bytes(st, 3) == 10) {
    f.d.year = static_cast<SQLSMALLINT>(two_digits(d) * 100 + two_digits(d + 2));
    f.d.month = static_cast<SQLUSMALLINT>(two_digits(d + 5));
    f.d.day = static_cast<SQLUSMALLINT>(two_digits(d + 8));
    f.ind[3] = sizeof f.d;
  } else {
    f.ind[3] = SQL_NULL_DATA;
  }
  if (sqlite3_column_type(st, 4) == SQLITE_NULL) {
    f.ind[4] = SQL_NULL_DATA;
  } else {
    f.z = sqlite3_column_int(st, 4);
    f.ind[4] = sizeof f.z;
  }
}

// ---- The driver manager: registration, connections, diagnostics.

enum class Who { Driver, Peer, Floor };
const char *dsn_of(Who w) { return w == Who::Driver ? "qnsqlite" : "peer"; }
const char *name_of(Who w) {
  return w == Who::Driver ? "driver" : w == Who::Peer ? "peer" : "floor";
}

void register_drivers() {
  const char *driver = std::getenv("QN_DRIVER");
  const char *peer = std::getenv("QN_PEER_DRIVER");
  std::string peer_path = peer && *peer ? peer : QN_PEER_DRIVER_PATH;
  if (peer_path.empty() || access(peer_path.c_str(), R_OK) != 0)
    fail("the peer driver (Debian package libsqliteodbc) is not installed" +
         (peer_path.empty() ? std::string() : " at " + peer_path) +
         "; install it or name it in QN_PEER_DRIVER");
  scratch = make_scratch_dir();
  database = scratch + "/bench.db";
  std::string inst = scratch + "/odbcinst.ini", ini = scratch + "/odbc.ini";
  FILE *f = std::fopen(inst.c_str(), "w");
  if (!f) std::abort();
  std::fprintf(f, "[QnODBC]\nDriver = %s\n\n[SQLitePeer]\nDriver = %s\n",
               driver && *driver ? driver : QN_DRIVER_PATH, peer_path.c_str());
  std::fclose(f);
  f = std::fopen(ini.c_str(), "w");
  if (!f) std::abort();
  std::fprintf(f,
               "[qnsqlite]\nDriver = QnODBC\nBackend = sqlite\nDatabase = %s\n\n"
               "[peer]\nDriver = SQLitePeer\nDatabase = %s\n",
               database.c_str(), database.c_str());
  std::fclose(f);
  setenv("ODBCSYSINI", scratch.c_str(), 1);
  setenv("ODBCINI", ini.c_str(), 1);
}

void unregister_drivers() {
  for (const char *name : {"/odbcinst.ini", "/odbc.ini", "/bench.db", "/bench.db-journal"})
    std::remove((scratch + name).c_str());
  rmdir(scratch.c_str());
}

bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

std::string diagnostics(SQLSMALLINT type, SQLHANDLE h) {
  std::string out;
  SQLCHAR state[6], msg[512];
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  for (SQLSMALLINT i = 1;
       SQLGetDiagRec(type, h, i, state, &native, msg, sizeof msg, &len) == SQL_SUCCESS; i++)
    out +=
        std::string(" [") + reinterpret_cast<char *>(state) + "] " + reinterpret_cast<char *>(msg);
  return out;
}

// An environment and a connection to one of the two drivers.
struct Connection {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  explicit Connection(Who w) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!ok(SQLConnect(dbc, (SQLCHAR *)dsn_of(w), SQL_NTS, nullptr, 0, nullptr, 0)))
      fail(std::string("cannot connect to the ") + name_of(w) + ":" +
           diagnostics(SQL_HANDLE_DBC, dbc));
  }
  ~Connection() {
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;
  SQLHSTMT statement() const {
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s);
    return s;
  }
  void autocommit(bool on) const {
    SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                      reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                      SQL_IS_UINTEGER);
  }
  // Runs a statement without a result, or stops the program.
  void run(const std::string &sql) const {
    SQLHSTMT s = statement();
    if (!ok(SQLExecDirect(s, (SQLCHAR *)sql.c_str(), SQL_NTS)))
      fail(sql + ":" + diagnostics(SQL_HANDLE_STMT, s));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
  }
};

void bind_columns(SQLHSTMT s, Fetched &f) {
  SQLBindCol(s, 1, SQL_C_SLONG, &f.id, 0, &f.ind[0]);
  SQLBindCol(s, 2, SQL_C_DOUBLE, &f.x, 0, &f.ind[1]);
  SQLBindCol(s, 3, SQL_C_CHAR, f.s, sizeof f.s, &f.ind[2]);
  SQLBindCol(s, 4, SQL_C_TYPE_DATE, &f.d, 0, &f.ind[3]);
  SQLBindCol(s, 5, SQL_C_SLONG, &f.z, 0, &f.ind[4]);
}

// The parameters of the INSERT, bound once; set_row fills them for row i.
struct InsertParams {
  SQLINTEGER id = 0;
  SQLDOUBLE x = 0;
  SQLCHAR s[33] = {};
  SQL_DATE_STRUCT d = {};
  SQLINTEGER z = 0;
  SQLLEN ind[5] = {};
  void bind(SQLHSTMT st) {
    SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &ind[0]);
    SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &x, 0, &ind[1]);
    SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 32, 0, s, sizeof s, &ind[2]);
    SQLBindParameter(st, 4, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &d, 0, &ind[3]);
    SQLBindParameter(st, 5, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &z, 0, &ind[4]);
  }
  void set_row(int i) {
    const RowValues &r = all_rows()[static_cast<size_t>(i)];
    id = r.id;
    x = r.x;
    std::memcpy(s, r.s, static_cast<size_t>(r.s_len) + 1);
    d.year = static_cast<SQLSMALLINT>(r.d.year);
    d.month = static_cast<SQLUSMALLINT>(r.d.month);
    d.day = static_cast<SQLUSMALLINT>(r.d.day);
    ind[0] = sizeof id;
    ind[1] = sizeof x;
    ind[2] = r.s_len;
    ind[3] = sizeof d;
    ind[4] = SQL_NULL_DATA;
  }
};

const char *kInsertSql = "INSERT INTO %s (id, x, s, d, z) VALUES (?, ?, ?, ?, ?)";

std::string insert_sql(const std::string &table) {
  char buf[128];
  std::snprintf(buf, sizeof buf, kInsertSql, table.c_str());
  return buf;
}

// ---- The check before timing.

// Whether a fetched row holds row i's values; the first difference otherwise.
std::string differs(const Fetched &f, int i) {
  const RowValues &r = all_rows()[static_cast<size_t>(i)];
  char buf[256];
  if (f.ind[0] != SQL_NULL_DATA && f.id != r.id) {
    std::snprintf(buf, sizeof buf, "id %d, wanted %d", static_cast<int>(f.id), r.id);
    return buf;
  }
  if (f.ind[0] == SQL_NULL_DATA || f.ind[1] == SQL_NULL_DATA || f.x != r.x) {
    std::snprintf(buf, sizeof buf, "x %.17g, wanted %.17g", f.x, r.x);
    return buf;
  }
  if (f.ind[2] != r.s_len || std::strcmp(reinterpret_cast<const char *>(f.s), r.s) != 0) {
    std::snprintf(buf, sizeof buf, "s '%s' (length %ld), wanted '%s'",
                  reinterpret_cast<const char *>(f.s), static_cast<long>(f.ind[2]), r.s);
    return buf;
  }
  if (f.ind[3] == SQL_NULL_DATA || f.d.year != r.d.year || f.d.month != r.d.month ||
      f.d.day != r.d.day) {
    std::snprintf(buf, sizeof buf, "d %04d-%02u-%02u (indicator %ld), wanted %s", f.d.year,
                  f.d.month, f.d.day, static_cast<long>(f.ind[3]), r.d_text);
    return buf;
  }
  if (f.ind[4] != SQL_NULL_DATA) {
    std::snprintf(buf, sizeof buf, "z %d, wanted NULL", static_cast<int>(f.z));
    return buf;
  }
  return "";
}

void check_fetch(Who w) {
  Connection c(w);
  SQLHSTMT s = c.statement();
  Fetched f;
  bind_columns(s, f);
  if (!ok(SQLExecDirect(s, (SQLCHAR *)"SELECT id, x, s, d, z FROM t", SQL_NTS)))
    fail(std::string("check: the ") + name_of(w) +
         " cannot read t:" + diagnostics(SQL_HANDLE_STMT, s));
  int n = 0;
  SQLRETURN rc;
  while ((rc = SQLFetch(s)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
    std::string d = differs(f, n);
    if (!d.empty())
      fail(std::string("check: the ") + name_of(w) + " read row " + std::to_string(n + 1) + " as " +
           d);
    n++;
  }
  if (rc != SQL_NO_DATA)
    fail(std::string("check: the ") + name_of(w) +
         " failed to fetch:" + diagnostics(SQL_HANDLE_STMT, s));
  if (n != kRows)
    fail(std::string("check: the ") + name_of(w) + " fetched " + std::to_string(n) + " rows of " +
         std::to_string(kRows));
  SQLFreeStmt(s, SQL_CLOSE);
  // One point query, as timed.
  std::string q = point_queries(0)[0];
  if (!ok(SQLExecDirect(s, (SQLCHAR *)q.c_str(), SQL_NTS)) || !ok(SQLFetch(s)))
    fail(std::string("check: the ") + name_of(w) + " failed " + q + ":" +
         diagnostics(SQL_HANDLE_STMT, s));
  int key = std::atoi(q.c_str() + q.rfind('=') + 1);
  std::string d = differs(f, key - 1);
  if (!d.empty()) fail(std::string("check: the ") + name_of(w) + " read " + q + " as " + d);
  if (SQLFetch(s) != SQL_NO_DATA)
    fail(std::string("check: the ") + name_of(w) + " found more than one row for " + q);
  SQLFreeHandle(SQL_HANDLE_STMT, s);
}

// Rows stored through a driver, read back with the C API: the storage class
// and the value of every column, as the C API's own inserts store them.
void check_insert(Who w) {
  std::string table = std::string("check_") + name_of(w);
  {
    Connection c(w);
    c.run("CREATE TABLE " + table + " " + kTableColumns);
    c.autocommit(false);
    SQLHSTMT s = c.statement();
    InsertParams p;
    if (!ok(SQLPrepare(s, (SQLCHAR *)insert_sql(table).c_str(), SQL_NTS)))
      fail(std::string("check: the ") + name_of(w) +
           " cannot prepare the insert:" + diagnostics(SQL_HANDLE_STMT, s));
    p.bind(s);
    for (int i = 0; i < kCheckInserts; i++) {
      p.set_row(i);
      if (!ok(SQLExecute(s)))
        fail(std::string("check: the ") + name_of(w) + " failed insert " + std::to_string(i) + ":" +
             diagnostics(SQL_HANDLE_STMT, s));
    }
    if (!ok(SQLEndTran(SQL_HANDLE_DBC, c.dbc, SQL_COMMIT)))
      fail(std::string("check: the ") + name_of(w) +
           " failed to commit:" + diagnostics(SQL_HANDLE_DBC, c.dbc));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    c.autocommit(true);
  }
  sqlite3 *db = open_database();
  sqlite3_stmt *st = nullptr;
  std::string sql =
      "SELECT id, x, s, d, z, typeof(x), typeof(s), typeof(d) FROM " + table + " ORDER BY id";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
  int n = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const RowValues &r = all_rows()[static_cast<size_t>(n)];
    const char *s = reinterpret_cast<const char *>(sqlite3_column_text(st, 2));
    const char *d = reinterpret_cast<const char *>(sqlite3_column_text(st, 3));
    const char *tx = reinterpret_cast<const char *>(sqlite3_column_text(st, 5));
    const char *ts = reinterpret_cast<const char *>(sqlite3_column_text(st, 6));
    const char *td = reinterpret_cast<const char *>(sqlite3_column_text(st, 7));
    if (sqlite3_column_int(st, 0) != r.id || sqlite3_column_double(st, 1) != r.x ||
        std::strcmp(tx, "real") != 0 || !s || std::strcmp(s, r.s) != 0 ||
        std::strcmp(ts, "text") != 0 || !d || std::strcmp(d, r.d_text) != 0 ||
        std::strcmp(td, "text") != 0 || sqlite3_column_type(st, 4) != SQLITE_NULL)
      fail(std::string("check: the ") + name_of(w) + " stored row " + std::to_string(n + 1) +
           " as (" + std::to_string(sqlite3_column_int(st, 0)) + ", " +
           std::to_string(sqlite3_column_double(st, 1)) + " " + tx + ", '" + (s ? s : "NULL") +
           "' " + ts + ", '" + (d ? d : "NULL") + "' " + td + "), wanted (" + std::to_string(r.id) +
           ", " + std::to_string(r.x) + " real, '" + r.s + "' text, '" + r.d_text +
           "' text, NULL)");
    n++;
  }
  sqlite3_finalize(st);
  if (n != kCheckInserts)
    fail(std::string("check: the ") + name_of(w) + " stored " + std::to_string(n) + " rows of " +
         std::to_string(kCheckInserts));
  exec(db, ("DROP TABLE " + table).c_str());
  sqlite3_close(db);
}

// ---- The benchmarks.

void fetch_odbc(benchmark::State &state, Who w) {
  Connection c(w);
  SQLHSTMT s = c.statement();
  Fetched f;
  bind_columns(s, f);
  for (auto _ : state) {
    if (!ok(SQLExecDirect(s, (SQLCHAR *)"SELECT id, x, s, d, z FROM t", SQL_NTS))) {
      state.SkipWithError("select failed");
      break;
    }
    long n = 0, sum = 0;
    while (SQLFetch(s) == SQL_SUCCESS) {
      sum += f.id + f.d.day + static_cast<long>(f.ind[2]);
      n++;
    }
    benchmark::DoNotOptimize(sum);
    SQLFreeStmt(s, SQL_CLOSE);
    if (n != kRows) {
      state.SkipWithError("wrong row count");
      break;
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, s);
}

void fetch_floor(benchmark::State &state) {
  sqlite3 *db = open_database();
  Fetched f;
  for (auto _ : state) {
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT id, x, s, d, z FROM t", -1, &st, nullptr) != SQLITE_OK) {
      state.SkipWithError("prepare failed");
      break;
    }
    long n = 0, sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      floor_read_row(st, f);
      sum += f.id + f.d.day + static_cast<long>(f.ind[2]);
      n++;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
    sqlite3_finalize(st);
    if (n != kRows) {
      state.SkipWithError("wrong row count");
      break;
    }
  }
  sqlite3_close(db);
}

// The table of the insert benchmark: one per contender, dropped and made
// afresh (untimed) before each repetition.
std::string insert_table(Who w) { return std::string("ins_") + name_of(w); }

void insert_odbc(benchmark::State &state, Who w) {
  Connection c(w);
  std::string table = insert_table(w), sql = insert_sql(table);
  InsertParams p;
  for (auto _ : state) {
    state.PauseTiming();
    c.run("DROP TABLE IF EXISTS " + table);
    c.run("CREATE TABLE " + table + " " + kTableColumns);
    state.ResumeTiming();
    c.autocommit(false);
    SQLHSTMT s = c.statement();
    if (!ok(SQLPrepare(s, (SQLCHAR *)sql.c_str(), SQL_NTS))) {
      state.SkipWithError("prepare failed");
      break;
    }
    p.bind(s);
    bool good = true;
    for (int i = 0; i < kRows && good; i++) {
      p.set_row(i);
      good = ok(SQLExecute(s));
    }
    good = ok(SQLEndTran(SQL_HANDLE_DBC, c.dbc, SQL_COMMIT)) && good;
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    state.PauseTiming();
    c.autocommit(true);
    state.ResumeTiming();
    if (!good) {
      state.SkipWithError("insert failed");
      break;
    }
  }
  c.run("DROP TABLE IF EXISTS " + table);
}

void insert_floor(benchmark::State &state) {
  sqlite3 *db = open_database();
  std::string table = insert_table(Who::Floor), sql = insert_sql(table);
  char s[33];
  char d[11];
  for (auto _ : state) {
    state.PauseTiming();
    exec(db, ("DROP TABLE IF EXISTS " + table).c_str());
    exec(db, ("CREATE TABLE " + table + " " + kTableColumns).c_str());
    state.ResumeTiming();
    exec(db, "BEGIN");
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      state.SkipWithError("prepare failed");
      break;
    }
    bool good = true;
    for (int i = 0; i < kRows && good; i++) {
      // The application's values, as the ODBC contenders get them; the
      // date is written as the ISO text SQLite stores.
      const RowValues &r = all_rows()[static_cast<size_t>(i)];
      std::memcpy(s, r.s, static_cast<size_t>(r.s_len) + 1);
      std::snprintf(d, sizeof d, "%04d-%02u-%02u", r.d.year, r.d.month, r.d.day);
      sqlite3_bind_int(st, 1, r.id);
      sqlite3_bind_double(st, 2, r.x);
      sqlite3_bind_text(st, 3, s, r.s_len, SQLITE_STATIC);
      sqlite3_bind_text(st, 4, d, 10, SQLITE_STATIC);
      sqlite3_bind_null(st, 5);
      good = sqlite3_step(st) == SQLITE_DONE;
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    if (!good) {
      state.SkipWithError("insert failed");
      break;
    }
  }
  exec(db, ("DROP TABLE IF EXISTS " + table).c_str());
  sqlite3_close(db);
}

void point_odbc(benchmark::State &state, Who w) {
  std::vector<std::string> queries = point_queries(state.thread_index());
  std::vector<long> keys = point_keys(queries);
  Connection c(w);
  SQLHSTMT s = c.statement();
  Fetched f;
  bind_columns(s, f);
  for (auto _ : state) {
    long sum = 0;
    bool good = true;
    for (size_t i = 0; i < queries.size(); i++) {
      const std::string &q = queries[i];
      if (!ok(SQLExecDirect(s, (SQLCHAR *)q.c_str(), SQL_NTS)) || SQLFetch(s) != SQL_SUCCESS ||
          f.id != keys[i])
        good = false;
      sum += f.id;
      SQLFreeStmt(s, SQL_CLOSE);
    }
    benchmark::DoNotOptimize(sum);
    if (!good) {
      state.SkipWithError("point query failed");
      break;
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, s);
}

void point_floor(benchmark::State &state) {
  std::vector<std::string> queries = point_queries(state.thread_index());
  std::vector<long> keys = point_keys(queries);
  sqlite3 *db = open_database();
  Fetched f;
  for (auto _ : state) {
    long sum = 0;
    bool good = true;
    for (size_t i = 0; i < queries.size(); i++) {
      const std::string &q = queries[i];
      sqlite3_stmt *st = nullptr;
      if (sqlite3_prepare_v2(db, q.c_str(), static_cast<int>(q.size()) + 1, &st, nullptr) !=
              SQLITE_OK ||
          sqlite3_step(st) != SQLITE_ROW) {
        good = false;
      } else {
        floor_read_row(st, f);
        if (f.id != keys[i]) good = false;
        sum += f.id;
      }
      sqlite3_finalize(st);
    }
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
    if (!good) {
      state.SkipWithError("point query failed");
      break;
    }
  }
  sqlite3_close(db);
}

void register_benchmarks() {
  for (Who w : {Who::Driver, Who::Peer, Who::Floor}) {
    std::string n = name_of(w);
    auto fetch = w == Who::Floor
                     ? benchmark::RegisterBenchmark(("fetch/" + n).c_str(), fetch_floor)
                     : benchmark::RegisterBenchmark(("fetch/" + n).c_str(), fetch_odbc, w);
    fetch->Unit(benchmark::kMillisecond)->UseRealTime();
    auto insert = w == Who::Floor
                      ? benchmark::RegisterBenchmark(("insert/" + n).c_str(), insert_floor)
                      : benchmark::RegisterBenchmark(("insert/" + n).c_str(), insert_odbc, w);
    insert->Unit(benchmark::kMillisecond)->UseRealTime();
    for (int threads : {1, kThreads}) {
      std::string name = (threads == 1 ? "point/" : "point8/") + n;
      auto point = w == Who::Floor ? benchmark::RegisterBenchmark(name.c_str(), point_floor)
                                   : benchmark::RegisterBenchmark(name.c_str(), point_odbc, w);
      point->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(threads);
    }
  }
}

// The three medians of a piece of work and the two ratios, with the goal
// against the peer.
void report(const qnbench::Medians &m, const char *work, const std::string &prefix,
            const std::string &suffix, double goal, const char *note = "") {
  auto at = [&](Who w) {
    auto it = m.find(prefix + name_of(w) + suffix);
    return it == m.end() ? -1.0 : it->second;
  };
  double d = at(Who::Driver), p = at(Who::Peer), f = at(Who::Floor);
  if (d < 0 || p < 0 || f < 0) {
    std::printf("%s: a median is missing (a benchmark failed or was filtered out)\n", work);
    return;
  }
  std::printf("%s: medians driver %.2f ms, peer %.2f ms, floor %.2f ms%s\n", work, d, p, f, note);
  std::string label = std::string(work) + ": driver / peer";
  std::printf("ratio %-58s %6.3f (goal <= %.1f: %s)\n", label.c_str(), d / p, goal,
              d / p <= goal ? "met" : "NOT MET");
  label = std::string(work) + ": driver / floor";
  std::printf("ratio %-58s %6.3f (for information)\n", label.c_str(), d / f);
}

}  // namespace

int main(int argc, char **argv) {
  register_drivers();
  all_rows();
  make_table();
  check_fetch(Who::Driver);
  check_fetch(Who::Peer);
  check_insert(Who::Driver);
  check_insert(Who::Peer);
  std::printf("check: both drivers read the %d rows and store %d rows as written\n", kRows,
              kCheckInserts);
  register_benchmarks();
  qnbench::Medians m = qnbench::run(argc, argv);
  report(m, "fetch 100,000 rows", "fetch/", "/real_time", 0.5);
  report(m, "insert 100,000 rows", "insert/", "/real_time", 0.5);
  report(m, "10,000 point queries (1 thread)", "point/", "/real_time/threads:1", 0.8);
  report(m, "10,000 point queries (8 threads)", "point8/", "/real_time/threads:8", 0.8,
         " (of the combined work; the 8 x 10,000 take 8 times as long)");
  unregister_drivers();
  return 0;
}
