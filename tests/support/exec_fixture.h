// A statement ready for evaluation, for tests of anything that posts
// diagnostics or takes the evaluation error exit.
//
//   class MyTest : public qntest::ExecFixture {};
//   TEST_F(MyTest, DivisionByZeroLeaves) {
//     int jumped = run_guarded([&] { something_that_fails(&ctx); });
//     EXPECT_EQ(jumped, -1);
//     EXPECT_EQ(last_sqlstate(), "22012");
//   }
//
// A table-driven test that wants a fresh statement per case makes a
// qntest::ExecEnv in the loop instead; ExecFixture is the same environment
// as a GoogleTest fixture.
//
// Members: memory (a root handle, released with everything made from it
// when the environment goes), header (an ODBC 3 error header on memory),
// connection and statement (zeroed driver objects; statement.connection and
// statement.error_header are wired, connection.memory is memory) and ctx
// (an execution context on statement and memory; its recovery point is set
// by run_guarded).
#ifndef QN_TESTS_SUPPORT_EXEC_FIXTURE_H
#define QN_TESTS_SUPPORT_EXEC_FIXTURE_H

#include <gtest/gtest.h>

#include <csetjmp>
#include <string>

#include "qnsupp/diag.h"
#include "qnsupp/exec.h"

namespace qntest {

// One diagnostic record as the application reads it back.
struct DiagSeen {
  std::string sqlstate;
  std::string message;
  std::string subclass_origin;
};

class ExecEnv {
 public:
  ExecEnv() {
    memory = qn_mem_alloc_handle(nullptr);
    if (!memory) return;
    connection.memory = memory;
    statement.connection = &connection;
    ctx.statement = &statement;
    ctx.memory = memory;
    use_odbc_version(3);
  }
  ~ExecEnv() { qn_mem_release_handle(memory); }
  ExecEnv(const ExecEnv &) = delete;
  ExecEnv &operator=(const ExecEnv &) = delete;

  // Replaces the statement's header by a new, empty one for an application
  // of the given ODBC version (3, or 2 for SQLSTATE translation).
  void use_odbc_version(int version) {
    FreeErrorHeader(header);
    diag_parent_object parent{};
    parent.odbc_version = version;
    header = CreateErrorHeader(memory, &parent);
    statement.error_header = header;
  }

  // Runs body with ctx's recovery point set. Returns 0 when body returned,
  // or the value the evaluation error exit jumped with (-1; any other
  // non-zero jump value reads as 1). The jump skips destructors: body must
  // not hold objects with non-trivial destructors across the failing call,
  // so make that call a statement of its own.
  template <typename Body>
  int run_guarded(Body &&body) {
    switch (setjmp(ctx.jump_buffer)) {
      case 0:
        body();
        return 0;
      case QN_EVAL_ERROR_JUMP:
        return QN_EVAL_ERROR_JUMP;
      default:
        return 1;
    }
  }

  // The newest record, or null.
  const DiagRecord *last_record() const { return header ? header->last_record : nullptr; }
  std::string last_sqlstate() const { return text_of(last_record(), &DiagRecord::sqlstate); }
  std::string last_message() const { return text_of(last_record(), &DiagRecord::message_text); }

  int32_t records() const { return header->record_count; }

  // Record n (from 1) read through GetDiagRec and GetDiagField, as an
  // application sees it.
  DiagSeen record(int n) const {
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
  void expect_error(const char *sqlstate, const char *text, const char *subclass_origin) const {
    ASSERT_EQ(records(), 1);
    DiagSeen d = record(1);
    EXPECT_EQ(d.sqlstate, sqlstate);
    EXPECT_EQ(d.message, std::string("[" QN_DIAG_DEFAULT_ORIGIN "]") + text);
    EXPECT_EQ(d.subclass_origin, subclass_origin);
    EXPECT_EQ(header->return_code, SQL_ERROR);
    EXPECT_EQ(ctx.return_code, SQL_ERROR);
  }

  mem_handle *memory = nullptr;
  ErrorHeader *header = nullptr;
  driver_connection connection{};
  driver_statement statement{};
  ExecContext ctx{};

 private:
  static std::string text_of(const DiagRecord *rec, char *DiagRecord::*field) {
    return rec && rec->*field ? std::string(rec->*field) : std::string();
  }
};

class ExecFixture : public ::testing::Test, public ExecEnv {
 protected:
  void SetUp() override {
    ASSERT_NE(memory, nullptr);
    ASSERT_NE(header, nullptr);
  }
  void TearDown() override {}
};

}  // namespace qntest

#endif
