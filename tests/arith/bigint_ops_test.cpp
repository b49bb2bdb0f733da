// 64-bit integer operator evaluation: arithmetic, signed comparison, and the
// error exits for division by zero and results beyond the 64-bit range.
#include <gtest/gtest.h>

#include "qnsupp/eval.h"
#include "qnsupp/values.h"
#include "support/exec_fixture.h"
#include "support/value_make.h"

namespace {

using namespace qntest;
using qntest::ExecEnv;

// Operand tables go through bigint_operation and the whole outcome is compared: result type, null
// indicator, payload and recorded diagnostics. Arithmetic and error rows run under an ExecEnv,
// whose run_guarded tells a normal return (0) from the evaluation error exit, while comparisons,
// unknown operators and a repeat of the error rows pass a null context. Result nodes start with
// another type or a known payload, so a field that is wrongly set or left alone shows up.
struct Case {
  const char *what;
  Value left, right;
  int op;
  int64_t expect;
};

TEST(BigintOperation, ArithmeticOnAnyReadableOperands) {
  // The limits are met exactly: -3037000499 * 3037000499 still fits in 64 bits. Other operand
  // types are cut to whole numbers before the operator runs, so " 12abc" - 3.9 is 12 - 3 = 9 and
  // -2.9 * 4 is -2 * 4 = -8.
  const Case cases[] = {
      {"sum", bigint_value(9223372036854775806), bigint_value(1), QN_OP_PLUS, INT64_MAX},
      {"difference", bigint_value(INT64_MIN + 1), bigint_value(1), QN_OP_MINUS, INT64_MIN},
      {"product", bigint_value(-3037000499), bigint_value(3037000499), QN_OP_TIMES,
       -9223372030926249001},
      {"quotient toward zero", bigint_value(-7), bigint_value(2), QN_OP_DIVIDE, -3},
      {"quotient toward zero, negative divisor", bigint_value(7), bigint_value(-2), QN_OP_DIVIDE,
       -3},
      {"most negative / 1", bigint_value(INT64_MIN), bigint_value(1), QN_OP_DIVIDE, INT64_MIN},
      {"integer operand", int_value(-5), bigint_value(10000000000), QN_OP_PLUS, 9999999995},
      {"double operand truncated", double_value(-2.9), int_value(4), QN_OP_TIMES, -8},
      {"text operand", char_value(" 12abc"), numeric_value("3.9"), QN_OP_MINUS, 9},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ExecEnv env;
    Value result = null_value(VT_CHAR);
    ASSERT_EQ(
        env.run_guarded([&] { bigint_operation(&c.left, &c.right, &result, &env.ctx, c.op); }), 0);
    EXPECT_EQ(result.value_type, VT_BIGINT);
    EXPECT_EQ(result.null_indicator, 0);
    EXPECT_EQ(result.data.bigint_value, c.expect);
    EXPECT_EQ(env.records(), 0);
  }
}

TEST(BigintOperation, ComparisonsAreSigned) {
  const int ops[] = {QN_OP_LT, QN_OP_GT, QN_OP_GE, QN_OP_LE, QN_OP_EQ, QN_OP_NE};
  // One row per entry of ops, one column per pair of lefts and rights. An unsigned comparison
  // would rank -1 highest and flip the first and third columns of the four ordering operators.
  const int expect[][3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}};
  const int64_t lefts[] = {-1, INT64_MIN, INT64_MAX};
  const int64_t rights[] = {1, INT64_MIN, -1};
  for (int o = 0; o < 6; ++o) {
    for (int k = 0; k < 3; ++k) {
      Value l = bigint_value(lefts[k]), r = bigint_value(rights[k]);
      Value result = null_value(VT_BIGINT);
      bigint_operation(&l, &r, &result, nullptr, ops[o]);
      EXPECT_EQ(result.value_type, VT_INTEGER);
      EXPECT_EQ(get_trivalue_from_value(&result), expect[o][k])
          << "op " << ops[o] << " " << lefts[k] << " vs " << rights[k];
    }
  }
}

TEST(BigintOperation, OtherOperatorCodesLeaveTheResult) {
  Value a = bigint_value(1), b = bigint_value(2);
  for (int op : {0, int(QN_OP_CONCAT), int(QN_OP_NEGATE), 13}) {
    Value result = int_value(42), before = result;
    bigint_operation(&a, &b, &result, nullptr, op);
    // Comparing the whole node also shows that the value type stays VT_INTEGER, whereas the error
    // path sets it to VT_BIGINT.
    EXPECT_EQ(std::memcmp(&result, &before, sizeof result), 0) << op;
  }
}

struct ErrorCase {
  const char *what;
  int64_t x, y;
  int op;
  const char *sqlstate;
  const char *message;
};

TEST(BigintOperation, ErrorsTakeTheExit) {
  // 3037000500 squared is 9223372037000250000, just past INT64_MAX. INT64_MIN / -1 would be 2^63,
  // one above INT64_MAX, so division can overflow as well as meet a zero divisor.
  const ErrorCase cases[] = {
      {"division by zero", 5, 0, QN_OP_DIVIDE, "22012", "Division by zero"},
      {"sum overflow", INT64_MAX, 1, QN_OP_PLUS, "22003", "Numeric value out of range"},
      {"sum underflow", INT64_MIN, -1, QN_OP_PLUS, "22003", "Numeric value out of range"},
      {"difference overflow", INT64_MIN, 1, QN_OP_MINUS, "22003", "Numeric value out of range"},
      {"product overflow", 3037000500, 3037000500, QN_OP_TIMES, "22003",
       "Numeric value out of range"},
      {"most negative * -1", INT64_MIN, -1, QN_OP_TIMES, "22003", "Numeric value out of range"},
      {"most negative / -1", INT64_MIN, -1, QN_OP_DIVIDE, "22003", "Numeric value out of range"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ExecEnv env;
    Value l = bigint_value(c.x), r = bigint_value(c.y);
    Value result = int_value(77);
    // Stays false only if control left bigint_operation through the exit instead of coming back to
    // the lambda.
    bool returned = false;
    EXPECT_EQ(env.run_guarded([&] {
      bigint_operation(&l, &r, &result, &env.ctx, c.op);
      returned = true;
    }),
              QN_EVAL_ERROR_JUMP);
    EXPECT_FALSE(returned);
    env.expect_error(c.sqlstate, c.message, "ODBC3.0");
    EXPECT_EQ(result.value_type, VT_BIGINT);  // set before the exit
    EXPECT_EQ(result.data.int_value, 77);     // old payload kept

    // With no context there is no exit to take: the call returns normally and reports the same
    // error as a NULL of type VT_BIGINT.
    Value quiet = int_value(77);
    bigint_operation(&l, &r, &quiet, nullptr, c.op);
    EXPECT_EQ(quiet.value_type, VT_BIGINT);
    EXPECT_EQ(quiet.null_indicator, SQL_NULL_DATA);
  }
}

}  // namespace
