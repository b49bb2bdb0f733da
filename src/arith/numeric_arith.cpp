// Exact numeric arithmetic: comparison, addition, subtraction,
// multiplication and division of numeric structures, all exact on the
// 128-bit magnitudes. Division rounds its exact quotient half to even.
#include "arith/numeric_impl.h"
#include "internal/exec_error.h"
#include "qnsupp/numeric.h"

namespace qn {
namespace {

// -1, 0 or 1 for a negative, zero or positive value.
int signum(const SQL_NUMERIC_STRUCT *n, u128 m) {
  if (m == 0) return 0;
  return is_negative(n) ? -1 : 1;
}

int cmp_u128(u128 a, u128 b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Compares ma x 10^-sa with mb x 10^-sb.
int compare_scaled(u128 ma, int sa, u128 mb, int sb) {
  if (sa < sb) {
    u128 up;
    if (!mul_pow10(ma, sb - sa, &up)) return 1;  // beyond 2^128 > mb
    return cmp_u128(up, mb);
  }
  if (sb < sa) {
    u128 up;
    if (!mul_pow10(mb, sa - sb, &up)) return -1;
    return cmp_u128(ma, up);
  }
  return cmp_u128(ma, mb);
}

// a <- a + (b with its sign flipped when negate_b). On magnitude overflow
// a holds the low 128 bits of the sum and -2 is returned; when the operand
// of smaller scale cannot even be brought to the larger scale, -2 is
// returned with a unchanged.
int add_signed(SQL_NUMERIC_STRUCT *a, const SQL_NUMERIC_STRUCT *b, bool negate_b) {
  u128 ma = load_magnitude(a);
  u128 mb = load_magnitude(b);
  int sa = a->scale;
  int sb = b->scale;
  int scale = sa;
  if (sa < sb) {
    if (!mul_pow10(ma, sb - sa, &ma)) return QN_NUMERIC_OVERFLOW;
    scale = sb;
  } else if (sb < sa) {
    if (!mul_pow10(mb, sa - sb, &mb)) return QN_NUMERIC_OVERFLOW;
  }
  bool na = is_negative(a);
  bool nb = is_negative(b) != negate_b;
  u128 r;
  bool negative;
  int status = 0;
  if (na == nb) {
    if (__builtin_add_overflow(ma, mb, &r)) status = -2;
    negative = na;
  } else if (ma >= mb) {
    r = ma - mb;
    negative = na;
  } else {
    r = mb - ma;
    negative = nb;
  }
  set_numeric(a, a->precision, scale, negative, r);
  return status;
}

// Full 256-bit product of two 128-bit magnitudes as (hi, lo).
void mul_wide(u128 a, u128 b, u128 *hi, u128 *lo) {
  const u128 mask = UINT64_MAX;
  u128 a0 = a & mask, a1 = a >> 64;
  u128 b0 = b & mask, b1 = b >> 64;
  u128 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  u128 mid = (p00 >> 64) + (p01 & mask) + (p10 & mask);
  *lo = (mid << 64) | (p00 & mask);
  *hi = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
}

// Unsigned integers of up to 640 bits for the quotients whose operands, once
// brought to a common scale, exceed 128 bits.
constexpr int kLimbs = 10;
struct Wide {
  uint64_t w[kLimbs];
};

void wide_set(Wide *x, u128 v) {
  for (int i = 0; i < kLimbs; ++i) x->w[i] = 0;
  x->w[0] = static_cast<uint64_t>(v);
  x->w[1] = static_cast<uint64_t>(v >> 64);
}

void wide_mul_small(Wide *x, uint64_t f) {
  u128 carry = 0;
  for (int i = 0; i < kLimbs; ++i) {
    u128 t = static_cast<u128>(x->w[i]) * f + carry;
    x->w[i] = static_cast<uint64_t>(t);
    carry = t >> 64;
  }
}

void wide_mul_pow10(Wide *x, int e) {
  while (e > 0) {
    int step = e > 19 ? 19 : e;
    wide_mul_small(x, static_cast<uint64_t>(kPow10.v[step]));
    e -= step;
  }
}

int wide_cmp(const Wide *a, const Wide *b) {
  for (int i = kLimbs - 1; i >= 0; --i)
    if (a->w[i] != b->w[i]) return a->w[i] < b->w[i] ? -1 : 1;
  return 0;
}

void wide_sub(Wide *a, const Wide *b) {  // a >= b
  uint64_t borrow = 0;
  for (int i = 0; i < kLimbs; ++i) {
    uint64_t bi = b->w[i];
    uint64_t d = a->w[i] - bi - borrow;
    borrow = (a->w[i] < bi || (a->w[i] == bi && borrow)) ? 1 : 0;
    a->w[i] = d;
  }
}

void wide_shl1(Wide *a, unsigned bit) {
  for (int i = kLimbs - 1; i > 0; --i) a->w[i] = (a->w[i] << 1) | (a->w[i - 1] >> 63);
  a->w[0] = (a->w[0] << 1) | bit;
}

int wide_bits(const Wide *a) {
  for (int i = kLimbs - 1; i >= 0; --i)
    if (a->w[i]) return 64 * i + 64 - __builtin_clzll(a->w[i]);
  return 0;
}

unsigned wide_bit(const Wide *a, int i) {
  return static_cast<unsigned>((a->w[i / 64] >> (i % 64)) & 1);
}

// a >> k, for 0 <= k < 64 * kLimbs.
void wide_shr(const Wide *a, int k, Wide *out) {
  int limbs = k / 64, bits = k % 64;
  for (int i = 0; i < kLimbs; ++i) {
    int src = i + limbs;
    uint64_t lo = src < kLimbs ? a->w[src] : 0;
    uint64_t hi = src + 1 < kLimbs ? a->w[src + 1] : 0;
    out->w[i] = bits == 0 ? lo : (lo >> bits) | (hi << (64 - bits));
  }
}

// (hi:lo) / d with hi < d: the quotient, and the remainder in *rem.
inline uint64_t div_2by1(uint64_t hi, uint64_t lo, uint64_t d, uint64_t *rem) {
#if defined(__x86_64__)
  uint64_t q, r;
  __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d));
  *rem = r;
  return q;
#else
  u128 n = (static_cast<u128>(hi) << 64) | lo;
  *rem = static_cast<uint64_t>(n % d);
  return static_cast<uint64_t>(n / d);
#endif
}

// Rounds quotient q with remainder r of a division by d half to even;
// false when the rounded quotient exceeds 2^128 - 1. r < d.
inline bool round_half_even(u128 q, u128 r, u128 d, u128 *q_out) {
  u128 rest = d - r;  // r > rest <=> 2r > d, without overflow
  if (r > rest || (r == rest && (q & 1))) {
    if (q == kU128Max) return false;
    ++q;
  }
  *q_out = q;
  return true;
}

// q = n / d rounded half to even; false when q exceeds 2^128 - 1. d != 0.
bool wide_div_round(const Wide *n, const Wide *d, u128 *q_out) {
  int bits_n = wide_bits(n), bits_d = wide_bits(d);
  if (bits_d <= 64) {
    // One limb of divisor: long division limb by limb.
    uint64_t dv = d->w[0], r = 0, q[kLimbs];
    for (int i = (bits_n + 63) / 64 - 1; i >= 0; --i) q[i] = div_2by1(r, n->w[i], dv, &r);
    for (int i = 2; i < (bits_n + 63) / 64; ++i)
      if (q[i] != 0) return false;
    u128 q128 = bits_n > 64 ? (static_cast<u128>(q[1]) << 64) | q[0] : (bits_n > 0 ? q[0] : 0);
    return round_half_even(q128, r, dv, q_out);
  }
  // Shift and subtract over the k bits of n below its top bits_d - 1 bits:
  // the quotient has at most k bits, and at least k - 1 of them.
  int k = bits_n - bits_d + 1;
  if (k > 129) return false;
  if (k <= 0) k = 0;
  Wide r;
  wide_shr(n, k, &r);
  u128 q = 0;
  if (bits_d <= 127) {
    // The running remainder stays below 2d < 2^128.
    u128 dv = (static_cast<u128>(d->w[1]) << 64) | d->w[0];
    u128 rv = (static_cast<u128>(r.w[1]) << 64) | r.w[0];
    for (int bit = k - 1; bit >= 0; --bit) {
      if (q >> 127) return false;
      rv = (rv << 1) | wide_bit(n, bit);
      q <<= 1;
      if (rv >= dv) {
        rv -= dv;
        q |= 1;
      }
    }
    return round_half_even(q, rv, dv, q_out);
  }
  for (int bit = k - 1; bit >= 0; --bit) {
    if (q >> 127) return false;
    wide_shl1(&r, wide_bit(n, bit));
    q <<= 1;
    if (wide_cmp(&r, d) >= 0) {
      wide_sub(&r, d);
      q |= 1;
    }
  }
  wide_shl1(&r, 0);  // 2r < 2d fits: d is below 2^555
  int c = wide_cmp(&r, d);
  if (c > 0 || (c == 0 && (q & 1))) {
    if (q == kU128Max) return false;
    ++q;
  }
  *q_out = q;
  return true;
}

// The quotient a / b at a's scale, rounded half to even: the magnitude
// round(ma x 10^sb / mb) (the scale of a cancels out). mb != 0.
bool quotient_at_scale(u128 ma, u128 mb, int sb, u128 *q_out) {
  u128 n = ma, d = mb;
  bool narrow = sb >= 0 ? mul_pow10(ma, sb, &n) : mul_pow10(mb, -sb, &d);
  if (narrow) {
    u128 q = n / d;
    return round_half_even(q, n - q * d, d, q_out);
  }
  Wide wn, wd;
  wide_set(&wn, ma);
  wide_set(&wd, mb);
  if (sb >= 0)
    wide_mul_pow10(&wn, sb);
  else
    wide_mul_pow10(&wd, -sb);
  return wide_div_round(&wn, &wd, q_out);
}

}  // namespace

