// Numeric structure conversions: integers, doubles and decimal text, with a
// differential check of rendering and parsing against an arbitrary-precision
// reference.
#include "qnsupp/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "arith/numeric_ref.h"

namespace {

using numref::Big;
using numref::mag;
using numref::make;

constexpr const char *kMax = "340282366920938463463374607431768211455";  // 2^128 - 1

// Renders n and checks the reported length against the text. The length starts at -1, so a call
// that failed to set it would be noticed.
std::string render(const SQL_NUMERIC_STRUCT &n) {
  char buf[256];
  int32_t len = -1;
  EXPECT_EQ(numeric_to_string(&n, buf, sizeof buf, &len), QN_OK);
  EXPECT_EQ(len, static_cast<int32_t>(std::strlen(buf)));
  return buf;
}

// A recognisable target: magnitude 987654321, scale 7, negative, precision 99. A failed conversion
// must leave it untouched, and a successful one must replace every field.
SQL_NUMERIC_STRUCT sentinel() {
  SQL_NUMERIC_STRUCT n = make("987654321", 7, 0, 99);
  return n;
}

// Byte comparison is exact here because the structure has no padding: 1 + 1 + 1 + 16 bytes make up
// its 19. It is stricter than numeric equality, since 1.0 and 1.00 differ in scale and magnitude.
bool same(const SQL_NUMERIC_STRUCT &a, const SQL_NUMERIC_STRUCT &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(NumericLayout, MatchesTheOdbcStructure) {
  static_assert(sizeof(SQL_NUMERIC_STRUCT) == 19);
  static_assert(offsetof(SQL_NUMERIC_STRUCT, precision) == 0);
  static_assert(offsetof(SQL_NUMERIC_STRUCT, scale) == 1);
  static_assert(offsetof(SQL_NUMERIC_STRUCT, sign) == 2);
  static_assert(offsetof(SQL_NUMERIC_STRUCT, val) == 3);
  SQL_NUMERIC_STRUCT n;
  // The magnitude is stored with the lowest byte first, whatever the byte order of the machine:
  // 0x01020304 puts 0x04 in val[0] and 0x01 in val[3].
  ASSERT_EQ(int_to_numeric(0x01020304, &n, 10, 0), QN_OK);
  EXPECT_EQ(n.val[0], 0x04);
  EXPECT_EQ(n.val[3], 0x01);
  EXPECT_EQ(n.val[4], 0);
}

struct IntCase {
  int64_t value;
  int precision;
  int scale;
  // In these tables 0 is success, -1 a malformed request and -2 a magnitude beyond 2^128 - 1.
  int rc;
  int sign;
  const char *magnitude;
};

TEST(NumericFromInteger, ScalesSignsAndLimits) {
  // The magnitude is the value times 10^scale. Precision is stored but does not limit the digits:
  // 1 at scale 38 yields 39 digits under precision 20. INT64_MAX fits at scale 19, about 9.2e37,
  // but not at scale 20, about 9.2e38. Zero fits even at scale 127. Precision 256 or -1 and scale
  // 128 or -129 are refused, as they do not fit the one-byte fields.
  const IntCase cases[] = {
      {-5, 10, 0, 0, 0, "5"},
      {12345, 10, -2, 0, 1, "123"},  // truncated toward zero
      {-12399, 10, -2, 0, 0, "123"},
      {-5, 10, -1, 0, 1, "0"},  // a zero the library makes is positive
      {7, 5, 3, 0, 1, "7000"},
      {0, 5, 0, 0, 1, "0"},
      {INT64_MIN, 20, 0, 0, 0, "9223372036854775808"},
      {INT64_MAX, 20, 19, 0, 1, "92233720368547758070000000000000000000"},
      {INT64_MAX, 20, 20, -2, 0, nullptr},  // beyond 2^128 - 1
      {1, 20, 38, 0, 1, "100000000000000000000000000000000000000"},
      {1, 20, 39, -2, 0, nullptr},
      {0, 20, 127, 0, 1, "0"},
      {999, 20, -128, 0, 1, "0"},
      {1, 256, 0, -1, 0, nullptr},
      {1, -1, 0, -1, 0, nullptr},
      {1, 10, 128, -1, 0, nullptr},
      {1, 10, -129, -1, 0, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " scale " << c.scale);
    SQL_NUMERIC_STRUCT n = sentinel(), before = n;
    ASSERT_EQ(bigint_to_numeric(c.value, &n, c.precision, c.scale), c.rc);
    if (c.rc != 0) {
      EXPECT_TRUE(same(n, before));
      continue;
    }
    EXPECT_EQ(n.precision, c.precision);
    EXPECT_EQ(n.scale, c.scale);
    EXPECT_EQ(n.sign, c.sign);
    EXPECT_EQ(mag(n), numref::dec(c.magnitude));
    // Where the value fits 32 bits, the int conversion must give the same bytes as the bigint one.
    // Failed cases have already left the loop, so only successes are compared.
    if (c.value >= INT32_MIN && c.value <= INT32_MAX) {
      SQL_NUMERIC_STRUCT m = sentinel();
      EXPECT_EQ(int_to_numeric(static_cast<int32_t>(c.value), &m, c.precision, c.scale), QN_OK);
      EXPECT_TRUE(same(m, n));
    }
  }
  SQL_NUMERIC_STRUCT a, b;
  ASSERT_EQ(int_to_numeric_noscale(-42, &a, 15), QN_OK);
  ASSERT_EQ(bigint_to_numeric_noscale(-42, &b, 15), QN_OK);
  EXPECT_TRUE(same(a, b));
  EXPECT_EQ(a.scale, 0);
  EXPECT_EQ(a.sign, 0);
  EXPECT_EQ(mag(a), 42);
}

struct ToIntCase {
  const char *magnitude;
  int scale;
  int sign;
  int32_t as_int;
  int64_t as_bigint;
};

TEST(NumericToInteger, TruncatesTowardZeroAndClamps) {
  // The fraction is cut, so -12.7 gives -12, and values outside the target type stop at its
  // nearest limit. The two targets clamp separately: 2147483648 becomes INT32_MAX as an int but
  // stays exact as a bigint. Sign 0 means negative.
  const ToIntCase cases[] = {
      {"127", 1, 0, -12, -12},
      {"127", 1, 1, 12, 12},
      {"5", 3, 0, 0, 0},
      {"12", -2, 1, 1200, 1200},
      {"0", 0, 0, 0, 0},
      {"2147483647", 0, 1, INT32_MAX, INT32_MAX},
      {"2147483648", 0, 0, INT32_MIN, -2147483648LL},
      {"2147483648", 0, 1, INT32_MAX, 2147483648LL},
      {"2147483649", 0, 0, INT32_MIN, -2147483649LL},
      {"9223372036854775808", 0, 0, INT32_MIN, INT64_MIN},
      {"9223372036854775808", 0, 1, INT32_MAX, INT64_MAX},
      {kMax, 0, 0, INT32_MIN, INT64_MIN},
      {kMax, 38, 1, 3, 3},
      {kMax, 127, 1, 0, 0},
      {"1", -128, 1, INT32_MAX, INT64_MAX},
      {"1", -128, 0, INT32_MIN, INT64_MIN},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.magnitude << " scale " << c.scale << " sign " << c.sign);
    SQL_NUMERIC_STRUCT n = make(c.magnitude, c.scale, c.sign);
    // No case expects 77, so an output that was not written would fail.
    int32_t i = 77;
    int64_t b = 77;
    // Clamping and lost fractions are not reported. The return code is QN_OK for every case in the
    // table.
    EXPECT_EQ(numeric_to_int(&n, &i), QN_OK);
    EXPECT_EQ(numeric_to_bigint(&n, &b), QN_OK);
    EXPECT_EQ(i, c.as_int);
    EXPECT_EQ(b, c.as_bigint);
  }
}

struct DoubleCase {
  double value;
  int scale;
  int rc;
  int sign;
  const char *magnitude;
};

TEST(NumericFromDouble, RoundsAsPercentZeroFAndReportsFailures) {
  const double inf = std::numeric_limits<double>::infinity();
  // The value is multiplied by 10^scale and rounded to a whole number, halves to even. With a
  // negative scale the value must divide evenly: 1200 at scale -2 gives 12, but 1234 returns 1 and
  // stores nothing, unlike the integer conversion, which truncates. 2^127 fits and 2^128
  // overflows. An infinite input is malformed (-1), while a finite one that becomes infinite by
  // scaling is an overflow (-2).
  const DoubleCase cases[] = {
      {2.4, 0, 0, 1, "2"},
      {2.6, 0, 0, 1, "3"},
      {2.5, 0, 0, 1, "2"},  // halfway to even, as "%.0f" gives
      {3.5, 0, 0, 1, "4"},
      {-2.5, 0, 0, 0, "2"},
      {0.5, 0, 0, 1, "0"},
      {1.5, 2, 0, 1, "150"},
      {-0.3, 0, 0, 1, "0"},  // rounds to zero: positive
      {1234.0, -2, 1, 0, nullptr},
      {1200.0, -2, 0, 1, "12"},
      {-1200.0, -2, 0, 0, "12"},
      {0.46, 1, 0, 1, "5"},
      {1e20, 0, 0, 1, "100000000000000000000"},
      {0x1p127, 0, 0, 1, "170141183460469231731687303715884105728"},
      {0x1p128, 0, -2, 0, nullptr},
      {1e30, 10, -2, 0, nullptr},
      {1e300, 100, -2, 0, nullptr},  // the scaled value is infinite
      {inf, 0, -1, 0, nullptr},
      {-inf, 0, -1, 0, nullptr},
      {std::nan(""), 0, -1, 0, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " scale " << c.scale);
    SQL_NUMERIC_STRUCT n = sentinel(), before = n;
    ASSERT_EQ(double_to_numeric(c.value, &n, 12, c.scale), c.rc);
    if (c.rc != 0) {
      EXPECT_TRUE(same(n, before));
      continue;
    }
    EXPECT_EQ(n.precision, 12);
    EXPECT_EQ(n.scale, c.scale);
    EXPECT_EQ(n.sign, c.sign);
    EXPECT_EQ(mag(n), numref::dec(c.magnitude));
  }
  SQL_NUMERIC_STRUCT n = sentinel(), before = n;
  // Precision 300 and scale 200 lie outside the one-byte fields and are refused before the target
  // is touched.
  EXPECT_EQ(double_to_numeric(1.0, &n, 300, 0), QN_NUMERIC_MALFORMED);
  EXPECT_EQ(double_to_numeric(1.0, &n, 10, 200), QN_NUMERIC_MALFORMED);
  EXPECT_TRUE(same(n, before));
}

TEST(NumericFromDouble, AgreesWithPercentZeroFFormatting) {
  numref::Gen g(20261222);
  for (int i = 0; i < 2000; ++i) {
    // The shift leaves 53 random bits, which a double holds exactly, and the exponent runs from
    // -60 to 59. Values stay below 2^112, but a scale of up to 11 can lift them past 2^128, so
    // both outcomes below can occur.
    double v = std::ldexp(static_cast<double>(g.rng() >> 11), static_cast<int>(g.rng() % 120) - 60);
    if (g.rng() & 1) v = -v;
    int scale = static_cast<int>(g.rng() % 12);
    SCOPED_TRACE(testing::Message() << "seed 20261222 value " << v << " scale " << scale);
    char text[1100];
    std::snprintf(text, sizeof text, "%.0f", v * std::pow(10.0, scale));
    SQL_NUMERIC_STRUCT n;
    int rc = double_to_numeric(v, &n, 30, scale);
    // The reference parser takes digits only, so the minus sign is skipped.
    Big expect = numref::dec(text[0] == '-' ? text + 1 : text);
    if (expect >= numref::two128()) {
      EXPECT_EQ(rc, QN_NUMERIC_OVERFLOW);
      continue;
    }
    ASSERT_EQ(rc, QN_OK);
    EXPECT_EQ(mag(n), expect);
    // printf writes "-0" for a small negative value, but the library makes zero positive, so the
    // sign is expected only for a nonzero magnitude.
    EXPECT_EQ(n.sign, (text[0] == '-' && expect != 0) ? 0 : 1);
  }
}

TEST(NumericToDouble, GivesTheNearestDouble) {
  struct Case {
    const char *magnitude;
    int scale;
    int sign;
    double expect;
  };
  // The result must be the closest double exactly, with no tolerance. 2^128 - 1 needs 128
  // significant bits and a double has 53, so it rounds up to 2^128.
  const Case cases[] = {
      {"3", 1, 1, 0.3},
      {"170141183460469231731687303715884105728", 0, 1, 1.7014118346046923e38},
      {"127", 1, 0, -12.7},
      {"0", 3, 0, 0.0},
      {"12", -2, 1, 1200.0},
      {kMax, 0, 1, 0x1p128},
      {"1", 127, 1, 1e-127},
      {"9007199254740993", 0, 1, 9007199254740992.0},  // 2^53 + 1 ties to even
      {"123456789012345678901234567890", 25, 1, 12345.678901234567890123456789},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.magnitude << " scale " << c.scale);
    SQL_NUMERIC_STRUCT n = make(c.magnitude, c.scale, c.sign);
    double d = -1;
    EXPECT_EQ(numeric_to_double(&n, &d), QN_OK);
    EXPECT_EQ(d, c.expect);
    // A zero with the negative sign must still come out as positive 0.0, which the equality check
    // above cannot tell from -0.0.
    EXPECT_FALSE(std::signbit(d) && d == 0.0);
  }
  // Against strtod of the reference text for random values.
  numref::Gen g(777);
  // The random scales run from -128 to 127. strtod serves as the reference because it rounds the
  // exact decimal text once, while a conversion working in several rounded steps could be off by
  // one unit.
  for (int i = 0; i < 3000; ++i) {
    SQL_NUMERIC_STRUCT n = g.numeric();
    SCOPED_TRACE(testing::Message() << "seed 777 value " << numref::ref_text(n));
    std::string t = numref::ref_text(n);
    double d;
    numeric_to_double(&n, &d);
    EXPECT_EQ(d, std::strtod(t.c_str(), nullptr));
  }
}

