// The driver through unixODBC's driver manager, against baselines
// measured in the same run:
//  - statement memory: the heap a statement handle holds after 1,000,000
//    executions of SELECT 1+1 against what it holds after 1,000 (goal: at
//    most 1.1; the resident set is printed beside it for information);
//  - the time of one SQLExecDirect + SQLFetch + SQLGetData + close of
//    SELECT 1+1 on one handle that runs every statement, against the same on
//    a fresh handle every 100 statements (goal: at most 1.1), on one thread
//    and on 8 threads with a connection each;
//  - VALUES with 80,000 rows against ten times VALUES with 8,000 rows
//    (goal: at most 1.3: the parse grows its arrays geometrically, so the
//    cost per row does not grow with the rows).
// The driver is registered in a private directory through ODBCSYSINI and
// ODBCINI, as the ODBC tests do. QN_DRIVER in the environment names
// another build of the driver to measure (an older one, for a comparison).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ratio.h"
#include "scratch_dir.h"

#ifndef QN_DRIVER_PATH
#error "QN_DRIVER_PATH names the driver"
#endif

namespace {

std::string scratch;

void register_driver() {
  scratch = make_scratch_dir();
  std::string inst = scratch + "/odbcinst.ini", ini = scratch + "/odbc.ini";
  FILE *f = std::fopen(inst.c_str(), "w");
  if (!f) std::abort();
  const char *driver = std::getenv("QN_DRIVER");
  std::fprintf(f, "[QnODBC]\nDriver = %s\n", driver && *driver ? driver : QN_DRIVER_PATH);
  std::fclose(f);
  f = std::fopen(ini.c_str(), "w");
  if (!f) std::abort();
  std::fprintf(f, "[qnodbc]\nDriver = QnODBC\nDatabase = bench\n");
  std::fclose(f);
  setenv("ODBCSYSINI", scratch.c_str(), 1);
  setenv("ODBCINI", ini.c_str(), 1);
}

void unregister_driver() {
  std::remove((scratch + "/odbcinst.ini").c_str());
  std::remove((scratch + "/odbc.ini").c_str());
  rmdir(scratch.c_str());
}

bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// An environment and a connection to the driver.
struct Connection {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  Connection() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!ok(SQLConnect(dbc, (SQLCHAR *)"qnodbc", SQL_NTS, nullptr, 0, nullptr, 0))) {
      std::fprintf(stderr, "cannot connect to the driver\n");
      std::abort();
    }
  }
  ~Connection() {
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  SQLHSTMT statement() const {
    SQLHSTMT s = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s);
    return s;
  }
};

// One statement as an application runs it: execute, fetch, read, close.
bool run_once(SQLHSTMT s, const char *sql) {
  SQLINTEGER v = 0;
  SQLLEN ind = 0;
  if (!ok(SQLExecDirect(s, (SQLCHAR *)sql, SQL_NTS))) return false;
  while (SQLFetch(s) == SQL_SUCCESS) SQLGetData(s, 1, SQL_C_SLONG, &v, 0, &ind);
  benchmark::DoNotOptimize(v);
  return ok(SQLFreeStmt(s, SQL_CLOSE));
}

void BM_OneHandle(benchmark::State &state) {
  Connection c;
  SQLHSTMT s = c.statement();
  for (auto _ : state)
    if (!run_once(s, "SELECT 1+1")) state.SkipWithError("statement failed");
  SQLFreeHandle(SQL_HANDLE_STMT, s);
}

void BM_NewHandleEvery100(benchmark::State &state) {
  Connection c;
  SQLHSTMT s = c.statement();
  int used = 0;
  for (auto _ : state) {
    if (++used == 100) {
      SQLFreeHandle(SQL_HANDLE_STMT, s);
      s = c.statement();
      used = 0;
    }
    if (!run_once(s, "SELECT 1+1")) state.SkipWithError("statement failed");
  }
  SQLFreeHandle(SQL_HANDLE_STMT, s);
}

std::string values_text(long rows) {
  std::string sql = "VALUES ";
  for (long i = 0; i < rows; i++) sql += (i ? ", (" : "(") + std::to_string(i) + ")";
  return sql;
}

void BM_Values(benchmark::State &state) {
  Connection c;
  SQLHSTMT s = c.statement();
  std::string sql = values_text(state.range(0));
  for (auto _ : state)
    if (!run_once(s, sql.c_str())) state.SkipWithError("statement failed");
  SQLFreeHandle(SQL_HANDLE_STMT, s);
}

BENCHMARK(BM_OneHandle)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_NewHandleEvery100)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_Values)->Arg(8000)->Arg(80000)->Unit(benchmark::kMillisecond)->UseRealTime();

long resident_kib() {
  long pages = 0, resident = 0;
  FILE *f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The heap a statement handle holds: heap in use now, less what was in use
// before the handle was allocated.
void statement_memory() {
  Connection c;
  size_t before = mallinfo2().uordblks;
  long rss_before = resident_kib();
  SQLHSTMT s = c.statement();
  long n = 0, after_1k = 0, rss_1k = 0;
  for (; n < 1000000; n++) {
    if (!run_once(s, "SELECT 1+1")) {
      std::fprintf(stderr, "statement %ld failed\n", n);
      std::abort();
    }
    if (n + 1 == 1000) {
      after_1k = static_cast<long>(mallinfo2().uordblks - before);
      rss_1k = resident_kib();
    }
  }
  long after_1m = static_cast<long>(mallinfo2().uordblks - before);
  long rss_1m = resident_kib();
  SQLFreeHandle(SQL_HANDLE_STMT, s);
  double r = after_1k > 0 ? static_cast<double>(after_1m) / static_cast<double>(after_1k) : 0;
  std::printf("statement memory: %ld bytes after 1,000 executions, %ld after 1,000,000\n", after_1k,
              after_1m);
  std::printf("resident set: %ld KiB before the handle, %ld after 1,000, %ld after 1,000,000\n",
              rss_before, rss_1k, rss_1m);
  std::printf("ratio %-58s %6.3f (goal <= 1.1: %s)\n",
              "statement memory after 1,000,000 / after 1,000", r, r <= 1.1 ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char **argv) {
  register_driver();
  qnbench::Medians m = qnbench::run(argc, argv);
  statement_memory();
  qnbench::ratio(m, "one handle / new handle every 100 (1 thread)",
                 "BM_OneHandle/real_time/threads:1", "BM_NewHandleEvery100/real_time/threads:1",
                 1.1);
  qnbench::ratio(m, "one handle / new handle every 100 (8 threads)",
                 "BM_OneHandle/real_time/threads:8", "BM_NewHandleEvery100/real_time/threads:8",
                 1.1);
  auto big = m.find("BM_Values/80000/real_time"), small = m.find("BM_Values/8000/real_time");
  if (big != m.end() && small != m.end()) {
    double r = big->second / (10 * small->second);
    std::printf("ratio %-58s %6.3f (goal <= 1.3: %s)\n",
                "VALUES 80,000 rows / 10 x VALUES 8,000 rows", r, r <= 1.3 ? "met" : "NOT MET");
  }
  unregister_driver();
  return 0;
}
