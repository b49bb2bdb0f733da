// The driver with Backend=postgresql, through unixODBC's driver manager,
// against two baselines measured in the same run on the same private server
// (started here: a cluster in a temporary directory, a Unix socket only,
// stopped and removed at the end):
//  - the peer: the PostgreSQL ODBC driver of Debian's package
//    odbc-postgresql (psqlodbcw.so), through the same driver manager, with
//    its default settings (whole results read into memory, server-side
//    prepare);
//  - the floor: the same work written directly on libpq.
// Goals (printed with each ratio): connect and the fetch at most 0.8 of the
// peer's time, the fetch's peak resident set under 64 MiB; the array insert
// at most 0.3 of the peer's; the point queries, on one thread and on 8, at
// most 1.0 of the peer's and 1.2 of the floor's.
// The work (every figure a median of at least 5 repetitions):
//  - connect: SQLDriverConnect and SQLDisconnect of one connection (floor:
//    PQconnectdb and PQfinish);
//  - point queries: 10,000 SQLExecDirect of SELECT ... WHERE id = <literal>,
//    each with another literal, the row fetched into bound columns (floor:
//    PQexec of the same texts, the row copied into the same buffers);
//  - insert: one prepared INSERT executed once for 100,000 rows of bound
//    parameters (column-wise arrays, SQL_ATTR_PARAMSET_SIZE) in one
//    transaction, into a table made afresh (untimed) before each repetition
//    (floor: PQprepare and libpq's pipeline mode, the parameters formatted
//    as text from the same arrays);
//  - fetch: SELECT of 1,000,000 rows of five columns (integer, double
//    precision, varchar(32), date, and an integer that is always NULL) into
//    bound columns (floor: single-row mode, each row copied into the same
//    buffers). The peak resident set of each contender is measured in a
//    fresh process of its own (this program run again with --peak), which
//    connects, fetches every row once and checks every value;
//  - the point queries on 8 threads, each on its own connection. Google
//    Benchmark divides each thread's time by the number of threads: the
//    figure is the time of 10,000 queries of the 8 threads' combined work.
// Before anything is timed, each ODBC contender is connected once: one that
// cannot connect is reported with the driver manager's diagnostics and left
// out (its figures print as not measured), and the others still run. A
// contender that connects is checked (a point query, 1,000 rows stored
// through an array of parameters and read back with libpq, and the fetch of
// every row in its peak process) and left out with the first wrong value
// when a check fails. The exit status is 0 when all three were measured,
// 1 otherwise.
// QN_DRIVER in the environment names another build of the driver to measure;
// QN_PEER_DRIVER another path of the peer.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pg_server.h"
#include "ratio.h"
#include "scratch_dir.h"

#ifndef QN_DRIVER_PATH
#error "QN_DRIVER_PATH names the driver"
#endif
#ifndef QN_PEER_DRIVER_PATH
#error "QN_PEER_DRIVER_PATH names the peer driver"
#endif

extern char **environ;