struct TextCase {
  const char *magnitude;
  int scale;
  int sign;
  const char *text;
};

TEST(NumericToString, RendersEveryScaleAndSign) {
  // Zeros are added where the scale calls for them and dropped where they end a fraction: 5 at
  // scale 3 gains two after the point, 1230 at scale 2 loses one, and 12 at scale -2 gains two at
  // the end. Zero prints as "0" whatever its sign or scale. The magnitudes around 10^19 and 2^64
  // check that zeros inside or at the end of a long number are kept.
  const TextCase cases[] = {
      {"5", 3, 1, "0.005"},
      {"1230", 2, 1, "12.3"},
      {"1200", 2, 1, "12"},
      {"0", 2, 1, "0"},
      {"0", 2, 0, "0"},
      {"0", -3, 0, "0"},
      {"12", -2, 1, "1200"},
      {"12", -2, 0, "-1200"},
      {"127", 1, 0, "-12.7"},
      {"100", 2, 1, "1"},
      {"105", 2, 0, "-1.05"},
      {"7", 0, 1, "7"},
      {kMax, 0, 0, "-340282366920938463463374607431768211455"},
      {kMax, 39, 1, "0.340282366920938463463374607431768211455"},
      {kMax, 38, 1, "3.40282366920938463463374607431768211455"},
      {"18446744073709551616", 0, 1, "18446744073709551616"},   // 2^64
      {"10000000000000000000", 0, 1, "10000000000000000000"},   // 10^19
      {"100000000000000000000000000000000000000", 38, 1, "1"},  // 10^38
      {"200000000000000000000000000000000000000", 0, 1, "200000000000000000000000000000000000000"},
  };
  for (const auto &c : cases) {
    SQL_NUMERIC_STRUCT n = make(c.magnitude, c.scale, c.sign);
    EXPECT_EQ(render(n), c.text) << c.magnitude << " scale " << c.scale;
  }
  // The longest texts: 127 fraction digits, and 128 appended zeros.
  SQL_NUMERIC_STRUCT tiny = make("1", 127, 0);
  EXPECT_EQ(render(tiny), "-0." + std::string(126, '0') + "1");
  SQL_NUMERIC_STRUCT huge = make(kMax, -128, 0);
  std::string h = render(huge);
  EXPECT_EQ(h, std::string("-") + kMax + std::string(128, '0'));
  // One sign, 39 digits and 128 zeros make 168 characters, so a buffer of 169 bytes holds the
  // longest text with its terminator.
  EXPECT_EQ(h.size(), 168u);
}

