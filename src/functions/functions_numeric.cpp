// The numeric scalar functions: ABS by the argument's own type, MOD on
// integers, and the others in double precision with the C math library.
//
// Integer results never wrap: a result that its integer type cannot hold
// takes the function error exit with 22003 "Numeric value out of range".
// That is CEILING and FLOOR of a value outside the 32-bit range (or NaN),
// and ABS of the most negative 32-bit or 64-bit integer. MOD by -1 is 0 for
// every dividend, the most negative one included.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "internal/functions_impl.h"
#include "qnsupp/values.h"

namespace qn {
namespace {

// The pi of PI, DEGREES and RADIANS: the double nearest to 3.14159.
constexpr double kPi = 3.14159;

constexpr const char *kStateRange = "22003";
constexpr const char *kMsgRange = "Numeric value out of range";

[[noreturn]] void out_of_range(ExecContext *ctx) {
  exec_distinct_error(ctx, kStateRange, kMsgRange);
}

[[noreturn]] void domain_error(ExecContext *ctx) {
  exec_distinct_error(ctx, kStateGeneral, kMsgDomain);
}

// A whole-valued double as a 32-bit integer; NaN, the infinities and
// values past either end of the range take the range error.
int32_t whole_to_int(ExecContext *ctx, double whole) {
  if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) out_of_range(ctx);
  return static_cast<int32_t>(whole);
}

// x at the decimal place n (negative n: tens, hundreds ...), whole()
// choosing the whole number of the scaled value. The scale is the power of
// ten itself, exact up to 10^22: positive places multiply and then divide
// by it, negative places divide and then multiply, so ROUND(1250, -2) sees
// exactly 12.5. When the scaled value passes the double range, x has no
// digit at place n and stays as it is, as it does when it has no digit to
// cut there; a place left of every digit a double can have (n below -308)
// gives 0. A zero result is +0.
double at_place(double x, int32_t n, double (*whole)(double)) {
  if (!std::isfinite(x)) return x;
  const double p = std::pow(10.0, n >= 0 ? static_cast<double>(n) : -static_cast<double>(n));
  double r = 0.0;
  if (n >= 0) {
    const double q = x * p;
    if (!std::isfinite(q)) return x;
    const double w = whole(q);
    r = w == q ? x : w / p;  // nothing to cut: x exactly, not x * p / p
  } else if (std::isfinite(p)) {
    const double q = x / p;
    const double w = whole(q);
    r = w == q ? x : w * p;
  }
  return r == 0.0 ? 0.0 : r;
}

// The nearest whole number, halves away from zero on both sides (2.5
// gives 3, -2.5 gives -3). Exact: adding 0.5 first would round
// 0.49999999999999994 up to 1 and move odd integers above 2^52.
double nearest(double q) { return std::round(q); }

double toward_zero(double q) {
  double integral = 0.0;
  std::modf(q, &integral);
  return integral;
}

// A call that gives fewer arguments than a handler reads has no result.
bool too_few(int32_t count, Value **args, int32_t n) { return count < n || (n > 0 && !args); }

// The shape shared by every function of doubles: the result node, NULL
// propagation over the first n arguments, then compute(ctx, args).
template <typename Compute>
Value *double_function(ExecContext *ctx, int32_t count, Value **args, int32_t n, Compute compute) {
  if (too_few(count, args, n)) return nullptr;
  Value *result = new_result(ctx, VT_DOUBLE);
  if (!result) return nullptr;
  if (any_null(args, n)) return set_null(result);
  return set_double(result, compute(ctx, args));
}

template <double (*Fn)(double)>
Value *plain(ExecContext *ctx, int32_t count, Value **args) {
  return double_function(ctx, count, args, 1,
                         [](ExecContext *, Value **a) { return Fn(arg_double(a[0])); });
}

double c_atan(double x) { return std::atan(x); }
double c_cos(double x) { return std::cos(x); }
double c_exp(double x) { return std::exp(x); }
double c_sin(double x) { return std::sin(x); }
double c_tan(double x) { return std::tan(x); }

// An integer function of one double argument.
template <typename Compute>
Value *int_function(ExecContext *ctx, int32_t count, Value **args, Compute compute) {
  if (too_few(count, args, 1)) return nullptr;
  Value *result = new_result(ctx, VT_INTEGER);
  if (!result) return nullptr;
  if (any_null(args, 1)) return set_null(result);
  return set_int(result, compute(ctx, arg_double(args[0])));
}

}  // namespace
}  // namespace qn