namespace {

constexpr int kTableRows = 1000000;
constexpr int kInsertRows = 100000;
constexpr int kPointQueries = 10000;
constexpr int kThreads = 8;
constexpr int kCheckInserts = 1000;

// The server of this run and the directory of the driver registrations,
// removed by fail() too.
qntest::PgServer *the_server = nullptr;
std::string scratch;
void unregister_drivers();

[[noreturn]] void fail(const std::string &why) {
  std::fprintf(stderr, "postgresql_bench: %s\n", why.c_str());
  if (the_server) the_server->stop();
  if (!scratch.empty()) unregister_drivers();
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

// The literals of the point queries: a fixed pseudo-random walk over the
// keys, the same for every run and every contender; thread t starts at
// another place.
std::vector<std::string> point_queries(int thread) {
  std::vector<std::string> q;
  q.reserve(kPointQueries);
  uint32_t v = 12345u + 7919u * static_cast<uint32_t>(thread);
  for (int i = 0; i < kPointQueries; i++) {
    v = v * 1664525u + 1013904223u;
    q.push_back("SELECT id, x, s, d, z FROM t WHERE id = " + std::to_string(v % kTableRows + 1));
  }
  return q;
}

const char *kTableColumns =
    "(id integer PRIMARY KEY, x double precision, s varchar(32), d date, z integer)";
const char *kFetchSql = "SELECT id, x, s, d, z FROM t";

// ---- The contenders and where the server is.

enum class Who { Driver, Peer, Floor };
constexpr Who kAll[] = {Who::Driver, Who::Peer, Who::Floor};
const char *name_of(Who w) {
  return w == Who::Driver ? "driver" : w == Who::Peer ? "peer" : "floor";
}
int index_of(Who w) { return static_cast<int>(w); }

struct ServerPlace {
  std::string host, port, db, user;
} place;

// Why a contender is left out ("" while it is measured).
std::string left_out[3];

std::string odbc_connection_string(Who w) {
  if (w == Who::Driver)
    return "DRIVER={QnODBC};Backend=postgresql;Server=" + place.host + ";Port=" + place.port +
           ";Database=" + place.db + ";UID=" + place.user + ";PWD=;SSLMode=disable";
  return "DRIVER={PgPeer};Servername=" + place.host + ";Port=" + place.port +
         ";Database=" + place.db + ";UID=" + place.user + ";PWD=;SSLMode=disable";
}

std::string libpq_conninfo() {
  return "host=" + place.host + " port=" + place.port + " dbname=" + place.db +
         " user=" + place.user + " sslmode=disable";
}

// The two drivers under the names the connection strings use, in an
// odbcinst.ini of a private directory; the peer processes inherit it.
void register_drivers() {
  const char *driver = std::getenv("QN_DRIVER");
  const char *peer = std::getenv("QN_PEER_DRIVER");
  std::string peer_path = peer && *peer ? peer : QN_PEER_DRIVER_PATH;
  if (peer_path.empty() || access(peer_path.c_str(), R_OK) != 0)
    left_out[index_of(Who::Peer)] =
        "the peer driver (Debian package odbc-postgresql) is not installed" +
        (peer_path.empty() ? std::string() : " at " + peer_path) +
        "; install it or name it in QN_PEER_DRIVER";
  scratch = make_scratch_dir();
  std::string inst = scratch + "/odbcinst.ini";
  FILE *f = std::fopen(inst.c_str(), "w");
  if (!f) std::abort();
  std::fprintf(f, "[QnODBC]\nDriver = %s\n\n[PgPeer]\nDriver = %s\n",
               driver && *driver ? driver : QN_DRIVER_PATH, peer_path.c_str());
  std::fclose(f);
  f = std::fopen((scratch + "/odbc.ini").c_str(), "w");
  if (!f) std::abort();
  std::fclose(f);
  setenv("ODBCSYSINI", scratch.c_str(), 1);
  setenv("ODBCINI", (scratch + "/odbc.ini").c_str(), 1);
}

void unregister_drivers() {
  for (const char *name : {"/odbcinst.ini", "/odbc.ini"}) std::remove((scratch + name).c_str());
  rmdir(scratch.c_str());
}

// ---- libpq (the setup, the checks and the floor).

PGconn *pq_connect() {
  PGconn *c = PQconnectdb(libpq_conninfo().c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    std::string why = PQerrorMessage(c);
    PQfinish(c);
    fail("libpq cannot connect: " + why);
  }
  return c;
}

void pq_run(PGconn *c, const std::string &sql) {
  PGresult *r = PQexec(c, sql.c_str());
  ExecStatusType st = PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    std::string why = sql + ": " + PQresultErrorMessage(r);
    PQclear(r);
    fail(why);
  }
  PQclear(r);
}

// The table of the fetch and of the point queries, written with COPY.
void make_table(PGconn *c) {
  pq_run(c, std::string("CREATE TABLE t ") + kTableColumns);
  PGresult *r = PQexec(c, "COPY t (id, x, s, d, z) FROM STDIN");
  if (PQresultStatus(r) != PGRES_COPY_IN) fail(std::string("COPY: ") + PQerrorMessage(c));
  PQclear(r);
  std::string chunk;
  for (int i = 0; i < kTableRows; i++) {
    RowValues v = row_values(i);
    char line[128];
    int n = std::snprintf(line, sizeof line, "%d\t%.17g\t%s\t%s\t\\N\n", v.id, v.x, v.s, v.d_text);
    chunk.append(line, static_cast<size_t>(n));
    if (chunk.size() > (1u << 20) || i == kTableRows - 1) {
      if (PQputCopyData(c, chunk.data(), static_cast<int>(chunk.size())) != 1)
        fail(std::string("COPY: ") + PQerrorMessage(c));
      chunk.clear();
    }
  }
  if (PQputCopyEnd(c, nullptr) != 1) fail(std::string("COPY: ") + PQerrorMessage(c));
  r = PQgetResult(c);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) fail(std::string("COPY: ") + PQerrorMessage(c));
  PQclear(r);
  while ((r = PQgetResult(c)) != nullptr) PQclear(r);
  pq_run(c, "VACUUM ANALYZE t");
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

long digits(const char *p, int n) {
  long v = 0;
  for (int i = 0; i < n; i++) v = v * 10 + (p[i] - '0');
  return v;
}

long integer_of(const char *p) {
  bool neg = *p == '-';
  if (neg || *p == '+') p++;
  long v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
  return neg ? -v : v;
}

// The floor's copy of row i of a result (text format, DateStyle ISO) into
// the application's buffers.
void floor_read_row(const PGresult *r, int i, Fetched &f) {
  if (PQgetisnull(r, i, 0)) {
    f.ind[0] = SQL_NULL_DATA;
  } else {
    f.id = static_cast<SQLINTEGER>(integer_of(PQgetvalue(r, i, 0)));
    f.ind[0] = sizeof f.id;
  }
  if (PQgetisnull(r, i, 1)) {
    f.ind[1] = SQL_NULL_DATA;
  } else {
    f.x = std::strtod(PQgetvalue(r, i, 1), nullptr);
    f.ind[1] = sizeof f.x;
  }
  if (PQgetisnull(r, i, 2)) {
    f.ind[2] = SQL_NULL_DATA;
  } else {
    int n = PQgetlength(r, i, 2);
    if (n >= static_cast<int>(sizeof f.s)) n = sizeof f.s - 1;
    std::memcpy(f.s, PQgetvalue(r, i, 2), static_cast<size_t>(n));
    f.s[n] = '\0';
    f.ind[2] = n;
  }
  const char *d = PQgetvalue(r, i, 3);
  if (!PQgetisnull(r, i, 3) && PQgetlength(r, i, 3) == 10) {
    f.d.year = static_cast<SQLSMALLINT>(digits(d, 4));
    f.d.month = static_cast<SQLUSMALLINT>(digits(d + 5, 2));
    f.d.day = static_cast<SQLUSMALLINT>(digits(d + 8, 2));
    f.ind[3] = sizeof f.d;
  } else {
    f.ind[3] = SQL_NULL_DATA;
  }
  if (PQgetisnull(r, i, 4)) {
    f.ind[4] = SQL_NULL_DATA;
  } else {
    f.z = static_cast<SQLINTEGER>(integer_of(PQgetvalue(r, i, 4)));
    f.ind[4] = sizeof f.z;
  }
}

// ---- The driver manager: connections and diagnostics.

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
  return out.empty() ? " (no diagnostics)" : out;
}

