// Numeric operator evaluation: the non-numeric operand is brought into the
// numeric structure, then the exact arithmetic or comparison is applied and
// the outcome written into the result value node.
#include <cmath>

#include "arith/eval_impl.h"
#include "internal/exec_error.h"
#include "qnsupp/eval.h"
#include "qnsupp/numeric.h"
#include "qnsupp/values.h"

namespace {

constexpr const char *kOrigin = "ISO 9075";

enum class Conversion { ok, out_of_range, not_a_number_text, double_unrepresentable };

// Brings operand x into t; n is the numeric operand it meets (its precision
// and scale apply to a double).
Conversion to_numeric(const Value *x, const SQL_NUMERIC_STRUCT *n, SQL_NUMERIC_STRUCT *t) {
  switch (x->value_type) {
    case VT_DOUBLE: {
      int rc = double_to_numeric(x->data.double_value, t, n->precision, n->scale);
      if (rc == QN_NUMERIC_INEXACT)  // a fraction at a negative scale: take it whole
        rc = double_to_numeric(x->data.double_value, t, n->precision, 0);
      return rc == QN_OK ? Conversion::ok : Conversion::double_unrepresentable;
    }
    case VT_INTEGER:
      int_to_numeric_noscale(x->data.int_value, t, 15);
      return Conversion::ok;
    case VT_CHAR: {
      int rc = string_to_numeric(x->data.string_value, t, 20, 0);
      if (rc == QN_OK) return Conversion::ok;
      return rc == QN_NUMERIC_OVERFLOW ? Conversion::out_of_range : Conversion::not_a_number_text;
    }
    default:
      bigint_to_numeric_noscale(get_bigint_from_value(x), t, 20);
      return Conversion::ok;
  }
}

// Reports an evaluation error through the context's exit (does not return),
// or without a context by making the result a null numeric.
void fail(Value *result, ExecContext *ctx, const qn::EvalError &error) {
  if (ctx != nullptr) qn::eval_error_exit(ctx, kOrigin, error.sqlstate, "%s", error.message);
  result->value_type = VT_NUMERIC;
  result->null_indicator = SQL_NULL_DATA;
}

void fail_conversion(Value *result, ExecContext *ctx, Conversion c) {
  if (c == Conversion::not_a_number_text)
    fail(result, ctx, qn::kInvalidCast);
  else
    fail(result, ctx, qn::kOutOfRange);
}

// The outcome of comparing left with right: -1, 0 or 1, or kUnordered (a
// not-a-number double) or kNotANumber (a text that is not a number).
constexpr int kUnordered = 2;
constexpr int kNotANumber = 3;

int compare_operands(const Value *left, const Value *right) {
  bool ln = left->value_type == VT_NUMERIC;
  bool rn = right->value_type == VT_NUMERIC;
  if (ln && rn) return numeric_compare(&left->data.numeric_value, &right->data.numeric_value);
  const Value *x = ln ? right : left;
  const SQL_NUMERIC_STRUCT *n = ln ? &left->data.numeric_value : &right->data.numeric_value;
  SQL_NUMERIC_STRUCT t;
  Conversion c = to_numeric(x, n, &t);
  int nx;  // n against x
  if (c == Conversion::ok) {
    nx = numeric_compare(n, &t);
  } else if (c == Conversion::double_unrepresentable) {
    double d = x->data.double_value;
    double nd;
    numeric_to_double(n, &nd);
    if (std::isnan(d)) return kUnordered;
    nx = nd < d ? -1 : (nd > d ? 1 : 0);
  } else if (c == Conversion::out_of_range) {
    // A text beyond every numeric: its sign decides.
    const char *p = x->data.string_value;
    while (*p == ' ') ++p;
    nx = (*p == '-') ? 1 : -1;
  } else {
    return kNotANumber;
  }
  return ln ? nx : -nx;
}

}  // namespace

extern "C" {

QN_API void numeric_operation(const Value *left, const Value *right, Value *result,
                              ExecContext *context, int op) {
  if (left == nullptr || right == nullptr || result == nullptr) return;
  bool ln = left->value_type == VT_NUMERIC;
  bool rn = right->value_type == VT_NUMERIC;
  if (!ln && !rn) return;

  if (qn::is_comparison_op(op)) {
    int c = compare_operands(left, right);
    if (c == kUnordered) {
      set_trivalue_in_value(result, QN_UNKNOWN);
    } else if (c == kNotANumber) {
      fail(result, context, qn::kInvalidCast);
    } else {
      set_trivalue_in_value(result, qn::comparison_truth(op, c));
    }
    return;
  }
  if (!qn::is_arithmetic_op(op)) return;

  // first op second, and the operand node the result starts as a copy of.
  bool commutative = op == QN_OP_PLUS || op == QN_OP_TIMES;
  SQL_NUMERIC_STRUCT first, second;
  const Value *source;
  if (ln && rn) {
    source = commutative ? right : left;
    first = commutative ? right->data.numeric_value : left->data.numeric_value;
    second = commutative ? left->data.numeric_value : right->data.numeric_value;
  } else {
    const Value *numeric = ln ? left : right;
    SQL_NUMERIC_STRUCT t;
    Conversion c = to_numeric(ln ? right : left, &numeric->data.numeric_value, &t);
    if (c != Conversion::ok) {
      fail_conversion(result, context, c);
      return;
    }
    source = numeric;
    if (ln || commutative) {
      first = numeric->data.numeric_value;
      second = t;
    } else {
      first = t;
      second = numeric->data.numeric_value;
    }
  }

  // The result starts as a copy of the source node's value.
  qn::take_value(*result, *source);

  int rc;
  switch (op) {
    case QN_OP_PLUS:
      rc = add_numeric(&first, &second);
      break;
    case QN_OP_MINUS:
      rc = subtract_numeric(&first, &second);
      break;
    case QN_OP_TIMES:
      rc = mult_numeric(&first, &second);
      break;
    default:  // QN_OP_DIVIDE
      if (numeric_is_zero(&second)) {
        fail(result, context, qn::kDivisionByZero);
        return;
      }
      rc = div_numeric(&first, &second, context);
      break;
  }
  if (rc != QN_OK) {
    fail(result, context, qn::kOutOfRange);
    return;
  }
  result->value_type = VT_NUMERIC;
  result->data.numeric_value = first;
  result->precision = first.precision;
  result->scale = first.scale;
}

}  // extern "C"
