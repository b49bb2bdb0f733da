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
// Members: memory (a root handle, released in TearDown with everything
// made from it), header (an ODBC 3 error header on memory), connection and
// statement (zeroed driver objects; statement.connection and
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

class ExecFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    memory = qn_mem_alloc_handle(nullptr);
    ASSERT_NE(memory, nullptr);
    use_odbc_version(3);
    connection.memory = memory;
    statement.connection = &connection;
    ctx.statement = &statement;
    ctx.memory = memory;
  }

  void TearDown() override { qn_mem_release_handle(memory); }

  // Replaces the statement's header by a new, empty one for an application
  // of the given ODBC version (3, or 2 for SQLSTATE translation).
  void use_odbc_version(int version) {
    FreeErrorHeader(header);
    diag_parent_object parent{};
    parent.odbc_version = version;
    header = CreateErrorHeader(memory, &parent);
    ASSERT_NE(header, nullptr);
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
      case -1:
        return -1;
      default:
        return 1;
    }
  }

  // The newest record, or null.
  const DiagRecord *last_record() const { return header ? header->last_record : nullptr; }
  std::string last_sqlstate() const { return text_of(last_record(), &DiagRecord::sqlstate); }
  std::string last_message() const { return text_of(last_record(), &DiagRecord::message_text); }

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

}  // namespace qntest

#endif
