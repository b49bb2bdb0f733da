// Private helpers shared by the numeric sources: the magnitude as a native
// unsigned 128-bit integer, powers of ten, and the field range checks.
#ifndef QN_ARITH_NUMERIC_IMPL_H
#define QN_ARITH_NUMERIC_IMPL_H

#include <cstdint>
#include <cstring>

#include "qnsupp/numeric.h"

namespace qn {

__extension__ typedef unsigned __int128 u128;

constexpr u128 kU128Max = ~static_cast<u128>(0);

// 10^0 .. 10^38: every power of ten below 2^128.
constexpr int kMaxPow10 = 38;
struct Pow10Table {
  u128 v[kMaxPow10 + 1];
  constexpr Pow10Table() : v() {
    u128 p = 1;
    for (int i = 0; i <= kMaxPow10; ++i) {
      v[i] = p;
      p *= 10;
    }
  }
};
inline constexpr Pow10Table kPow10{};

// The magnitude bytes are least significant first, which is the host's own
// order on little-endian machines: one unaligned 16-byte copy there.
inline u128 load_magnitude(const SQL_NUMERIC_STRUCT *n) {
  u128 m = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(&m, n->val, sizeof m);
#else
  for (int i = SQL_MAX_NUMERIC_LEN - 1; i >= 0; --i) m = (m << 8) | n->val[i];
#endif
  return m;
}

inline void store_magnitude(SQL_NUMERIC_STRUCT *n, u128 m) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(n->val, &m, sizeof m);
#else
  for (int i = 0; i < SQL_MAX_NUMERIC_LEN; ++i) {
    n->val[i] = static_cast<SQLCHAR>(m & 0xFF);
    m >>= 8;
  }
#endif
}

inline bool is_negative(const SQL_NUMERIC_STRUCT *n) { return n->sign == 0; }

inline bool precision_ok(int precision) { return precision >= 0 && precision <= 255; }
inline bool scale_ok(int scale) { return scale >= -128 && scale <= 127; }

// Writes a whole structure; a zero magnitude always gets sign 1.
inline void set_numeric(SQL_NUMERIC_STRUCT *n, int precision, int scale, bool negative, u128 m) {
  n->precision = static_cast<SQLCHAR>(precision);
  n->scale = static_cast<SQLSCHAR>(scale);
  n->sign = (negative && m != 0) ? 0 : 1;
  store_magnitude(n, m);
}

// m x 10^e for e >= 0; false when the product exceeds 2^128 - 1 (m != 0).
inline bool mul_pow10(u128 m, int e, u128 *out) {
  if (m == 0) {
    *out = 0;
    return true;
  }
  if (e > kMaxPow10) return false;
  return !__builtin_mul_overflow(m, kPow10.v[e], out);
}

// m / 10^e truncated, for e >= 0.
inline u128 div_pow10(u128 m, int e) { return e > kMaxPow10 ? 0 : m / kPow10.v[e]; }

// Decimal digits of m, most significant first, without leading zeros ("0"
// for zero), written to out (room for 39 bytes); returns their count.
int magnitude_digits(u128 m, char *out);

}  // namespace qn

#endif  // QN_ARITH_NUMERIC_IMPL_H
