// A statement with an error header and an execution context whose recovery
// point the tests arm around a call that may take the evaluation error exit.
#ifndef QN_TESTS_ARITH_EXEC_ENV_H
#define QN_TESTS_ARITH_EXEC_ENV_H

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "qnsupp/diag.h"
#include "qnsupp/exec.h"

namespace arithtest {

struct DiagSeen {
  std::string sqlstate;
  std::string message;
  std::string subclass_origin;
};

class ExecEnv {
 public:
  ExecEnv() {
    memory = qn_mem_alloc_handle(nullptr);
    header = CreateErrorHeader(memory, nullptr);
    std::memset(&connection, 0, sizeof connection);
    std::memset(&statement, 0, sizeof statement);
    std::memset(&ctx, 0, sizeof ctx);
    statement.connection = &connection;
    statement.error_header = header;
    ctx.statement = &statement;
    ctx.memory = memory;
  }
  ~ExecEnv() { qn_mem_release_handle(memory); }
  ExecEnv(const ExecEnv &) = delete;
  ExecEnv &operator=(const ExecEnv &) = delete;

  // Runs f with the recovery point armed. Returns 0 when f returned, the
  // value handed to the recovery point (-1) when the exit was taken.
  template <typename F>
  int run(F f) {
    switch (setjmp(ctx.jump_buffer)) {
      case 0:
        f();
        return 0;
      case -1:
        return -1;
      default:
        return 1;
    }
  }

  int32_t records() const { return header->record_count; }

  DiagSeen record(int n) {
    DiagSeen d;
    SQLCHAR state[6] = {0};
    SQLCHAR msg[512] = {0};
    SQLSMALLINT len = 0;
    EXPECT_EQ(GetDiagRec(header, n, state, nullptr, msg, sizeof msg, &len), SQL_SUCCESS);
    d.sqlstate = reinterpret_cast<char *>(state);
    d.message = reinterpret_cast<char *>(msg);
    char sub[64] = {0};
    EXPECT_EQ(
        GetDiagField(SQL_HANDLE_STMT, header, n, SQL_DIAG_SUBCLASS_ORIGIN, sub, sizeof sub, &len),
        SQL_SUCCESS);
    d.subclass_origin = sub;
    return d;
  }

  // Checks the one record an evaluation error leaves and both return codes.
  void expect_error(const char *sqlstate, const char *text, const char *subclass_origin) {
    ASSERT_EQ(records(), 1);
    DiagSeen d = record(1);
    EXPECT_EQ(d.sqlstate, sqlstate);
    EXPECT_EQ(d.message, std::string("[" QN_DIAG_DEFAULT_ORIGIN "]") + text);
    EXPECT_EQ(d.subclass_origin, subclass_origin);
    EXPECT_EQ(header->return_code, SQL_ERROR);
    EXPECT_EQ(ctx.return_code, SQL_ERROR);
  }

  mem_handle *memory;
  ErrorHeader *header;
  driver_connection connection;
  driver_statement statement;
  ExecContext ctx;
};

}  // namespace arithtest

#endif  // QN_TESTS_ARITH_EXEC_ENV_H
