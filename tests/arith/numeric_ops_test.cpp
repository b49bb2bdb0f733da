// Numeric operator evaluation: mixed operand types, result precisions and
// scales, truth values, and the error exits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "qnsupp/eval.h"
#include "qnsupp/numeric.h"
#include "qnsupp/values.h"
#include "support/exec_fixture.h"
#include "support/value_make.h"

namespace {

using namespace qntest;
using qntest::ExecEnv;

// Gives the decimal text of a numeric so that a case can compare it with a literal. Trailing zeros
// do not show: 2.5 times 4 has scale 1 yet reads "10", so scale has to be checked separately.
std::string text(const SQL_NUMERIC_STRUCT &n) {
  char buf[200];
  numeric_to_string(&n, buf, sizeof buf, nullptr);
  return buf;
}

// One arithmetic case. The precision and scale are what the result must report, not a count of the
// digits in its value.
struct ArithCase {
  const char *what;
  Value left, right;
  int op;
  const char *result;
  int precision;
  int scale;
};

// In these rows a sum reports the right operand's precision, a difference or quotient the left's,
// and a product 0. So INT64_MAX + 1 reports precision 3 although it has 19 digits. A quotient is
// rounded to the left operand's scale: 2.000 / 3 gives 0.667, and int 1 / 3.00 gives 0. A product
// adds the scales: 1 and 2 make 3 for -1.5 * 0.25.
TEST(NumericOperation, ArithmeticOnMixedOperands) {
  // A double is first rounded to the numeric's scale, with ties going to the even digit. At scale
  // 1, 0.46 becomes 0.5 and the sum is 1.0; at scale 2, 0.125 becomes 0.12, so 10.00 less it is
  // 9.88.
  const ArithCase cases[] = {
      {"int - numeric", int_value(7), numeric_value("2.5", 5), QN_OP_MINUS, "4.5", 15, 1},
      {"numeric * int", numeric_value("2.5", 5), int_value(4), QN_OP_TIMES, "10", 0, 1},
      {"int / numeric", int_value(1), numeric_value("3.00", 5), QN_OP_DIVIDE, "0", 15, 0},
      {"numeric / int", numeric_value("1.00", 5), int_value(3), QN_OP_DIVIDE, "0.33", 5, 2},
      {"numeric + numeric", numeric_value("1.5", 4), numeric_value("2.25", 6), QN_OP_PLUS, "3.75",
       6, 2},
      {"numeric - numeric", numeric_value("1.5", 4), numeric_value("2.25", 6), QN_OP_MINUS, "-0.75",
       4, 2},
      {"numeric / numeric", numeric_value("2.000", 4), numeric_value("3", 6), QN_OP_DIVIDE, "0.667",
       4, 3},
      {"numeric * numeric", numeric_value("-1.5", 4), numeric_value("0.25", 6), QN_OP_TIMES,
       "-0.375", 0, 3},
      {"int + numeric", int_value(-3), numeric_value("0.5", 3), QN_OP_PLUS, "-2.5", 3, 1},
      {"bigint + numeric", bigint_value(INT64_MAX), numeric_value("1", 3), QN_OP_PLUS,
       "9223372036854775808", 3, 0},
      {"bigint - numeric", bigint_value(INT64_MIN), numeric_value("1", 3), QN_OP_MINUS,
       "-9223372036854775809", 20, 0},
      {"double + numeric", double_value(0.46), numeric_value("0.5", 3), QN_OP_PLUS, "1", 3, 1},
      {"numeric - double", numeric_value("10.00", 6), double_value(0.125), QN_OP_MINUS, "9.88", 6,
       2},
      {"text * numeric", char_value(" 2.5"), numeric_value("2", 3), QN_OP_TIMES, "5", 0, 1},
      {"numeric / text", numeric_value("10.0", 3), char_value("4"), QN_OP_DIVIDE, "2.5", 3, 1},
      {"double at a negative scale", double_value(1234.5),
       [] {
         // The lambda is called on the spot, which lets this table entry be built with an explicit
         // scale of -2. The double is then rounded to 1234, and 1234 + 1200 gives 2434 at scale 0.
         Value v = blank(VT_NUMERIC);
         int_to_numeric(1200, &v.data.numeric_value, 4, -2);
         return v;
       }(),
       QN_OP_PLUS, "2434", 4, 0},  // 1234.5 taken whole, to even
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A new environment for each case keeps the record count from carrying over from the case
    // before.
    ExecEnv env;
    Value result = blank(0);
    // These two fields belong to the result node. They are set before the call so that the checks
    // below show the operation left them alone.
    result.share_count = 3;
    result.memory = env.memory;
    // A nonzero return means the operation left through the error exit. ASSERT then ends the whole
    // test, so later cases do not run.
    ASSERT_EQ(
        env.run_guarded([&] { numeric_operation(&c.left, &c.right, &result, &env.ctx, c.op); }), 0);
    EXPECT_EQ(env.records(), 0);
    EXPECT_EQ(result.value_type, VT_NUMERIC);
    EXPECT_EQ(result.null_indicator, 0);
    EXPECT_EQ(text(result.data.numeric_value), c.result);
    EXPECT_EQ(result.data.numeric_value.precision, c.precision);
    EXPECT_EQ(result.data.numeric_value.scale, c.scale);
    // Precision and scale are held twice, inside the numeric and on the value node, and the two
    // must agree.
    EXPECT_EQ(result.precision, c.precision);
    EXPECT_EQ(result.scale, c.scale);
    EXPECT_EQ(result.share_count, 3);
    EXPECT_EQ(result.memory, env.memory);
  }
}

// The result takes the operand's value, not what belongs to the operand's
// node: a long buffer, reserved words or kind copied from the operand would
// be released twice.
TEST(NumericOperation, ResultKeepsItsOwnNodeFields) {
  // The two addresses are only markers to be compared and are never dereferenced here. They differ
  // so that the check can tell whose pointer ended up in the result.
  auto *own = reinterpret_cast<struct long_buffer *>(static_cast<uintptr_t>(0x1000));
  auto *theirs = reinterpret_cast<struct long_buffer *>(static_cast<uintptr_t>(0x2000));
  Value left = numeric_value("1.5", 5);
  Value right = int_value(2);
  // Both operands carry the same foreign marks, so copying a whole node from either side is
  // caught, whichever one the operator starts from.
  left.long_buffer = right.long_buffer = theirs;
  left.reserved[0] = right.reserved[0] = 9;
  left.kind = right.kind = 999;
  for (int op : {QN_OP_PLUS, QN_OP_MINUS, QN_OP_TIMES, QN_OP_DIVIDE}) {
    SCOPED_TRACE(op);
    ExecEnv env;
    Value result = blank(0);
    result.long_buffer = own;
    result.reserved[0] = 4;
    ASSERT_EQ(env.run_guarded([&] { numeric_operation(&left, &right, &result, &env.ctx, op); }), 0);
    EXPECT_EQ(result.value_type, VT_NUMERIC);
    EXPECT_EQ(result.long_buffer, own);
    EXPECT_EQ(result.reserved[0], 4);
    EXPECT_EQ(result.kind, NODE_VALUE);
  }
}

// The result may be the same node as the left or the right operand, so both must be read before
// the result is overwritten. Subtraction shows the order: if 3 were stored in d before d was read,
// the second case would give 3 - 3 = 0 instead of -1.
TEST(NumericOperation, ResultMayBeAnOperand) {
  Value a = numeric_value("10.5"), b = numeric_value("0.5");
  numeric_operation(&a, &b, &a, nullptr, QN_OP_MINUS);
  EXPECT_EQ(text(a.data.numeric_value), "10");
  Value c = numeric_value("3"), d = numeric_value("4");
  numeric_operation(&c, &d, &d, nullptr, QN_OP_MINUS);
  EXPECT_EQ(text(d.data.numeric_value), "-1");
}

struct CompareCase {
  const char *what;
  Value left, right;
  int op;
  int truth;
};

// Comparisons differ from arithmetic on operands too large for a numeric: 1e300, an infinity or a
// 40-digit text still orders by its sign instead of raising an error. A NaN gives unknown. A
// double is still rounded to the numeric's scale, so 0.5 equals 0.46.
TEST(NumericOperation, ComparisonsGiveTruthValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const CompareCase cases[] = {
      {"numeric = text", numeric_value("12.5"), char_value("12.50"), QN_OP_EQ, QN_TRUE},
      {"text = numeric", char_value(" -3"), numeric_value("-3.000"), QN_OP_EQ, QN_TRUE},
      {"numeric > double", numeric_value("0.5"), double_value(0.4), QN_OP_GT, QN_TRUE},
      {"numeric = double rounded to its scale", numeric_value("0.5"), double_value(0.46), QN_OP_EQ,
       QN_TRUE},
      {"double < numeric", double_value(0.4), numeric_value("0.5"), QN_OP_LT, QN_TRUE},
      {"numeric < numeric", numeric_value("-2"), numeric_value("-1.5"), QN_OP_LT, QN_TRUE},
      {"numeric >= numeric", numeric_value("1.50"), numeric_value("1.5"), QN_OP_GE, QN_TRUE},
      {"numeric <= int", numeric_value("7.01"), int_value(7), QN_OP_LE, QN_FALSE},
      {"int <> numeric", int_value(7), numeric_value("7.00"), QN_OP_NE, QN_FALSE},
      {"bigint > numeric", bigint_value(INT64_MAX), numeric_value("9223372036854775806"), QN_OP_GT,
       QN_TRUE},
      {"numeric < bigint", numeric_value("-4294967296"), bigint_value(-1), QN_OP_LT, QN_TRUE},
      {"numeric < huge double", numeric_value("1"), double_value(1e300), QN_OP_LT, QN_TRUE},
      {"numeric > -inf", numeric_value("1"), double_value(-HUGE_VAL), QN_OP_GT, QN_TRUE},
      {"numeric = nan", numeric_value("1"), double_value(nan), QN_OP_EQ, QN_UNKNOWN},
      {"numeric < 40-digit text", numeric_value("1"),
       char_value("1000000000000000000000000000000000000000"), QN_OP_LT, QN_TRUE},
      {"numeric > negative 40-digit text", numeric_value("1"),
       char_value(" -1000000000000000000000000000000000000000"), QN_OP_GT, QN_TRUE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The result starts as a null numeric, so the type check below passes only if the comparison
    // rewrites the node as an integer.
    Value result = numeric_value("99");
    result.null_indicator = SQL_NULL_DATA;
    numeric_operation(&c.left, &c.right, &result, nullptr, c.op);
    EXPECT_EQ(get_trivalue_from_value(&result), c.truth);
    EXPECT_EQ(result.value_type, VT_INTEGER);
  }
  // Each operator's truth for below, equal and above.
  const int ops[] = {QN_OP_LT, QN_OP_GT, QN_OP_GE, QN_OP_LE, QN_OP_EQ, QN_OP_NE};
  // Rows follow ops and columns follow rights, with 1 always on the left. For QN_OP_GE the row {0,
  // 1, 1} says 1 >= 2 is false, while 1 >= 1.000 and 1 >= 0.5 are true.
  const int expect[][3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}};
  const char *rights[] = {"2", "1.000", "0.5"};
  Value one = numeric_value("1");
  // The bounds are written out, so a new operator or right operand needs its bound raised as well
  // as its table entry.
  for (int o = 0; o < 6; ++o) {
    for (int k = 0; k < 3; ++k) {
      Value r = numeric_value(rights[k]);
      Value result = blank(0);
      numeric_operation(&one, &r, &result, nullptr, ops[o]);
      EXPECT_EQ(get_trivalue_from_value(&result), expect[o][k])
          << "op " << ops[o] << " " << rights[k];
    }
  }
  // Reading a text operand as a number must leave its string unchanged, including the trailing
  // zero.
  const char *txt = "12.50";
  Value s = char_value(txt);
  Value n = numeric_value("12.5");
  Value result = blank(0);
  numeric_operation(&n, &s, &result, nullptr, QN_OP_EQ);
  EXPECT_STREQ(s.data.string_value, "12.50");
}

TEST(NumericOperation, OtherOperatorCodesLeaveTheResult) {
  Value a = numeric_value("1"), b = numeric_value("2");
  // The casts give the braced list the single element type int that it needs.
  for (int op : {0, int(QN_OP_CONCAT), int(QN_OP_NEGATE), 13, -1}) {
    Value result = int_value(42);
    Value before = result;
    numeric_operation(&a, &b, &result, nullptr, op);
    // Comparing the whole node byte by byte catches a write to any field, not just to the value or
    // type.
    EXPECT_EQ(std::memcmp(&result, &before, sizeof result), 0) << op;
  }
}

struct ErrorCase {
  const char *what;
  Value left, right;
  int op;
  const char *sqlstate;
  const char *message;
};

TEST(NumericOperation, ErrorsTakeTheExit) {
  // This is 2^128 - 1, the largest magnitude a 16-byte numeric holds. The range cases step just
  // past it: max + 1 and 2^64 * 2^64 both make 2^128, and -1 - max makes -2^128. Dividing max by
  // 0.5 doubles it.
  const char *max = "340282366920938463463374607431768211455";
  const ErrorCase cases[] = {
      {"numeric / 0", numeric_value("5"), numeric_value("0.00"), QN_OP_DIVIDE, "22012",
       "Division by zero"},
      {"numeric / int 0", numeric_value("5"), int_value(0), QN_OP_DIVIDE, "22012",
       "Division by zero"},
      {"int / numeric 0", int_value(5), numeric_value("0"), QN_OP_DIVIDE, "22012",
       "Division by zero"},
      {"sum beyond 2^128 - 1", numeric_value(max), numeric_value("1"), QN_OP_PLUS, "22003",
       "Numeric value out of range"},
      {"difference beyond 2^128 - 1", numeric_value("-1"), numeric_value(max), QN_OP_MINUS, "22003",
       "Numeric value out of range"},
      {"product beyond 2^128 - 1", numeric_value("18446744073709551616"),
       numeric_value("18446744073709551616"), QN_OP_TIMES, "22003", "Numeric value out of range"},
      {"quotient beyond 2^128 - 1", numeric_value(max), numeric_value("0.5"), QN_OP_DIVIDE, "22003",
       "Numeric value out of range"},
      {"double beyond 2^128 - 1", numeric_value("1"), double_value(1e40), QN_OP_PLUS, "22003",
       "Numeric value out of range"},
      {"not-a-number double", double_value(std::nan("")), numeric_value("1"), QN_OP_TIMES, "22003",
       "Numeric value out of range"},
      {"text beyond 2^128 - 1", numeric_value("1"),
       char_value("1000000000000000000000000000000000000000"), QN_OP_PLUS, "22003",
       "Numeric value out of range"},
      {"text that is not a number", numeric_value("1"), char_value("abc"), QN_OP_PLUS, "22018",
       "Invalid character value for cast specification"},
      {"comparison with text that is not a number", numeric_value("1"), char_value("1x"), QN_OP_EQ,
       "22018", "Invalid character value for cast specification"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ExecEnv env;
    Value result = blank(0);
    // Stays false only if the error exit skips the rest of the lambda, which proves that control
    // did not come back from the operation.
    bool returned = false;
    EXPECT_EQ(env.run_guarded([&] {
      numeric_operation(&c.left, &c.right, &result, &env.ctx, c.op);
      returned = true;
    }),
              QN_EVAL_ERROR_JUMP);
    EXPECT_FALSE(returned);
    env.expect_error(c.sqlstate, c.message, "ISO 9075");

    // Without a context the result becomes a null numeric.
    Value quiet = blank(0);
    // This call runs outside run_guarded, so with a null context the operation has to return
    // normally. That holds for the failed comparison as well as for arithmetic.
    numeric_operation(&c.left, &c.right, &quiet, nullptr, c.op);
    EXPECT_EQ(quiet.null_indicator, SQL_NULL_DATA);
  }
}

// The divisor is copied into the result before the zero check, so after the error exit the result
// holds a zero with the divisor's precision 7 and scale 2, not the 5 from the left. The result's
// own share count survives even on this path.
TEST(NumericOperation, DivisionByZeroLeavesTheCopiedOperand) {
  ExecEnv env;
  Value left = int_value(5);
  Value right = numeric_value("0.00", 7);
  Value result = blank(0);
  result.share_count = 2;
  EXPECT_EQ(
      env.run_guarded([&] { numeric_operation(&left, &right, &result, &env.ctx, QN_OP_DIVIDE); }),
      QN_EVAL_ERROR_JUMP);
  EXPECT_EQ(result.value_type, VT_NUMERIC);
  EXPECT_EQ(result.precision, 7);
  EXPECT_TRUE(numeric_is_zero(&result.data.numeric_value));
  EXPECT_EQ(result.data.numeric_value.scale, 2);
  EXPECT_EQ(result.share_count, 2);
}

}  // namespace
