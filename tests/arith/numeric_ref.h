// Test helpers for the numeric structure: building structures from decimal
// magnitudes, and an independent arbitrary-precision reference
// (Boost.Multiprecision) for the differential tests.
#ifndef QN_TESTS_ARITH_NUMERIC_REF_H
#define QN_TESTS_ARITH_NUMERIC_REF_H

#include <boost/multiprecision/cpp_int.hpp>
#include <cstring>
#include <random>
#include <string>

#include "qnsupp/numeric.h"

namespace numref {

using Big = boost::multiprecision::cpp_int;

inline const Big &two128() {
  static const Big v = Big(1) << 128;
  return v;
}

inline Big pow10(int e) {
  Big r = 1;
  for (int i = 0; i < e; ++i) r *= 10;
  return r;
}

// A decimal digit string (leading zeros allowed) as a reference integer.
inline Big dec(const std::string &digits) {
  Big r = 0;
  for (char c : digits) r = r * 10 + (c - '0');
  return r;
}

// The magnitude of a structure as a reference integer.
inline Big mag(const SQL_NUMERIC_STRUCT &n) {
  Big m = 0;
  for (int i = 15; i >= 0; --i) m = (m << 8) | n.val[i];
  return m;
}

// A structure with the given magnitude (below 2^128), scale and sign.
inline SQL_NUMERIC_STRUCT make(const Big &m, int scale, int sign = 1, int precision = 38) {
  SQL_NUMERIC_STRUCT n;
  std::memset(&n, 0, sizeof n);
  n.precision = static_cast<SQLCHAR>(precision);
  n.scale = static_cast<SQLSCHAR>(scale);
  n.sign = static_cast<SQLCHAR>(sign);
  Big v = m;
  for (int i = 0; i < 16; ++i) {
    n.val[i] = static_cast<SQLCHAR>(static_cast<unsigned>(v & 0xFF));
    v >>= 8;
  }
  return n;
}

inline SQL_NUMERIC_STRUCT make(const char *decimal_magnitude, int scale, int sign = 1,
                               int precision = 38) {
  return make(dec(decimal_magnitude), scale, sign, precision);
}

// The reference text of a value: digits, a point before the last scale
// digits, trailing fraction zeros dropped, "0" for zero.
inline std::string ref_text(const SQL_NUMERIC_STRUCT &n) {
  Big m = mag(n);
  if (m == 0) return "0";
  std::string d = m.str();
  int s = n.scale;
  std::string out;
  if (s <= 0) {
    out = d + std::string(static_cast<size_t>(-s), '0');
  } else {
    if (static_cast<int>(d.size()) <= s) d.insert(0, static_cast<size_t>(s) - d.size() + 1, '0');
    std::string ip = d.substr(0, d.size() - static_cast<size_t>(s));
    std::string fp = d.substr(d.size() - static_cast<size_t>(s));
    while (!fp.empty() && fp.back() == '0') fp.pop_back();
    out = fp.empty() ? ip : ip + "." + fp;
  }
  return n.sign == 0 ? "-" + out : out;
}

// Seeded random structures: magnitudes of a random bit length (so small and
// large values both occur), scales mostly near zero with some extremes.
struct Gen {
  std::mt19937_64 rng;
  explicit Gen(uint64_t seed) : rng(seed) {}
  Big magnitude(int max_bits = 128) {
    int bits = static_cast<int>(rng() % static_cast<uint64_t>(max_bits + 1));
    Big m = (Big(rng()) << 64) | Big(rng());
    if (bits < 128) m &= (Big(1) << bits) - 1;
    return m;
  }
  int scale() {
    switch (rng() % 8) {
      case 0:
        return static_cast<int>(rng() % 256) - 128;
      case 1:
        return -static_cast<int>(rng() % 6);
      default:
        return static_cast<int>(rng() % 40);
    }
  }
  int sign() { return static_cast<int>(rng() % 2); }
  SQL_NUMERIC_STRUCT numeric(int max_bits = 128) {
    Big m = magnitude(max_bits);
    return make(m, scale(), m == 0 ? 1 : sign());
  }
};

}  // namespace numref

#endif  // QN_TESTS_ARITH_NUMERIC_REF_H
