// The numeric scalar functions: ABS by the argument's own type, MOD on
// integers, and the others in double precision with the C math library.
//
// Integer results never wrap: a result that its integer type cannot hold
// takes the function error exit with 22003 "Numeric value out of range".
// That is CEILING and FLOOR of a value outside the 32-bit range (or NaN),
// and ABS of the most negative 32-bit or 64-bit integer. MOD by -1 is 0 for
// every dividend, the most negative one included.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "internal/functions_impl.h"
#include "qnsupp/values.h"

namespace qn {
namespace {

// The pi of PI, DEGREES and RADIANS: the double nearest to 3.14159.
constexpr double kPi = 3.14159;

[[noreturn]] void domain_error(ExecContext *ctx) {
  exec_distinct_error(ctx, kStateGeneral, kMsgDomain);
}

// A whole-valued double as a 32-bit integer; NaN, the infinities and
// values past either end of the range take the range error.
int32_t whole_to_int(ExecContext *ctx, double whole) {
  if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) out_of_range(ctx);
  return static_cast<int32_t>(whole);
}

// ---- ROUND and TRUNCATE at a decimal place -------------------------------
//
// The result is the double nearest to the argument's exact decimal value
// rounded (halves away from zero) or truncated at place n: n digits after
// the point, or for a negative n to tens, hundreds and so on. Scaling by
// 10^n in double arithmetic cannot promise that: x * 10^n is itself rounded,
// and where it rounds to a whole number the digits past place n survive.
// So the value is written out in decimal digits exactly, cut in decimal,
// and read back with strtod, which rounds correctly.

// The exact decimal digits of a value: |value| = digits * 10^-frac.
struct Decimal {
  // A double's expansion has at most 767 significant digits (a 53-bit
  // mantissa times 5^1074), an exact numeric at most 39.
  static constexpr int kMaxDigits = 800;
  char digits[kMaxDigits];  // most significant first, no leading zero
  int length;               // 0 for zero
  int64_t frac;             // digits after the point; negative: trailing zeros
  bool negative;
};

// A non-negative integer in base 10^9, least significant limb first, big
// enough for every product the expansion of a double makes.
struct BigDecimal {
  static constexpr int kLimbs = Decimal::kMaxDigits / 9;
  static constexpr uint32_t kBase = 1000000000;
  uint32_t limb[kLimbs];
  int used;
};

void big_set(BigDecimal *b, uint64_t v) {
  b->used = 0;
  while (v != 0 && b->used < BigDecimal::kLimbs) {
    b->limb[b->used++] = static_cast<uint32_t>(v % BigDecimal::kBase);
    v /= BigDecimal::kBase;
  }
}

// b = b * f + add, for f below 2^32 and add below 10^9 (each limb times f
// plus the carry fits 64 bits).
void big_multiply(BigDecimal *b, uint32_t f, uint32_t add = 0) {
  uint64_t carry = add;
  for (int i = 0; i < b->used; i++) {
    const uint64_t v = uint64_t{b->limb[i]} * f + carry;
    b->limb[i] = static_cast<uint32_t>(v % BigDecimal::kBase);
    carry = v / BigDecimal::kBase;
  }
  while (carry != 0 && b->used < BigDecimal::kLimbs) {
    b->limb[b->used++] = static_cast<uint32_t>(carry % BigDecimal::kBase);
    carry /= BigDecimal::kBase;
  }
}

void big_to_digits(const BigDecimal &b, Decimal *d) {
  d->length = 0;
  for (int i = b.used - 1; i >= 0; i--) {
    char group[9];
    uint32_t v = b.limb[i];
    for (int k = 8; k >= 0; k--) {
      group[k] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    int k = 0;
    if (d->length == 0)
      while (k < 8 && group[k] == '0') k++;  // no leading zeros
    for (; k < 9 && d->length < Decimal::kMaxDigits; k++) d->digits[d->length++] = group[k];
  }
}

// The exact expansion of a finite, non-zero double: x = M * 2^E with M odd,
// so x = M * 2^E (E >= 0) or M * 5^-E / 10^-E (E < 0).
void decimal_of_double(double x, Decimal *d) {
  int e = 0;
  const double m = std::frexp(std::fabs(x), &e);
  uint64_t mantissa = static_cast<uint64_t>(std::ldexp(m, 53));
  int exponent = e - 53;
  while ((mantissa & 1) == 0) {
    mantissa >>= 1;
    exponent++;
  }
  BigDecimal b;
  big_set(&b, mantissa);
  if (exponent >= 0) {
    for (int k = exponent; k > 0; k -= 28) big_multiply(&b, 1u << (k < 28 ? k : 28));
    d->frac = 0;
  } else {
    constexpr uint32_t kFive13 = 1220703125;  // 5^13
    int k = -exponent;
    for (; k >= 13; k -= 13) big_multiply(&b, kFive13);
    uint32_t rest = 1;
    for (; k > 0; k--) rest *= 5;
    big_multiply(&b, rest);
    d->frac = -exponent;
  }
  big_to_digits(b, d);
  d->negative = x < 0;
}

// Reads "[-]digits e exponent" back as the nearest double (errno kept as
// it was; the text has no decimal point, so the locale plays no part).
double read_back(bool negative, const char *digits, int length, int64_t exponent) {
  char text[Decimal::kMaxDigits + 32];
  int used = 0;
  if (negative) text[used++] = '-';
  for (int i = 0; i < length && used < Decimal::kMaxDigits + 2; i++) text[used++] = digits[i];
  std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "e%lld",
                static_cast<long long>(exponent));
  const int saved = errno;
  const double r = std::strtod(text, nullptr);
  errno = saved;
  return r == 0.0 ? 0.0 : r;
}

enum class Cut { kRound, kTruncate };

// d cut at place n, as the nearest double. A zero result is +0.
double cut_decimal(const Decimal &d, int32_t n, Cut cut) {
  if (d.length == 0) return 0.0;
  if (int64_t{n} >= d.frac) return read_back(d.negative, d.digits, d.length, -d.frac);
  const int64_t dropped = d.frac - n;  // digits that go, at least 1
  const int64_t kept = d.length - dropped;
  // The digits that stay, one place in front for a carry.
  char whole[Decimal::kMaxDigits + 1];
  int length = 0;
  whole[length++] = '0';
  for (int64_t i = 0; i < kept; i++) whole[length++] = d.digits[i];
  const char first_dropped = kept >= 0 ? d.digits[kept] : '0';
  if (cut == Cut::kRound && first_dropped >= '5') {
    int i = length - 1;
    while (whole[i] == '9') whole[i--] = '0';
    whole[i]++;
  } else if (kept <= 0) {
    return 0.0;  // every digit was cut
  }
  return read_back(d.negative, whole, length, -int64_t{n});
}

// The powers of ten a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;

// The common case without writing v out: for |n| <= 22 the scaled value
// Q = v * 10^n is q + e exactly, q the rounded product (or quotient) and e
// its error from fma, and |e| is at most half of q's spacing. While
// |q| < 2^52 that spacing is at most 1/2, so every whole and half number is
// a double and e can only decide a tie (q a half) or a truncation landing
// on a whole q; the whole number w found is exact, and w / 10^n (w * 10^-n)
// is one correctly rounded operation on exact operands. Returns false when
// the case is not this one.
bool scaled_cut(double v, int32_t n, Cut cut, double *out) {
  if (n < -kMaxExactPower || n > kMaxExactPower) return false;
  const double p = kExactPowersOfTen[n < 0 ? -n : n];
  const double q = n >= 0 ? v * p : v / p;
  if (!(std::fabs(q) < 0x1p52)) return false;
  double w = 0.0;  // below 1/4, Q is below 1/2 too: 0 in both modes
  if (std::fabs(q) >= 0.25) {
    const double e = n >= 0 ? std::fma(v, p, -q) : std::fma(-q, p, v);  // sign of Q - q
    const double away = q > 0 ? 1.0 : -1.0;
    const bool outward = e != 0 && (e > 0) == (q > 0);
    const bool inward = e != 0 && !outward;
    w = std::trunc(q);
    const double frac = std::fabs(q - w);  // exact
    if (cut == Cut::kRound) {
      if (frac > 0.5 || (frac == 0.5 && !inward)) w += away;
    } else if (frac == 0 && inward) {
      w -= away;
    }
  }
  const double r = n >= 0 ? w / p : w * p;
  *out = r == 0.0 ? 0.0 : r;
  return true;
}

// ROUND or TRUNCATE of the argument x at place n, from x's own exact value:
// the digits of an exact numeric or an integer as they are, a double's
// exact binary value, anything else as get_double_from_value reads it.
double at_place(const Value *x, int32_t n, Cut cut) {
  Decimal d;
  switch (x->value_type) {
    case VT_NUMERIC: {
      const SQL_NUMERIC_STRUCT &num = x->data.numeric_value;
      BigDecimal b;
      big_set(&b, 0);
      for (int i = SQL_MAX_NUMERIC_LEN - 1; i >= 0; i--) big_multiply(&b, 256, num.val[i]);
      big_to_digits(b, &d);
      d.frac = num.scale;
      d.negative = num.sign == 0;
      return cut_decimal(d, n, cut);
    }
    case VT_BIGINT:
    case VT_INTEGER:
    case VT_BIT: {
      const int64_t v =
          x->value_type == VT_BIGINT ? x->data.bigint_value : int64_t{x->data.int_value};
      BigDecimal b;
      big_set(&b, v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
      big_to_digits(b, &d);
      d.frac = 0;
      d.negative = v < 0;
      return cut_decimal(d, n, cut);
    }
    default:
      break;
  }
  const double v = arg_double(x);
  if (!std::isfinite(v)) return v;
  if (v == 0.0) return 0.0;
  // A place at or right of the last binary digit cuts nothing: the value
  // itself, without writing it out. Its last digit lies at place -E for
  // E < 0 (v = M * 2^E, M odd) and left of the point otherwise.
  int e = 0;
  std::frexp(v, &e);
  const int lowest = e - 53;  // the exponent of v's last mantissa bit, or lower
  if (n >= 0 && n >= -lowest) return v;
  double fast = 0.0;
  if (scaled_cut(v, n, cut, &fast)) return fast;
  decimal_of_double(v, &d);
  return cut_decimal(d, n, cut);
}

// The shape shared by every function of doubles: the result node, NULL
// propagation over the first n arguments, then compute(ctx, args).
template <typename Compute>
Value *double_function(ExecContext *ctx, int32_t count, Value **args, int32_t n, Compute compute) {
  Value *result = begin_result(ctx, count, args, n, VT_DOUBLE);
  if (!result || is_null(result)) return result;
  return set_double(result, compute(ctx, args));
}

template <double (*Fn)(double)>
Value *plain(ExecContext *ctx, int32_t count, Value **args) {
  return double_function(ctx, count, args, 1,
                         [](ExecContext *, Value **a) { return Fn(arg_double(a[0])); });
}

// A function of one double defined only where Defined(x) holds; elsewhere
// (NaN included) the call takes the DOMAIN error exit.
template <double (*Fn)(double), bool (*Defined)(double)>
Value *partial(ExecContext *ctx, int32_t count, Value **args) {
  return double_function(ctx, count, args, 1, [](ExecContext *c, Value **a) {
    const double x = arg_double(a[0]);
    if (!Defined(x)) domain_error(c);
    return Fn(x);
  });
}

bool in_unit_range(double x) { return x >= -1.0 && x <= 1.0; }
bool above_zero(double x) { return x > 0.0; }
bool not_below_zero(double x) { return x >= 0.0; }

double c_acos(double x) { return std::acos(x); }
double c_asin(double x) { return std::asin(x); }
double c_atan(double x) { return std::atan(x); }
double c_cos(double x) { return std::cos(x); }
double c_exp(double x) { return std::exp(x); }
double c_log(double x) { return std::log(x); }
double c_log10(double x) { return std::log10(x); }
double c_sin(double x) { return std::sin(x); }
double c_sqrt(double x) { return std::sqrt(x); }
double c_tan(double x) { return std::tan(x); }

// An integer function of one double argument.
template <typename Compute>
Value *int_function(ExecContext *ctx, int32_t count, Value **args, Compute compute) {
  Value *result = begin_result(ctx, count, args, 1, VT_INTEGER);
  if (!result || is_null(result)) return result;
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
  return qn::partial<qn::c_acos, qn::in_unit_range>(ctx, count, args);
}

QN_API Value *func_asin(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                        const FunctionInfo *) {
  return qn::partial<qn::c_asin, qn::in_unit_range>(ctx, count, args);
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
  return qn::partial<qn::c_log, qn::above_zero>(ctx, count, args);
}

QN_API Value *func_log10(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                         const FunctionInfo *) {
  return qn::partial<qn::c_log10, qn::above_zero>(ctx, count, args);
}

QN_API Value *func_mod(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                       const FunctionInfo *) {
  Value *result = qn::begin_result(ctx, count, args, 2, VT_INTEGER);
  if (!result || qn::is_null(result)) return result;
  // Integers wider than 32 bits (BIGINT, and exact numerics of that size)
  // are divided in 64 bits; read as 32-bit integers they would lose their
  // high bits and give another number's remainder.
  const auto wide = [](const Value *v) {
    if (v->value_type == VT_BIGINT) return true;
    if (v->value_type != VT_NUMERIC) return false;
    const int64_t n = get_bigint_from_value(v);
    return n < INT32_MIN || n > INT32_MAX;
  };
  if (wide(args[0]) || wide(args[1])) {
    const int64_t a = args[0]->value_type == VT_BIGINT || args[0]->value_type == VT_NUMERIC
                          ? get_bigint_from_value(args[0])
                          : qn::arg_int(args[0]);
    const int64_t b = args[1]->value_type == VT_BIGINT || args[1]->value_type == VT_NUMERIC
                          ? get_bigint_from_value(args[1])
                          : qn::arg_int(args[1]);
    if (b == 0) qn::exec_distinct_error(ctx, qn::kStateDivision, qn::kMsgDivision);
    const int64_t r = b == -1 ? 0 : a % b;
    if (r >= INT32_MIN && r <= INT32_MAX) return qn::set_int(result, static_cast<int32_t>(r));
    result->value_type = VT_BIGINT;
    result->data.bigint_value = r;
    return result;
  }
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
    return qn::at_place(a[0], qn::arg_int(a[1]), qn::Cut::kRound);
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
  return qn::partial<qn::c_sqrt, qn::not_below_zero>(ctx, count, args);
}

QN_API Value *func_tan(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                       const FunctionInfo *) {
  return qn::plain<qn::c_tan>(ctx, count, args);
}

QN_API Value *func_truncate(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                            const FunctionInfo *) {
  return qn::double_function(ctx, count, args, 2, [](ExecContext *, Value **a) {
    return qn::at_place(a[0], qn::arg_int(a[1]), qn::Cut::kTruncate);
  });
}

}  // extern "C"