TEST(NumericToString, DeliversThroughTheBoundedCopy) {
  SQL_NUMERIC_STRUCT n = make("1234567", 2, 0);  // -12345.67
  char buf[6];
  // Filling the buffer first makes a missing terminator visible.
  std::memset(buf, 'x', sizeof buf);
  int32_t len = 0;
  // Six bytes hold five characters and the terminator, so the text is cut to "-1234". The length
  // still reports the full 9 characters, which tells the caller how much room is needed.
  EXPECT_EQ(numeric_to_string(&n, buf, sizeof buf, &len), QN_TRUNCATED);
  EXPECT_STREQ(buf, "-1234");
  EXPECT_EQ(len, 9);
  // Nine characters plus the terminator: the smallest buffer that takes the text whole.
  char exact[10];
  EXPECT_EQ(numeric_to_string(&n, exact, sizeof exact, nullptr), QN_OK);
  EXPECT_STREQ(exact, "-12345.67");
  // With no buffer and size 0 the call can still be used to ask for the length.
  EXPECT_EQ(numeric_to_string(&n, nullptr, 0, &len), QN_TRUNCATED);
  EXPECT_EQ(len, 9);
}

struct ParseCase {
  const char *text;
  // The two tests that use this struct read this differently. string_to_numeric adds the fraction
  // digits to it and leaves the digits alone, so "12" with 3 is 12 at scale 3, or 0.012.
  // create_numeric takes it as the final scale, so "7" with 3 is 7000 at scale 3, or 7.000.
  int scale_in;
  int rc;
  int sign;
  int scale;
  const char *magnitude;
};