SQLHENV new_environment() {
  SQLHENV env = SQL_NULL_HENV;
  if (!ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) std::abort();
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  return env;
}

// An environment and a connection to one of the two drivers; connected()
// says whether it is usable, error() why not.
struct Connection {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool up = false;
  std::string why;
  explicit Connection(Who w) {
    env = new_environment();
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string cs = odbc_connection_string(w);
    SQLCHAR out[1024];
    SQLSMALLINT out_len = 0;
    up = ok(SQLDriverConnect(dbc, nullptr, (SQLCHAR *)cs.c_str(), SQL_NTS, out, sizeof out,
                             &out_len, SQL_DRIVER_NOPROMPT));
    if (!up) why = diagnostics(SQL_HANDLE_DBC, dbc);
  }
  ~Connection() {
    if (up) SQLDisconnect(dbc);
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
  bool autocommit(bool on) const {
    return ok(
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
                          SQL_IS_UINTEGER));
  }
};

void bind_columns(SQLHSTMT s, Fetched &f) {
  SQLBindCol(s, 1, SQL_C_SLONG, &f.id, 0, &f.ind[0]);
  SQLBindCol(s, 2, SQL_C_DOUBLE, &f.x, 0, &f.ind[1]);
  SQLBindCol(s, 3, SQL_C_CHAR, f.s, sizeof f.s, &f.ind[2]);
  SQLBindCol(s, 4, SQL_C_TYPE_DATE, &f.d, 0, &f.ind[3]);
  SQLBindCol(s, 5, SQL_C_SLONG, &f.z, 0, &f.ind[4]);
}

// ---- The rows of the insert: the application's column-wise arrays, filled
// once before anything is timed.

struct ParamArrays {
  int rows = 0;
  std::vector<SQLINTEGER> id;
  std::vector<SQLDOUBLE> x;
  std::vector<SQLCHAR> s;  // 33 octets a row
  std::vector<SQL_DATE_STRUCT> d;
  std::vector<SQLINTEGER> z;
  std::vector<SQLLEN> ind[5];
  std::vector<SQLUSMALLINT> status;
  SQLULEN processed = 0;

  explicit ParamArrays(int n) : rows(n), id(n), x(n), s(static_cast<size_t>(n) * 33), d(n), z(n) {
    for (auto &v : ind) v.resize(static_cast<size_t>(n));
    status.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
      size_t k = static_cast<size_t>(i);
      RowValues r = row_values(i);
      id[k] = r.id;
      x[k] = r.x;
      std::memcpy(&s[k * 33], r.s, static_cast<size_t>(r.s_len) + 1);
      d[k].year = static_cast<SQLSMALLINT>(r.d.year);
      d[k].month = static_cast<SQLUSMALLINT>(r.d.month);
      d[k].day = static_cast<SQLUSMALLINT>(r.d.day);
      ind[0][k] = sizeof(SQLINTEGER);
      ind[1][k] = sizeof(SQLDOUBLE);
      ind[2][k] = r.s_len;
      ind[3][k] = sizeof(SQL_DATE_STRUCT);
      ind[4][k] = SQL_NULL_DATA;
    }
  }

  // Binds the arrays to a prepared statement and sets the size of the set.
  bool bind(SQLHSTMT st) {
    processed = 0;
    return ok(SQLSetStmtAttr(st, SQL_ATTR_PARAM_BIND_TYPE,
                             reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0)) &&
           ok(SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rows)), 0)) &&
           ok(SQLSetStmtAttr(st, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0)) &&
           ok(SQLSetStmtAttr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0)) &&
           ok(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, id.data(), 0,
                               ind[0].data())) &&
           ok(SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, x.data(), 0,
                               ind[1].data())) &&
           ok(SQLBindParameter(st, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 32, 0, s.data(), 33,
                               ind[2].data())) &&
           ok(SQLBindParameter(st, 4, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0,
                               d.data(), 0, ind[3].data())) &&
           ok(SQLBindParameter(st, 5, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, z.data(), 0,
                               ind[4].data()));
  }

  // Whether every row of the last execution was processed and succeeded.
  bool all_done() const {
    if (processed != static_cast<SQLULEN>(rows)) return false;
    for (SQLUSMALLINT v : status)
      if (v != SQL_PARAM_SUCCESS && v != SQL_PARAM_SUCCESS_WITH_INFO) return false;
    return true;
  }
};

