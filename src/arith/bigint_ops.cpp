// 64-bit integer operator evaluation: arithmetic checked against the signed
// 64-bit range, and signed comparison.
#include "arith/eval_impl.h"
#include "internal/exec_error.h"
#include "qnsupp/eval.h"
#include "qnsupp/values.h"

namespace {

constexpr const char *kOrigin = "ODBC3.0";

// Reports an evaluation error: through the context's exit when there is
// one (does not return), else by making the result null.
void fail(Value *result, ExecContext *ctx, const qn::EvalError &error) {
  if (ctx != nullptr) qn::eval_error_exit(ctx, kOrigin, error.sqlstate, "%s", error.message);
  result->null_indicator = SQL_NULL_DATA;
}

}  // namespace

extern "C" {

QN_API void bigint_operation(const Value *left, const Value *right, Value *result,
                             ExecContext *context, int op) {
  if (left == nullptr || right == nullptr || result == nullptr) return;
  int64_t x = get_bigint_from_value(left);
  int64_t y = get_bigint_from_value(right);
  if (qn::is_comparison_op(op)) {
    set_trivalue_in_value(result, qn::comparison_truth(op, x < y ? -1 : (x > y ? 1 : 0)));
    return;
  }
  if (!qn::is_arithmetic_op(op)) return;
  result->value_type = VT_BIGINT;
  int64_t r;
  bool overflow;
  switch (op) {
    case QN_OP_PLUS:
      overflow = __builtin_add_overflow(x, y, &r);
      break;
    case QN_OP_MINUS:
      overflow = __builtin_sub_overflow(x, y, &r);
      break;
    case QN_OP_TIMES:
      overflow = __builtin_mul_overflow(x, y, &r);
      break;
    default:  // QN_OP_DIVIDE
      if (y == 0) {
        fail(result, context, qn::kDivisionByZero);
        return;
      }
      overflow = (x == INT64_MIN && y == -1);
      r = overflow ? 0 : x / y;
      break;
  }
  if (overflow) {
    fail(result, context, qn::kOutOfRange);
    return;
  }
  result->data.bigint_value = r;
  result->null_indicator = 0;
}

}  // extern "C"