extern "C" {

QN_API Value *func_abs(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                       const FunctionInfo *) {
  if (qn::too_few(count, args, 1)) return nullptr;
  const Value *x = args[0];
  const int32_t type = x ? x->value_type : VT_NULL;
  if (!qn::is_null(x) && type != VT_INTEGER && type != VT_DOUBLE && type != VT_NUMERIC &&
      type != VT_BIGINT)
    return nullptr;  // no absolute value of this type
  Value *result = qn::new_result(ctx, type);
  if (!result) return nullptr;
  if (qn::is_null(x)) return qn::set_null(result);
  switch (type) {
    case VT_INTEGER:
      if (x->data.int_value == INT32_MIN) qn::out_of_range(ctx);
      result->data.int_value = std::abs(x->data.int_value);
      break;
    case VT_DOUBLE:
      result->data.double_value =
          x->data.double_value < 0 ? -x->data.double_value : x->data.double_value;
      break;
    case VT_NUMERIC:
      result->data.numeric_value = x->data.numeric_value;
      result->data.numeric_value.sign = 1;
      result->precision = x->precision;
      result->scale = x->scale;
      break;
    default:  // VT_BIGINT
      if (x->data.bigint_value == INT64_MIN) qn::out_of_range(ctx);
      result->data.bigint_value =
          x->data.bigint_value < 0 ? -x->data.bigint_value : x->data.bigint_value;
      break;
  }
  return result;
}

QN_API Value *func_acos(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                        const FunctionInfo *) {
  return qn::double_function(ctx, count, args, 1, [](ExecContext *c, Value **a) {
    const double x = qn::arg_double(a[0]);
    if (!(x >= -1.0 && x <= 1.0)) qn::domain_error(c);
    return std::acos(x);
  });
}

QN_API Value *func_asin(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                        const FunctionInfo *) {
  return qn::double_function(ctx, count, args, 1, [](ExecContext *c, Value **a) {
    const double x = qn::arg_double(a[0]);
    if (!(x >= -1.0 && x <= 1.0)) qn::domain_error(c);
    return std::asin(x);
  });
}

QN_API Value *func_atan(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                        const FunctionInfo *) {
  return qn::plain<qn::c_atan>(ctx, count, args);
}

QN_API Value *func_atan2(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                         const FunctionInfo *) {
  return qn::double_function(ctx, count, args, 2, [](ExecContext *, Value **a) {
    return std::atan2(qn::arg_double(a[0]), qn::arg_double(a[1]));
  });
}

QN_API Value *func_ceiling(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                           const FunctionInfo *) {
  return qn::int_function(
      ctx, count, args, [](ExecContext *c, double x) { return qn::whole_to_int(c, std::ceil(x)); });
}

QN_API Value *func_cos(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                       const FunctionInfo *) {
  return qn::plain<qn::c_cos>(ctx, count, args);
}

QN_API Value *func_cot(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                       const FunctionInfo *) {
  return qn::double_function(ctx, count, args, 1, [](ExecContext *c, Value **a) {
    const double t = std::tan(qn::arg_double(a[0]));
    if (t == 0.0) qn::domain_error(c);
    return 1.0 / t;
  });
}

QN_API Value *func_degrees(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                           const FunctionInfo *) {
  return qn::double_function(ctx, count, args, 1, [](ExecContext *, Value **a) {
    return (qn::arg_double(a[0]) * 180.0) / qn::kPi;
  });
}

QN_API Value *func_exp(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                       const FunctionInfo *) {
  return qn::plain<qn::c_exp>(ctx, count, args);
}

QN_API Value *func_floor(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                         const FunctionInfo *) {
  return qn::int_function(ctx, count, args, [](ExecContext *c, double x) {
    return qn::whole_to_int(c, std::floor(x));
  });
}

QN_API Value *func_log(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                       const FunctionInfo *) {
  return qn::double_function(ctx, count, args, 1, [](ExecContext *c, Value **a) {
    const double x = qn::arg_double(a[0]);
    if (!(x > 0.0)) qn::domain_error(c);
    return std::log(x);
  });
}

QN_API Value *func_log10(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                         const FunctionInfo *) {
  return qn::double_function(ctx, count, args, 1, [](ExecContext *c, Value **a) {
    const double x = qn::arg_double(a[0]);
    if (!(x > 0.0)) qn::domain_error(c);
    return std::log10(x);
  });
}

QN_API Value *func_mod(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                       const FunctionInfo *) {
  if (qn::too_few(count, args, 2)) return nullptr;
  Value *result = qn::new_result(ctx, VT_INTEGER);
  if (!result) return nullptr;
  if (qn::any_null(args, 2)) return qn::set_null(result);
  const int32_t a = qn::arg_int(args[0]);
  const int32_t b = qn::arg_int(args[1]);
  if (b == 0) qn::exec_distinct_error(ctx, qn::kStateDivision, qn::kMsgDivision);
  // The truncating remainder takes a's sign; by -1 it is always 0 (and
  // INT32_MIN % -1 itself would overflow).
  return qn::set_int(result, b == -1 ? 0 : a % b);
}

QN_API Value *func_pi(ExecContext *ctx, int32_t, Value **, int32_t, void *, const FunctionInfo *) {
  Value *result = qn::new_result(ctx, VT_DOUBLE);
  if (!result) return nullptr;
  return qn::set_double(result, qn::kPi);
}

QN_API Value *func_power(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                         const FunctionInfo *) {
  return qn::double_function(ctx, count, args, 2, [](ExecContext *, Value **a) {
    return std::pow(qn::arg_double(a[0]), static_cast<double>(qn::arg_int(a[1])));
  });
}

QN_API Value *func_radians(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                           const FunctionInfo *) {
  return qn::double_function(ctx, count, args, 1, [](ExecContext *, Value **a) {
    return (qn::arg_double(a[0]) * qn::kPi) / 180.0;
  });
}

QN_API Value *func_rand(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                        const FunctionInfo *) {
  Value *result = qn::new_result(ctx, VT_DOUBLE);
  if (!result) return nullptr;
  if (count >= 1 && args) {
    if (qn::is_null(args[0])) return qn::set_null(result);
    std::srand(static_cast<unsigned>(qn::arg_int(args[0])));
  }
  return qn::set_double(result, static_cast<double>(std::rand()));
}

QN_API Value *func_round(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                         const FunctionInfo *) {
  return qn::double_function(ctx, count, args, 2, [](ExecContext *, Value **a) {
    return qn::at_place(qn::arg_double(a[0]), qn::arg_int(a[1]), qn::nearest);
  });
}

QN_API Value *func_sign(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                        const FunctionInfo *) {
  return qn::int_function(ctx, count, args, [](ExecContext *, double x) -> int32_t {
    if (!(x >= 0.0)) return -1;  // NaN included
    return x > 0.0 ? 1 : 0;
  });
}

QN_API Value *func_sin(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                       const FunctionInfo *) {
  return qn::plain<qn::c_sin>(ctx, count, args);
}

QN_API Value *func_sqrt(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                        const FunctionInfo *) {
  return qn::double_function(ctx, count, args, 1, [](ExecContext *c, Value **a) {
    const double x = qn::arg_double(a[0]);
    if (!(x >= 0.0)) qn::domain_error(c);
    return std::sqrt(x);
  });
}

QN_API Value *func_tan(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                       const FunctionInfo *) {
  return qn::plain<qn::c_tan>(ctx, count, args);
}

QN_API Value *func_truncate(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                            const FunctionInfo *) {
  return qn::double_function(ctx, count, args, 2, [](ExecContext *, Value **a) {
    return qn::at_place(qn::arg_double(a[0]), qn::arg_int(a[1]), qn::toward_zero);
  });
}

}  // extern "C"