int numeric_divide(SQL_NUMERIC_STRUCT *a, const SQL_NUMERIC_STRUCT *b) {
  u128 q;
  if (!quotient_at_scale(load_magnitude(a), load_magnitude(b), b->scale, &q))
    return QN_NUMERIC_OVERFLOW;
  set_numeric(a, a->precision, a->scale, is_negative(a) != is_negative(b), q);
  return 0;
}

}  // namespace qn

using qn::u128;

extern "C" {

QN_API int numeric_compare(const SQL_NUMERIC_STRUCT *a, const SQL_NUMERIC_STRUCT *b) {
  u128 ma = qn::load_magnitude(a);
  u128 mb = qn::load_magnitude(b);
  int ga = qn::signum(a, ma);
  int gb = qn::signum(b, mb);
  if (ga != gb) return ga < gb ? -1 : 1;
  if (ga == 0) return 0;
  return ga * qn::compare_scaled(ma, a->scale, mb, b->scale);
}

QN_API int add_numeric(SQL_NUMERIC_STRUCT *a, const SQL_NUMERIC_STRUCT *b) {
  return qn::add_signed(a, b, false);
}

QN_API int subtract_numeric(SQL_NUMERIC_STRUCT *a, const SQL_NUMERIC_STRUCT *b) {
  return qn::add_signed(a, b, true);
}

QN_API int mult_numeric(SQL_NUMERIC_STRUCT *a, const SQL_NUMERIC_STRUCT *b) {
  int scale = a->scale + b->scale;
  if (!qn::scale_ok(scale)) return QN_NUMERIC_OVERFLOW;
  u128 hi, lo;
  qn::mul_wide(qn::load_magnitude(a), qn::load_magnitude(b), &hi, &lo);
  qn::set_numeric(a, 0, scale, qn::is_negative(a) != qn::is_negative(b), lo);
  if (hi != 0) return QN_NUMERIC_OVERFLOW;
  return QN_OK;
}

QN_API int div_numeric(SQL_NUMERIC_STRUCT *a, const SQL_NUMERIC_STRUCT *b, ExecContext *context) {
  if (numeric_is_zero(b)) {
    if (context != nullptr)
      qn::eval_error_exit(context, "ISO 9075", qn::kDivisionByZero.sqlstate, "%s",
                          qn::kDivisionByZero.message);
    qn::set_numeric(a, a->precision, a->scale, false, 0);
    return 0;
  }
  return qn::numeric_divide(a, b);
}

}  // extern "C"
