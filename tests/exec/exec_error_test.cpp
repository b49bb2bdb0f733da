// The evaluation error exit: one record on the statement, both return codes
// SQL_ERROR, control back at the recovery point with -1.
#include "internal/exec_error.h"

#include <gtest/gtest.h>

#include "support/exec_fixture.h"

namespace {

// Calls the evaluation error exit inside the fixture's guard and checks what it leaves behind: the
// guard's return value, the return codes on context and header, and the newest diagnostic record.
// The guard has to surround each call, because the exit never comes back to its caller.
class EvalErrorTest : public qntest::ExecFixture {};

TEST_F(EvalErrorTest, LeavesThroughTheRecoveryPointAfterPosting) {
  PostError(header, QN_CLASS_ISO, 0, nullptr, 0, 0, "ISO 9075", "01004", "earlier");
  ctx.return_code = SQL_SUCCESS;
  // Volatile because control leaves the lambda by a jump; the value read afterwards must come from
  // memory.
  volatile bool ran_past = false;
  int jumped = run_guarded([&] {
    qn::eval_error_exit(&ctx, "ISO 9075", "22012", "Division by zero in %s %d", "column", 3);
    ran_past = true;
  });
  EXPECT_EQ(jumped, QN_EVAL_ERROR_JUMP);
  EXPECT_FALSE(ran_past);
  EXPECT_EQ(ctx.return_code, SQL_ERROR);
  EXPECT_EQ(header->return_code, SQL_ERROR);
  ASSERT_EQ(header->record_count, 2);
  const DiagRecord *rec = last_record();
  EXPECT_EQ(rec->class_origin, QN_CLASS_ODBC3);
  EXPECT_EQ(rec->column_number, 0);
  EXPECT_EQ(rec->native_error, 0);
  EXPECT_EQ(rec->row_number, 0);
  EXPECT_STREQ(rec->subclass_origin, "ISO 9075");
  EXPECT_STREQ(rec->origin, "Quarnel ODBC");
  EXPECT_EQ(last_sqlstate(), "22012");
  EXPECT_EQ(last_message(), "[Quarnel ODBC]Division by zero in column 3");
}

TEST_F(EvalErrorTest, TranslatesForOdbc2AndJumpsWithoutAHeader) {
  use_odbc_version(2);
  EXPECT_EQ(run_guarded([&] { qn::eval_error_exit(&ctx, "ODBC 3.0", "HY000", "x"); }),
            QN_EVAL_ERROR_JUMP);
  EXPECT_EQ(last_sqlstate(), "S1000");

  // With no header there is nowhere to post, so the old header keeps the 1 record of the call
  // above, while the context still gets SQL_ERROR and the jump still happens.
  statement.error_header = nullptr;
  ctx.return_code = 0;
  EXPECT_EQ(run_guarded([&] { qn::eval_error_exit(&ctx, "ODBC 3.0", "HY000", "x"); }),
            QN_EVAL_ERROR_JUMP);
  EXPECT_EQ(ctx.return_code, SQL_ERROR);
  EXPECT_EQ(header->record_count, 1);

  // A body that does not fail returns normally through the same guard.
  EXPECT_EQ(run_guarded([] {}), 0);
}

}  // namespace
