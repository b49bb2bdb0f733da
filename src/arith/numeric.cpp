// Exact numeric conversions: the ODBC numeric structure to and from 32- and
// 64-bit integers, doubles and decimal text. The magnitude is handled as a
// native unsigned 128-bit integer throughout.
#include "qnsupp/numeric.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "arith/numeric_impl.h"
#include "qnsupp/strfunc.h"

namespace qn {
namespace {

// The largest power of ten that fits in 64 bits, so a remainder modulo it is a uint64_t holding 19
// decimal digits.
constexpr uint64_t kTen19 = 10000000000000000000ULL;

// "00" "01" ... "99": two digits per division halves the work.
struct DigitPairs {
  char d[200];
  constexpr DigitPairs() : d() {
    for (int i = 0; i < 100; ++i) {
      d[2 * i] = static_cast<char>('0' + i / 10);
      d[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kPairs{};

// Writes the digits of v right-aligned ending just before end; returns the
// start. Writes at least one digit.
char *u64_digits_back(uint64_t v, char *end) {
  char *p = end;
  while (v >= 100) {
    unsigned pair = static_cast<unsigned>(v % 100);
    v /= 100;
    p -= 2;
    p[0] = kPairs.d[2 * pair];
    p[1] = kPairs.d[2 * pair + 1];
  }
  // One or two digits are left here. A zero v takes the single-digit branch, which is why "0" is
  // written and not an empty text.
  if (v >= 10) {
    p -= 2;
    p[0] = kPairs.d[2 * v];
    p[1] = kPairs.d[2 * v + 1];
  } else {
    *--p = static_cast<char>('0' + v);
  }
  return p;
}

// Writes exactly 19 digits of v (< 10^19), zero-padded, ending before end.
void u64_digits19_back(uint64_t v, char *end) {
  char *p = end;
  // Nine pairs give 18 digits, and the line after the loop writes the 19th; that is a single digit
  // only because v < 10^19. The zeros matter because these digits follow higher ones: a low part
  // of 7 must appear as eighteen zeros and a 7.
  for (int i = 0; i < 9; ++i) {
    unsigned pair = static_cast<unsigned>(v % 100);
    v /= 100;
    p -= 2;
    p[0] = kPairs.d[2 * pair];
    p[1] = kPairs.d[2 * pair + 1];
  }
  *--p = static_cast<char>('0' + v);
}

// The pieces of a well-formed decimal text.
struct DecimalText {
  bool negative;
  const char *int_digits;
  size_t int_len;
  const char *frac_digits;
  size_t frac_len;
};

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Accepts: spaces, optional sign, digits with at most one '.', spaces.
bool parse_decimal_text(const char *text, DecimalText *out) {
  // A null text is read as an empty one. No digit is required: an empty text or a lone sign passes
  // with both lengths 0, and the callers then build a zero from it.
  const char *p = text ? text : "";
  while (*p == ' ') ++p;
  out->negative = false;
  if (*p == '-' || *p == '+') {
    out->negative = (*p == '-');
    ++p;
  }
  out->int_digits = p;
  while (is_digit(*p)) ++p;
  out->int_len = static_cast<size_t>(p - out->int_digits);
  out->frac_len = 0;
  out->frac_digits = p;
  if (*p == '.') {
    ++p;
    out->frac_digits = p;
    while (is_digit(*p)) ++p;
    out->frac_len = static_cast<size_t>(p - out->frac_digits);
  }
  while (*p == ' ') ++p;
  // Whatever stops the scan other than the end of the text makes it malformed, such as a second
  // '.', an exponent or a space between digits.
  return *p == '\0';
}

// Builds a magnitude from decimal digits fed in order, 19 at a time in a
// 64-bit chunk, detecting any overflow of 128 bits.
struct DigitAccumulator {
  u128 mag = 0;
  uint64_t chunk = 0;
  int chunk_len = 0;
  int significant = 0;
  bool overflow = false;

  void flush() {
    // Appends the chunk to mag as mag x 10^chunk_len + chunk. For 25 digits, the first flush
    // leaves 19 of them in mag and the last one computes mag x 10^6 + chunk.
    if (chunk_len == 0) return;
    u128 scaled;
    if (__builtin_mul_overflow(mag, kPow10.v[chunk_len], &scaled) ||
        __builtin_add_overflow(scaled, static_cast<u128>(chunk), &mag))
      overflow = true;
    chunk = 0;
    chunk_len = 0;
  }

  void digit(unsigned d) {
    if (significant == 0 && d == 0) return;  // leading zero
    // 2^128 - 1 has 39 digits, so a 40th significant digit cannot fit. A 39-digit value may still
    // be too large, which the checked arithmetic in flush() finds.
    if (++significant > 39) {
      overflow = true;
      return;
    }
    chunk = chunk * 10 + d;
    // 19 digits is the most chunk can hold for certain; a 20th could exceed 64 bits.
    if (++chunk_len == 19) flush();
  }

  void digits(const char *p, size_t n) {
    for (size_t i = 0; i < n && !overflow; ++i) digit(static_cast<unsigned>(p[i] - '0'));
  }

  // Scales the number up by n decimal places. With no significant digit so far the value is zero
  // and stays zero, so the loop ends at once.
  void zeros(size_t n) {
    for (size_t i = 0; i < n && !overflow && significant > 0; ++i) digit(0);
  }

  // Final magnitude; false on overflow.
  bool finish(u128 *out) {
    // The last partial chunk can itself overflow, so the flag is tested again after this flush.
    if (!overflow) flush();
    if (overflow) return false;
    *out = mag;
    return true;
  }
};

// Stores value x 10^scale as the magnitude: 12 at scale 2 gives 1200. A negative scale drops low
// digits without an error: 1250 at scale -2 gives 12. On failure num is left untouched.
int from_int64(int64_t value, SQL_NUMERIC_STRUCT *num, int precision, int scale) {
  if (!precision_ok(precision) || !scale_ok(scale)) return QN_NUMERIC_MALFORMED;
  bool negative = value < 0;
  uint64_t u = static_cast<uint64_t>(value);
  // Negating in unsigned arithmetic also works for INT64_MIN, whose magnitude 2^63 has no int64_t
  // form.
  if (negative) u = 0 - u;
  u128 m = u;
  if (scale > 0) {
    if (!mul_pow10(m, scale, &m)) return QN_NUMERIC_OVERFLOW;
  } else if (scale < 0) {
    m = div_pow10(m, -scale);
  }
  set_numeric(num, precision, scale, negative, m);
  return QN_OK;
}

// Integer part of the value (fraction truncated); false when it exceeds
// 2^128 - 1 (only possible at a negative scale).
bool integer_part(const SQL_NUMERIC_STRUCT *num, u128 *out) {
  u128 m = load_magnitude(num);
  if (num->scale > 0) {
    *out = div_pow10(m, num->scale);
    return true;
  }
  // Scale 0 also comes here and multiplies by 1. When this returns false, *out is not a usable
  // value, so callers test the result first.
  return mul_pow10(m, -num->scale, out);
}

// Exact doubles 10^0 .. 10^22.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A non-negative whole double below 2^128 as an integer, exactly.
u128 whole_double_to_u128(double a) {
  // Converting a double outside the range of uint64_t is undefined, so larger values are split
  // into two 64-bit halves.
  if (a < 0x1p64) return static_cast<uint64_t>(a);
  double hi = std::trunc(a / 0x1p64);
  double lo = a - hi * 0x1p64;  // exact: a multiple of a's unit below 2^64
  return (static_cast<u128>(static_cast<uint64_t>(hi)) << 64) | static_cast<uint64_t>(lo);
}

}  // namespace

int magnitude_digits(u128 m, char *out) {
  // The largest magnitude has 39 digits. They are built from the right, because their count is not
  // known beforehand, and then moved to the start of out. No terminating zero is written.
  char buf[40];
  char *end = buf + sizeof buf;
  char *start;
  if (m <= UINT64_MAX) {
    start = u64_digits_back(static_cast<uint64_t>(m), end);
  } else {
    u128 q = m / kTen19;
    uint64_t low = static_cast<uint64_t>(m - q * kTen19);
    u64_digits19_back(low, end);
    end -= 19;
    // q can reach about 3.4 x 10^19, beyond 64 bits, so the largest magnitudes need a second
    // split.
    if (q <= UINT64_MAX) {
      start = u64_digits_back(static_cast<uint64_t>(q), end);
    } else {
      u128 q2 = q / kTen19;  // at most 3
      u64_digits19_back(static_cast<uint64_t>(q - q2 * kTen19), end);
      end -= 19;
      start = u64_digits_back(static_cast<uint64_t>(q2), end);
    }
  }
  int n = static_cast<int>(buf + sizeof buf - start);
  std::memcpy(out, start, static_cast<size_t>(n));
  return n;
}

}  // namespace qn

using qn::u128;

extern "C" {

QN_API int int_to_numeric(int32_t value, SQL_NUMERIC_STRUCT *num, int precision, int scale) {
  return qn::from_int64(value, num, precision, scale);
}

QN_API int int_to_numeric_noscale(int32_t value, SQL_NUMERIC_STRUCT *num, int precision) {
  return qn::from_int64(value, num, precision, 0);
}

QN_API int bigint_to_numeric(int64_t value, SQL_NUMERIC_STRUCT *num, int precision, int scale) {
  return qn::from_int64(value, num, precision, scale);
}

QN_API int bigint_to_numeric_noscale(int64_t value, SQL_NUMERIC_STRUCT *num, int precision) {
  return qn::from_int64(value, num, precision, 0);
}

// Truncates toward zero, so 2.9 gives 2 and -2.9 gives -2. A value outside the range becomes the
// nearest limit, and the status is still QN_OK.
QN_API int numeric_to_int(const SQL_NUMERIC_STRUCT *num, int32_t *out) {
  u128 ip;
  bool fits = qn::integer_part(num, &ip);
  if (qn::is_negative(num)) {
    *out = (!fits || ip >= (static_cast<u128>(1) << 31)) ? INT32_MIN : -static_cast<int32_t>(ip);
  } else {
    *out = (!fits || ip > INT32_MAX) ? INT32_MAX : static_cast<int32_t>(ip);
  }
  return QN_OK;
}

QN_API int numeric_to_bigint(const SQL_NUMERIC_STRUCT *num, int64_t *out) {
  u128 ip;
  bool fits = qn::integer_part(num, &ip);
  if (qn::is_negative(num)) {
    *out = (!fits || ip >= (static_cast<u128>(1) << 63)) ? INT64_MIN : -static_cast<int64_t>(ip);
  } else {
    *out = (!fits || ip > INT64_MAX) ? INT64_MAX : static_cast<int64_t>(ip);
  }
  return QN_OK;
}

QN_API int double_to_numeric(double value, SQL_NUMERIC_STRUCT *num, int precision, int scale) {
  if (!qn::precision_ok(precision) || !qn::scale_ok(scale) || !std::isfinite(value))
    return QN_NUMERIC_MALFORMED;
  double t = value;
  if (scale < 0) {
    t = value / std::pow(10.0, -scale);
    // A negative scale must divide out evenly: at scale -2, 1200 is stored as 12, while 1250 would
    // need 12.5 and is refused.
    if (t != std::trunc(t)) return QN_NUMERIC_INEXACT;
  } else if (scale > 0) {
    // The product is rounded as a double before it is made whole: 1.005 at scale 2 gives
    // 100.49999999999999 and is stored as 100, not 101.
    t = value * std::pow(10.0, scale);
  }
  // Whole number nearest t, halfway to even in the default rounding mode:
  // the digits printf("%.0f", t) would give.
  double r = std::nearbyint(t);
  double a = std::fabs(r);
  if (!(a < 0x1p128)) return QN_NUMERIC_OVERFLOW;  // also catches t = inf
  qn::set_numeric(num, precision, scale, r < 0, qn::whole_double_to_u128(a));
  return QN_OK;
}

QN_API int numeric_to_double(const SQL_NUMERIC_STRUCT *num, double *out) {
  u128 m = qn::load_magnitude(num);
  int s = num->scale;
  double d;
  if (m == 0) {
    *out = 0.0;
    return QN_OK;
  }
  if (m <= (static_cast<u128>(1) << 53) && s >= -22 && s <= 22) {
    // Both operands exact: one correctly rounded operation.
    double dm = static_cast<double>(static_cast<uint64_t>(m));
    d = s >= 0 ? dm / qn::kExactPow10[s] : dm * qn::kExactPow10[-s];
  } else {
    // The C library's correctly rounded decimal conversion of "<digits>e<-s>"
    // (no decimal point, so the locale plays no part).
    char text[64];
    int n = qn::magnitude_digits(m, text);
    text[n++] = 'e';
    int e = -s;
    if (e < 0) {
      text[n++] = '-';
      e = -e;
    }
    // The exponent is written at the far end of text, then moved up behind the 'e'. A magnitude of
    // 12345 at scale 30 gives "12345e-30".
    char *stop = qn::u64_digits_back(static_cast<uint64_t>(e), text + sizeof text);
    size_t elen = static_cast<size_t>(text + sizeof text - stop);
    std::memmove(text + n, stop, elen);
    text[n + static_cast<int>(elen)] = '\0';
    int saved = errno;
    d = std::strtod(text, nullptr);
    errno = saved;
  }
  *out = qn::is_negative(num) ? -d : d;
  return QN_OK;
}

QN_API int numeric_to_string(const SQL_NUMERIC_STRUCT *num, char *buffer, int32_t buffer_length,
                             int32_t *full_length) {
  char digits[40];
  // The longest result is a sign, 39 digits, 128 zeros for scale -128 and the terminator, 169
  // bytes.
  char text[176];
  u128 m = qn::load_magnitude(num);
  int len = qn::magnitude_digits(m, digits);
  int s = num->scale;
  char *p = text;
  if (m == 0) {
    *p++ = '0';
  } else {
    if (qn::is_negative(num)) *p++ = '-';
    if (s == 0) {
      std::memcpy(p, digits, static_cast<size_t>(len));
      p += len;
    } else if (s < 0) {
      std::memcpy(p, digits, static_cast<size_t>(len));
      p += len;
      std::memset(p, '0', static_cast<size_t>(-s));
      p += -s;
    } else {
      // Fraction digits without trailing zeros; the magnitude is non-zero,
      // so at least one digit of D remains.
      int keep = len;
      while (keep > 0 && digits[keep - 1] == '0' && len - keep < s) --keep;
      // keep never drops digits of the integer part, since at most s zeros are removed. "12500" at
      // scale 3 keeps "125" and prints 12.5; "12000" keeps "12" and prints no point.
      if (s < len) {
        int int_len = len - s;
        std::memcpy(p, digits, static_cast<size_t>(int_len));
        p += int_len;
        if (keep > int_len) {
          *p++ = '.';
          std::memcpy(p, digits + int_len, static_cast<size_t>(keep - int_len));
          p += keep - int_len;
        }
      } else {
        *p++ = '0';
        *p++ = '.';
        // Zeros between the point and the first digit: "120" at scale 5 keeps "12" and prints
        // 0.0012.
        std::memset(p, '0', static_cast<size_t>(s - len));
        p += s - len;
        std::memcpy(p, digits, static_cast<size_t>(keep));
        p += keep;
      }
    }
  }
  *p = '\0';
  return copy_str_bufferl(buffer, buffer_length, full_length, text);
}

QN_API int string_to_numeric(const char *text, SQL_NUMERIC_STRUCT *num, int precision, int scale) {
  qn::DecimalText t;
  if (!qn::precision_ok(precision) || !qn::scale_ok(scale) || !qn::parse_decimal_text(text, &t))
    return QN_NUMERIC_MALFORMED;
  // The length is bounded before the cast to int, and the combined scale must fit the signed 8-bit
  // field.
  if (t.frac_len > 255 || scale + static_cast<int>(t.frac_len) > 127) return QN_NUMERIC_MALFORMED;
  qn::DigitAccumulator acc;
  acc.digits(t.int_digits, t.int_len);
  acc.digits(t.frac_digits, t.frac_len);
  u128 m;
  if (!acc.finish(&m)) return QN_NUMERIC_OVERFLOW;
  // The scale argument is added to the count of fraction digits, and all of these are kept.
  // "12.50" with scale 0 is stored as 1250 at scale 2; with scale 2 it is 1250 at scale 4, which
  // is 0.125.
  qn::set_numeric(num, precision, scale + static_cast<int>(t.frac_len), t.negative, m);
  return QN_OK;
}

QN_API int create_numeric(const char *text, SQL_NUMERIC_STRUCT *num, int precision, int scale) {
  qn::DecimalText t;
  if (!qn::precision_ok(precision) || scale < 0 || !qn::scale_ok(scale) ||
      !qn::parse_decimal_text(text, &t) || t.frac_len > 127)
    return QN_NUMERIC_MALFORMED;
  // Here the result has exactly the given scale, unlike in string_to_numeric. Surplus fraction
  // digits are cut without rounding and missing ones filled with zeros: "12.345" at scale 2 gives
  // 1234, and "12.3" at scale 4 gives 123000.
  size_t taken = t.frac_len < static_cast<size_t>(scale) ? t.frac_len : static_cast<size_t>(scale);
  qn::DigitAccumulator acc;
  acc.digits(t.int_digits, t.int_len);
  acc.digits(t.frac_digits, taken);
  acc.zeros(static_cast<size_t>(scale) - taken);
  u128 m;
  if (!acc.finish(&m)) return QN_NUMERIC_OVERFLOW;
  qn::set_numeric(num, precision, scale, t.negative, m);
  return QN_OK;
}

QN_API int numeric_is_zero(const SQL_NUMERIC_STRUCT *num) {
  // Looks at the magnitude bytes alone, so sign and scale do not matter, nor does the byte order.
  for (int i = 0; i < SQL_MAX_NUMERIC_LEN; ++i)
    if (num->val[i] != 0) return 0;
  return 1;
}

}  // extern "C"