std::string insert_sql(const std::string &table) {
  return "INSERT INTO " + table + " (id, x, s, d, z) VALUES (?, ?, ?, ?, ?)";
}

// Executes the insert of every row of p into table through an ODBC
// connection, in one transaction; "" or what failed.
std::string odbc_insert(const Connection &c, const std::string &table, ParamArrays &p) {
  std::string sql = insert_sql(table);
  if (!c.autocommit(false)) return "autocommit off:" + diagnostics(SQL_HANDLE_DBC, c.dbc);
  SQLHSTMT s = c.statement();
  std::string why;
  if (!ok(SQLPrepare(s, (SQLCHAR *)sql.c_str(), SQL_NTS)))
    why = "prepare:" + diagnostics(SQL_HANDLE_STMT, s);
  else if (!p.bind(s))
    why = "binding the arrays:" + diagnostics(SQL_HANDLE_STMT, s);
  else if (!ok(SQLExecute(s)))
    why = "execute:" + diagnostics(SQL_HANDLE_STMT, s);
  else if (!p.all_done())
    why = std::to_string(p.processed) + " of " + std::to_string(p.rows) +
          " rows processed, or a row's status not success";
  SQLFreeHandle(SQL_HANDLE_STMT, s);
  if (!ok(SQLEndTran(SQL_HANDLE_DBC, c.dbc, why.empty() ? SQL_COMMIT : SQL_ROLLBACK)) &&
      why.empty())
    why = "commit:" + diagnostics(SQL_HANDLE_DBC, c.dbc);
  c.autocommit(true);
  return why;
}

// The floor's insert: the prepared statement executed for every row in
// pipeline mode, one batch of rows in flight while the results of the one
// before are read, the parameters formatted as text from the arrays.
std::string floor_insert(PGconn *c, const std::string &table, const ParamArrays &p) {
  static constexpr int kBatch = 1000;
  std::string sql = "INSERT INTO " + table + " (id, x, s, d, z) VALUES ($1, $2, $3, $4, $5)";
  PGresult *r = PQexec(c, "BEGIN");
  PQclear(r);
  r = PQprepare(c, "ins", sql.c_str(), 5, nullptr);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) {
    std::string why = std::string("prepare: ") + PQresultErrorMessage(r);
    PQclear(r);
    PQclear(PQexec(c, "ROLLBACK"));
    return why;
  }
  PQclear(r);
  if (PQenterPipelineMode(c) != 1) return std::string("pipeline: ") + PQerrorMessage(c);
  std::string why;
  // Reads the results of one batch: a result and its end for each row,
  // then the synchronisation point.
  auto drain = [&](int n) {
    for (int k = 0; k < n; k++) {
      PGresult *res = PQgetResult(c);
      if (PQresultStatus(res) != PGRES_COMMAND_OK && why.empty())
        why = std::string("insert: ") + PQresultErrorMessage(res);
      PQclear(res);
      while ((res = PQgetResult(c)) != nullptr) PQclear(res);
    }
    PGresult *sync = PQgetResult(c);
    if (PQresultStatus(sync) != PGRES_PIPELINE_SYNC && why.empty())
      why = "pipeline: no synchronisation point";
    PQclear(sync);
  };
  char id[16], x[32], d[24], s[40];
  const char *values[5] = {id, x, s, d, nullptr};
  int pending = 0;
  for (int i = 0; i < p.rows; i++) {
    size_t k = static_cast<size_t>(i);
    std::snprintf(id, sizeof id, "%d", static_cast<int>(p.id[k]));
    std::snprintf(x, sizeof x, "%.17g", p.x[k]);
    std::memcpy(s, &p.s[k * 33], static_cast<size_t>(p.ind[2][k]) + 1);
    std::snprintf(d, sizeof d, "%04d-%02u-%02u", p.d[k].year, p.d[k].month, p.d[k].day);
    if (PQsendQueryPrepared(c, "ins", 5, values, nullptr, nullptr, 0) != 1) {
      why = std::string("send: ") + PQerrorMessage(c);
      break;
    }
    if ((i + 1) % kBatch == 0 || i + 1 == p.rows) {
      PQpipelineSync(c);
      if (pending) drain(pending);
      pending = (i + 1) % kBatch == 0 ? kBatch : (i + 1) % kBatch;
    }
  }
  if (pending) drain(pending);
  PQexitPipelineMode(c);
  PQclear(PQexec(c, "DEALLOCATE ins"));
  r = PQexec(c, why.empty() ? "COMMIT" : "ROLLBACK");
  if (PQresultStatus(r) != PGRES_COMMAND_OK && why.empty())
    why = std::string("commit: ") + PQresultErrorMessage(r);
  PQclear(r);
  return why;
}

// ---- The checks before timing.