TEST(StringToNumeric, ParsesWellFormedTextAndRejectsTheRest) {
  // Spaces may surround the number, but a tab, an inner space, a second sign or point, or an
  // exponent is malformed. Text without digits, such as "", "-" or ".", counts as zero. The
  // magnitude comes from the digits with the point removed, so
  // 3402823669209384634633746074317682114.55 just fits and the same text ending in 6 overflows.
  // Precision 5 does not limit the digits.
  const ParseCase cases[] = {
      {"  -0012.50", 0, 0, 0, 2, "1250"},
      {kMax, 0, 0, 1, 0, kMax},
      {"340282366920938463463374607431768211456", 0, -2, 0, 0, nullptr},
      {"1000000000000000000000000000000000000000", 0, -2, 0, 0, nullptr},  // 40 digits
      {"0000000000000000000000000000000000000000001", 0, 0, 1, 0, "1"},    // zeros are free
      {"3402823669209384634633746074317682114.55", 0, 0, 1, 2, kMax},
      {"3402823669209384634633746074317682114.56", 0, -2, 0, 0, nullptr},
      {"", 0, 0, 1, 0, "0"},
      {"0", 0, 0, 1, 0, "0"},
      {"-0", 0, 0, 1, 0, "0"},  // normalised: positive zero
      {"-", 0, 0, 1, 0, "0"},
      {".", 3, 0, 1, 3, "0"},
      {"+7", 0, 0, 1, 0, "7"},
      {".5", 0, 0, 1, 1, "5"},
      {"5.", 0, 0, 1, 0, "5"},
      {"12  ", 0, 0, 1, 0, "12"},
      {"12", 3, 0, 1, 3, "12"},     // the given scale is kept
      {"1.5", -2, 0, 1, -1, "15"},  // scale plus fraction digits
      {"9", 127, 0, 1, 127, "9"},
      {"0.1", 127, -1, 0, 0, nullptr},  // result scale 128
      {"1e5", 0, -1, 0, 0, nullptr},
      {"- 1", 0, -1, 0, 0, nullptr},
      {"--1", 0, -1, 0, 0, nullptr},
      {"1.2.3", 0, -1, 0, 0, nullptr},
      {"12a", 0, -1, 0, 0, nullptr},
      {"1 2", 0, -1, 0, 0, nullptr},
      {"\t1", 0, -1, 0, 0, nullptr},
      {"inf", 0, -1, 0, 0, nullptr},
      {"nan", 0, -1, 0, 0, nullptr},
      {"0x10", 0, -1, 0, 0, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' scale " << c.scale_in);
    SQL_NUMERIC_STRUCT n = sentinel(), before = n;
    ASSERT_EQ(string_to_numeric(c.text, &n, 5, c.scale_in), c.rc);
    if (c.rc != 0) {
      EXPECT_TRUE(same(n, before));
      continue;
    }
    EXPECT_EQ(n.precision, 5);
    EXPECT_EQ(n.sign, c.sign);
    EXPECT_EQ(n.scale, c.scale);
    EXPECT_EQ(mag(n), numref::dec(c.magnitude));
  }
  SQL_NUMERIC_STRUCT n = sentinel(), before = n;
  // 128 fraction digits would need scale 128. The scale is reported as malformed even though the
  // magnitude would be too large as well.
  EXPECT_EQ(string_to_numeric(std::string(128, '1').insert(0, "0.").c_str(), &n, 5, 0),
            QN_NUMERIC_MALFORMED);
  EXPECT_EQ(string_to_numeric("1", &n, 256, 0), QN_NUMERIC_MALFORMED);
  EXPECT_EQ(string_to_numeric("1", &n, 5, 128), QN_NUMERIC_MALFORMED);
  EXPECT_TRUE(same(n, before));
  // A null text is accepted and read as zero.
  ASSERT_EQ(string_to_numeric(nullptr, &n, 5, 0), QN_OK);
  EXPECT_TRUE(numeric_is_zero(&n));
}

TEST(CreateNumeric, FixesTheScale) {
  // Fraction digits beyond the scale are cut and missing ones are filled with zeros, so "3.14159"
  // at 2 gives 314 and ".5" at 1 gives 5. At scale 38, "1" fits, but "4" would need 4 * 10^38,
  // above the limit of about 3.4 * 10^38. A negative scale is refused here, although
  // string_to_numeric accepts one.
  const ParseCase cases[] = {
      {"3.14159", 2, 0, 1, 2, "314"},  // cut, not rounded
      {"3.149", 2, 0, 1, 2, "314"},
      {"7", 3, 0, 1, 3, "7000"},
      {".5", 1, 0, 1, 1, "5"},
      {" -2.5 ", 3, 0, 0, 3, "2500"},
      {"-0.0001", 2, 0, 1, 2, "0"},  // cut to zero: positive
      {"", 2, 0, 1, 2, "0"},
      {"1", 38, 0, 1, 38, "100000000000000000000000000000000000000"},
      {"4", 38, -2, 0, 0, nullptr},
      {"0", 127, 0, 1, 127, "0"},
      {"1.x", 2, -1, 0, 0, nullptr},
      {"1.99x", 1, -1, 0, 0, nullptr},  // the cut digits must be digits too
      {"1", -1, -1, 0, 0, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' scale " << c.scale_in);
    SQL_NUMERIC_STRUCT n = sentinel(), before = n;
    ASSERT_EQ(create_numeric(c.text, &n, 9, c.scale_in), c.rc);
    if (c.rc != 0) {
      EXPECT_TRUE(same(n, before));
      continue;
    }
    EXPECT_EQ(n.precision, 9);
    EXPECT_EQ(n.sign, c.sign);
    EXPECT_EQ(n.scale, c.scale);
    EXPECT_EQ(mag(n), numref::dec(c.magnitude));
  }
  SQL_NUMERIC_STRUCT n = sentinel(), before = n;
  // 128 fraction digits are refused even though cutting them to two would leave a plain 1.00.
  EXPECT_EQ(create_numeric(("1." + std::string(128, '0')).c_str(), &n, 9, 2), QN_NUMERIC_MALFORMED);
  EXPECT_TRUE(same(n, before));
}

TEST(NumericIsZero, IgnoresSignAndScale) {
  SQL_NUMERIC_STRUCT z = make("0", 5, 0);
  EXPECT_EQ(numeric_is_zero(&z), 1);
  z.sign = 1;
  EXPECT_EQ(numeric_is_zero(&z), 1);
  // 2^127 sets only the top bit of the last byte, so a zero test that stopped short of val[15]
  // would get this wrong.
  SQL_NUMERIC_STRUCT top = make("170141183460469231731687303715884105728", 0);
  EXPECT_EQ(numeric_is_zero(&top), 0);
  SQL_NUMERIC_STRUCT one = make("1", -3);
  EXPECT_EQ(numeric_is_zero(&one), 0);
}

// Rendering matches the reference text, and parsing that text gives the same
// value back (the scale may shrink by the dropped trailing zeros).
TEST(NumericText, RoundTripsAgainstTheReference) {
  const uint64_t seed = 4242;
  numref::Gen g(seed);
  for (int i = 0; i < 4000; ++i) {
    SQL_NUMERIC_STRUCT n = g.numeric();
    std::string expect = numref::ref_text(n);
    SCOPED_TRACE(testing::Message() << "seed " << seed << " iteration " << i << " " << expect);
    std::string text = render(n);
    ASSERT_EQ(text, expect);
    SQL_NUMERIC_STRUCT back;
    int rc = string_to_numeric(text.c_str(), &back, 38, 0);
    // Parsing at scale 0 writes the appended zeros out as digits: 12 at scale -2 renders as "1200"
    // and comes back as magnitude 1200. With scale 0 or above the text has no more significant
    // digits than the magnitude, so overflow cannot occur there.
    if (n.scale < 0) {
      // The appended zeros may take the magnitude past 2^128 - 1.
      Big full = mag(n) * numref::pow10(-n.scale);
      if (full >= numref::two128()) {
        EXPECT_EQ(rc, QN_NUMERIC_OVERFLOW);
        continue;
      }
    }
    ASSERT_EQ(rc, QN_OK);
    // The texts are compared, not the structures, because equal values may come back with another
    // scale: 1230 at scale 2 returns as 123 at scale 1.
    EXPECT_EQ(render(back), text);
  }
}

// Random digit strings parse to the reference magnitude.
TEST(StringToNumeric, ParsesRandomDigitsLikeTheReference) {
  const uint64_t seed = 99;
  std::mt19937_64 rng(seed);
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 0 to 44 digits. The limit has 39, so the longer strings exercise the
    // overflow branch and length 0 the text without digits.
    size_t len = rng() % 45;
    std::string digits;
    for (size_t k = 0; k < len; ++k) digits += static_cast<char>('0' + rng() % 10);
    // Positions 0 to len place a point, including before the first and after the last digit, while
    // len + 1 means no point.
    size_t point = rng() % (len + 2);
    std::string text = digits;
    if (point <= len) text.insert(point, ".");
    SCOPED_TRACE(testing::Message() << "seed " << seed << " text " << text);
    SQL_NUMERIC_STRUCT n;
    int rc = string_to_numeric(text.c_str(), &n, 38, 0);
    Big expect = numref::dec(digits);
    if (expect >= numref::two128()) {
      EXPECT_EQ(rc, QN_NUMERIC_OVERFLOW);
      continue;
    }
    ASSERT_EQ(rc, QN_OK);
    EXPECT_EQ(mag(n), expect);
    // The scale counts the digits after the point: five digits with the point at position 2 give
    // scale 3. Without a point it is 0.
    EXPECT_EQ(n.scale, point <= len ? static_cast<int>(len - point) : 0);
  }
}

}  // namespace