// Whether a fetched row holds row i's values; the first difference otherwise.
std::string differs(const Fetched &f, int i) {
  RowValues r = row_values(i);
  char buf[256];
  if (f.ind[0] == SQL_NULL_DATA || f.id != r.id) {
    std::snprintf(buf, sizeof buf, "id %d (indicator %ld), wanted %d", static_cast<int>(f.id),
                  static_cast<long>(f.ind[0]), r.id);
    return buf;
  }
  if (f.ind[1] == SQL_NULL_DATA || f.x != r.x) {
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

// One point query as timed, through a driver; "" or what went wrong.
std::string check_point(const Connection &c) {
  SQLHSTMT s = c.statement();
  Fetched f;
  bind_columns(s, f);
  std::string q = point_queries(0)[0], why;
  int key = std::atoi(q.c_str() + q.rfind('=') + 1);
  if (!ok(SQLExecDirect(s, (SQLCHAR *)q.c_str(), SQL_NTS)) || !ok(SQLFetch(s)))
    why = q + ":" + diagnostics(SQL_HANDLE_STMT, s);
  else if (std::string d = differs(f, key - 1); !d.empty())
    why = q + " read as " + d;
  else if (SQLFetch(s) != SQL_NO_DATA)
    why = q + " found more than one row";
  SQLFreeHandle(SQL_HANDLE_STMT, s);
  return why;
}

// Rows stored through a driver (or the floor), read back with libpq: every
// value as written.
std::string check_stored(PGconn *admin, const std::string &table, int rows) {
  PGresult *r = PQexec(admin, ("SELECT id, x, s, d, z FROM " + table + " ORDER BY id").c_str());
  std::string why;
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    why = std::string("reading back: ") + PQresultErrorMessage(r);
  } else if (PQntuples(r) != rows) {
    why = "stored " + std::to_string(PQntuples(r)) + " rows of " + std::to_string(rows);
  } else {
    Fetched f;
    for (int i = 0; i < rows && why.empty(); i++) {
      floor_read_row(r, i, f);
      std::string d = differs(f, i);
      if (!d.empty()) why = "stored row " + std::to_string(i + 1) + " as " + d;
    }
  }
  PQclear(r);
  return why;
}

std::string check_insert(Who w, PGconn *admin, const Connection *c) {
  std::string table = std::string("check_") + name_of(w);
  pq_run(admin, "DROP TABLE IF EXISTS " + table);
  pq_run(admin, "CREATE TABLE " + table + " " + kTableColumns);
  ParamArrays p(kCheckInserts);
  std::string why = c ? odbc_insert(*c, table, p) : floor_insert(admin, table, p);
  if (why.empty()) why = check_stored(admin, table, kCheckInserts);
  pq_run(admin, "DROP TABLE " + table);
  return why;
}

// ---- The peak resident set, in a process of its own.

long status_kib(const char *field) {
  FILE *f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long v = -1;
  size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') v = std::atol(line + n + 1);
  std::fclose(f);
  return v;
}

// The keys of the rows a full fetch has met: the server returns the rows in
// an order of its choosing (a parallel scan among others), so each row is
// checked against the values of its key, and each key must come once.
struct SeenKeys {
  std::vector<bool> seen = std::vector<bool>(kTableRows, false);
  // "" or what is wrong with the n-th row fetched (0-based).
  std::string check(const Fetched &f, long n) {
    std::string at = "row " + std::to_string(n + 1) + " fetched ";
    if (f.ind[0] == SQL_NULL_DATA || f.id < 1 || f.id > kTableRows)
      return at + "has no key of the table (id " + std::to_string(f.id) + ")";
    size_t k = static_cast<size_t>(f.id - 1);
    if (seen[k]) return at + "repeats id " + std::to_string(f.id);
    seen[k] = true;
    std::string d = differs(f, f.id - 1);
    return d.empty() ? d : at + "read as " + d;
  }
};

// The child's work: connect, note the resident set, fetch and check every
// row, and print "peak <VmHWM kB> connected <VmRSS kB> rows <n>" or
// "error <why>" on one line.
int peak_child(Who w) {
  long rows = 0;
  std::string why;
  long connected = -1;
  Fetched f;
  SeenKeys seen;
  if (w == Who::Floor) {
    PGconn *c = pq_connect();
    connected = status_kib("VmRSS");
    if (PQsendQuery(c, kFetchSql) != 1 || PQsetSingleRowMode(c) != 1) {
      why = PQerrorMessage(c);
    } else {
      PGresult *r;
      while ((r = PQgetResult(c)) != nullptr) {
        ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_SINGLE_TUPLE) {
          floor_read_row(r, 0, f);
          if (why.empty()) why = seen.check(f, rows);
          rows++;
        } else if (st != PGRES_TUPLES_OK && why.empty()) {
          why = PQresultErrorMessage(r);
        }
        PQclear(r);
      }
    }
    PQfinish(c);
  } else {
    Connection c(w);
    if (!c.up) {
      why = "cannot connect:" + c.why;
    } else {
      connected = status_kib("VmRSS");
      SQLHSTMT s = c.statement();
      bind_columns(s, f);
      if (!ok(SQLExecDirect(s, (SQLCHAR *)kFetchSql, SQL_NTS))) {
        why = std::string(kFetchSql) + ":" + diagnostics(SQL_HANDLE_STMT, s);
      } else {
        SQLRETURN rc;
        while ((rc = SQLFetch(s)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
          if (why.empty()) why = seen.check(f, rows);
          rows++;
        }
        if (rc != SQL_NO_DATA && why.empty())
          why = "fetch failed after " + std::to_string(rows) +
                " rows:" + diagnostics(SQL_HANDLE_STMT, s);
      }
      SQLFreeHandle(SQL_HANDLE_STMT, s);
    }
  }
  if (why.empty() && rows != kTableRows)
    why = "fetched " + std::to_string(rows) + " rows of " + std::to_string(kTableRows);
  if (!why.empty()) {
    for (char &ch : why)
      if (ch == '\n') ch = ' ';
    std::printf("error %s\n", why.c_str());
  } else {
    std::printf("peak %ld connected %ld rows %ld\n", status_kib("VmHWM"), connected, rows);
  }
  return 0;
}

struct Peak {
  long peak_kib = -1, connected_kib = -1;
  std::string error;
};

// Runs this program again as the child of one contender and reads its line.
Peak measure_peak(Who w, const char *self) {
  Peak out;
  int fds[2];
  if (pipe(fds) != 0) fail("pipe failed");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  std::vector<std::string> args = {self,       "--peak", name_of(w), place.host,
                                   place.port, place.db, place.user};
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, self, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    out.error = "cannot start the measuring process";
    return out;
  }
  std::string text;
  char buf[1024];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  long rows = 0;
  if (std::sscanf(text.c_str(), "peak %ld connected %ld rows %ld", &out.peak_kib,
                  &out.connected_kib, &rows) == 3)
    return out;
  out.peak_kib = -1;
  if (text.rfind("error ", 0) == 0)
    out.error = text.substr(
        6, text.find('\n') == std::string::npos ? std::string::npos : text.find('\n') - 6);
  else
    out.error =
        "the measuring process ended without a figure (status " + std::to_string(status) + ")";
  return out;
}

// ---- The benchmarks.

PGconn *admin_conn = nullptr;  // the setup's connection (server's first)

void connect_odbc(benchmark::State &state, Who w) {
  SQLHENV env = new_environment();
  std::string cs = odbc_connection_string(w);
  for (auto _ : state) {
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    bool good = ok(SQLDriverConnect(dbc, nullptr, (SQLCHAR *)cs.c_str(), SQL_NTS, nullptr, 0,
                                    nullptr, SQL_DRIVER_NOPROMPT));
    if (good) SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (!good) {
      state.SkipWithError("connect failed");
      break;
    }
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

void connect_floor(benchmark::State &state) {
  std::string conninfo = libpq_conninfo();
  for (auto _ : state) {
    PGconn *c = PQconnectdb(conninfo.c_str());
    bool good = PQstatus(c) == CONNECTION_OK;
    PQfinish(c);
    if (!good) {
      state.SkipWithError("connect failed");
      break;
    }
  }
}

void fetch_odbc(benchmark::State &state, Who w) {
  Connection c(w);
  if (!c.up) {
    state.SkipWithError("connect failed");
    return;
  }
  SQLHSTMT s = c.statement();
  Fetched f;
  bind_columns(s, f);
  for (auto _ : state) {
    if (!ok(SQLExecDirect(s, (SQLCHAR *)kFetchSql, SQL_NTS))) {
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
    if (n != kTableRows) {
      state.SkipWithError("wrong row count");
      break;
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, s);
}

void fetch_floor(benchmark::State &state) {
  PGconn *c = pq_connect();
  Fetched f;
  for (auto _ : state) {
    if (PQsendQuery(c, kFetchSql) != 1 || PQsetSingleRowMode(c) != 1) {
      state.SkipWithError("select failed");
      break;
    }
    long n = 0, sum = 0;
    bool good = true;
    PGresult *r;
    while ((r = PQgetResult(c)) != nullptr) {
      ExecStatusType st = PQresultStatus(r);
      if (st == PGRES_SINGLE_TUPLE) {
        floor_read_row(r, 0, f);
        sum += f.id + f.d.day + static_cast<long>(f.ind[2]);
        n++;
      } else if (st != PGRES_TUPLES_OK) {
        good = false;
      }
      PQclear(r);
    }
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
    if (!good || n != kTableRows) {
      state.SkipWithError("wrong row count");
      break;
    }
  }
  PQfinish(c);
}

// The table of the insert benchmark: one per contender, dropped and made
// afresh (untimed) before each repetition.
std::string insert_table(Who w) { return std::string("ins_") + name_of(w); }

const ParamArrays &insert_rows() {
  static const ParamArrays rows(kInsertRows);
  return rows;
}

void fresh_insert_table(Who w) {
  pq_run(admin_conn, "DROP TABLE IF EXISTS " + insert_table(w));
  pq_run(admin_conn, "CREATE TABLE " + insert_table(w) + " " + kTableColumns);
}

void insert_odbc(benchmark::State &state, Who w) {
  Connection c(w);
  if (!c.up) {
    state.SkipWithError("connect failed");
    return;
  }
  ParamArrays p = insert_rows();
  for (auto _ : state) {
    state.PauseTiming();
    fresh_insert_table(w);
    state.ResumeTiming();
    std::string why = odbc_insert(c, insert_table(w), p);
    if (!why.empty()) {
      state.SkipWithError(why.c_str());
      break;
    }
  }
  pq_run(admin_conn, "DROP TABLE IF EXISTS " + insert_table(w));
}

void insert_floor(benchmark::State &state) {
  PGconn *c = pq_connect();
  const ParamArrays &p = insert_rows();
  for (auto _ : state) {
    state.PauseTiming();
    fresh_insert_table(Who::Floor);
    state.ResumeTiming();
    std::string why = floor_insert(c, insert_table(Who::Floor), p);
    if (!why.empty()) {
      state.SkipWithError(why.c_str());
      break;
    }
  }
  PQfinish(c);
  pq_run(admin_conn, "DROP TABLE IF EXISTS " + insert_table(Who::Floor));
}

void point_odbc(benchmark::State &state, Who w) {
  std::vector<std::string> queries = point_queries(state.thread_index());
  Connection c(w);
  if (!c.up) {
    state.SkipWithError("connect failed");
    return;
  }
  SQLHSTMT s = c.statement();
  Fetched f;
  bind_columns(s, f);
  for (auto _ : state) {
    long sum = 0;
    bool good = true;
    for (const std::string &q : queries) {
      if (!ok(SQLExecDirect(s, (SQLCHAR *)q.c_str(), SQL_NTS)) || SQLFetch(s) != SQL_SUCCESS)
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
  PGconn *c = PQconnectdb(libpq_conninfo().c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    PQfinish(c);
    state.SkipWithError("connect failed");
    return;
  }
  Fetched f;
  for (auto _ : state) {
    long sum = 0;
    bool good = true;
    for (const std::string &q : queries) {
      PGresult *r = PQexec(c, q.c_str());
      if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1) {
        good = false;
      } else {
        floor_read_row(r, 0, f);
        sum += f.id;
      }
      PQclear(r);
    }
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
    if (!good) {
      state.SkipWithError("point query failed");
      break;
    }
  }
  PQfinish(c);
}

bool measured(Who w) { return left_out[index_of(w)].empty(); }

void register_benchmarks() {
  for (Who w : kAll) {
    if (!measured(w)) continue;
    std::string n = name_of(w);
    bool fl = w == Who::Floor;
    auto b = fl ? benchmark::RegisterBenchmark(("connect/" + n).c_str(), connect_floor)
                : benchmark::RegisterBenchmark(("connect/" + n).c_str(), connect_odbc, w);
    b->Unit(benchmark::kMicrosecond)->UseRealTime();
    b = fl ? benchmark::RegisterBenchmark(("fetch/" + n).c_str(), fetch_floor)
           : benchmark::RegisterBenchmark(("fetch/" + n).c_str(), fetch_odbc, w);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    b = fl ? benchmark::RegisterBenchmark(("insert/" + n).c_str(), insert_floor)
           : benchmark::RegisterBenchmark(("insert/" + n).c_str(), insert_odbc, w);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    for (int threads : {1, kThreads}) {
      std::string name = (threads == 1 ? "point/" : "point8/") + n;
      b = fl ? benchmark::RegisterBenchmark(name.c_str(), point_floor)
             : benchmark::RegisterBenchmark(name.c_str(), point_odbc, w);
      b->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(threads);
    }
  }
}

// The three medians of a piece of work and the two ratios; a contender left
// out prints as not measured, with its reason once at the top.
// A ratio line: the figure with its goal (goal <= 0: for information).
void ratio_line(const std::string &label, double r, double goal) {
  if (goal > 0)
    std::printf("ratio %-58s %6.3f (goal <= %.1f: %s)\n", label.c_str(), r, goal,
                r <= goal ? "met" : "NOT MET");
  else
    std::printf("ratio %-58s %6.3f (for information)\n", label.c_str(), r);
}

void report(const qnbench::Medians &m, const char *work, const std::string &prefix,
            const std::string &suffix, const char *unit, double peer_goal, double floor_goal,
            const char *note = "") {
  double v[3];
  std::string line = std::string(work) + ": medians";
  for (Who w : kAll) {
    auto it = m.find(prefix + name_of(w) + suffix);
    v[index_of(w)] = it == m.end() ? -1.0 : it->second;
    char buf[64];
    if (v[index_of(w)] < 0 && !measured(w))
      std::snprintf(buf, sizeof buf, " %s not measured,", name_of(w));
    else if (v[index_of(w)] < 0)
      std::snprintf(buf, sizeof buf, " %s no median (failed, filtered out or 1 repetition),",
                    name_of(w));
    else
      std::snprintf(buf, sizeof buf, " %s %.2f %s,", name_of(w), v[index_of(w)], unit);
    line += buf;
  }
  line.pop_back();
  std::printf("%s%s\n", line.c_str(), note);
  double d = v[0], p = v[1], f = v[2];
  struct {
    const char *label;
    double base, goal;
  } lines[] = {{"driver / peer", p, peer_goal}, {"driver / floor", f, floor_goal}};
  for (const auto &r : lines) {
    std::string l = std::string(work) + ": " + r.label;
    if (d < 0 || r.base < 0)
      std::printf("ratio %-58s    n/a (not measured)\n", l.c_str());
    else
      ratio_line(l, d / r.base, r.goal);
  }
}

void report_peaks(const Peak (&peaks)[3]) {
  std::string line = "fetch 1,000,000 rows: peak resident set";
  for (Who w : kAll) {
    const Peak &pk = peaks[index_of(w)];
    char buf[160];
    if (pk.peak_kib < 0)
      std::snprintf(buf, sizeof buf, " %s not measured,", name_of(w));
    else
      std::snprintf(buf, sizeof buf, " %s %.1f MiB (%.1f MiB after connecting),", name_of(w),
                    pk.peak_kib / 1024.0, pk.connected_kib / 1024.0);
    line += buf;
  }
  line.pop_back();
  std::printf("%s\n", line.c_str());
  const Peak &d = peaks[0];
  if (d.peak_kib >= 0)
    std::printf("fetch 1,000,000 rows: driver's peak resident set %.1f MiB (goal < 64 MiB: %s)\n",
                d.peak_kib / 1024.0, d.peak_kib < 64 * 1024 ? "met" : "NOT MET");
  for (Who base : {Who::Peer, Who::Floor}) {
    const Peak &b = peaks[index_of(base)];
    std::string l = std::string("fetch 1,000,000 rows: peak memory driver / ") + name_of(base);
    if (d.peak_kib < 0 || b.peak_kib < 0)
      std::printf("ratio %-58s    n/a (not measured)\n", l.c_str());
    else
      std::printf("ratio %-58s %6.3f (for information)\n", l.c_str(),
                  static_cast<double>(d.peak_kib) / static_cast<double>(b.peak_kib));
  }
}

Who who_of(const std::string &name) {
  for (Who w : kAll)
    if (name == name_of(w)) return w;
  fail("no contender " + name);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 7 && std::string(argv[1]) == "--peak") {
    place = {argv[3], argv[4], argv[5], argv[6]};
    return peak_child(who_of(argv[2]));
  }
  register_drivers();
  qntest::PgServer server;
  the_server = &server;
  if (!server.start()) fail("cannot start a PostgreSQL server: " + server.error());
  place = {server.directory(), "54329", "postgres", "qn"};
  admin_conn = server.conn();
  pq_run(admin_conn, "SET client_min_messages = warning");
  make_table(admin_conn);

  // Each contender connected once and checked; one that fails is left out
  // with its reason and the others still run.
  for (Who w : {Who::Driver, Who::Peer}) {
    if (!measured(w)) continue;
    Connection c(w);
    std::string &why = left_out[index_of(w)];
    if (!c.up)
      why = "could not connect:" + c.why;
    else if (std::string p = check_point(c); !p.empty())
      why = "check of a point query failed: " + p;
    else if (std::string s = check_insert(w, admin_conn, &c); !s.empty())
      why = "check of the insert failed: " + s;
  }
  if (std::string s = check_insert(Who::Floor, admin_conn, nullptr); !s.empty())
    fail("the floor's insert check failed: " + s);
  Peak peaks[3];
  for (Who w : kAll) {
    if (!measured(w)) continue;
    peaks[index_of(w)] = measure_peak(w, "/proc/self/exe");
    if (!peaks[index_of(w)].error.empty()) {
      left_out[index_of(w)] = "check of the fetch failed: " + peaks[index_of(w)].error;
      peaks[index_of(w)].peak_kib = -1;
    }
  }
  if (!measured(Who::Floor)) fail("the floor " + left_out[index_of(Who::Floor)]);
  for (Who w : kAll)
    if (!measured(w))
      std::printf("%s: NOT MEASURED: %s\n", name_of(w), left_out[index_of(w)].c_str());
    else if (w != Who::Floor)
      std::printf("%s: connected; reads the %d rows and stores %d rows as written\n", name_of(w),
                  kTableRows, kCheckInserts);
  std::fflush(stdout);

  register_benchmarks();
  qnbench::Medians m = qnbench::run(argc, argv);
  report(m, "connect and disconnect", "connect/", "/real_time", "us", 0.8, 0);
  report(m, "10,000 point queries (1 thread)", "point/", "/real_time/threads:1", "ms", 1.0, 1.2);
  report(m, "insert 100,000 rows (array of parameters)", "insert/", "/real_time", "ms", 0.3, 0);
  report(m, "fetch 1,000,000 rows", "fetch/", "/real_time", "ms", 0.8, 0);
  report_peaks(peaks);
  report(m, "10,000 point queries (8 threads)", "point8/", "/real_time/threads:8", "ms", 1.0, 1.2,
         " (of the combined work; the 8 x 10,000 take 8 times as long)");
  for (Who w : kAll)
    if (!measured(w))
      std::printf("%s: NOT MEASURED: %s\n", name_of(w), left_out[index_of(w)].c_str());
  server.stop();
  the_server = nullptr;
  unregister_drivers();
  bool all = measured(Who::Driver) && measured(Who::Peer) && measured(Who::Floor);
  return all ? 0 : 1;
}
