// Exact arithmetic on numeric structures: comparison, addition,
// subtraction, multiplication and division, by table and against an
// arbitrary-precision reference.
#include <gtest/gtest.h>

#include "arith/numeric_ref.h"
#include "qnsupp/numeric.h"
#include "support/exec_fixture.h"

namespace {

using numref::Big;
using numref::dec;
using numref::mag;
using numref::make;

// Kept as decimal text because the values exceed 64-bit integer literals; the strings serve both
// as operands for make and as expected output of text.
constexpr const char *kMax = "340282366920938463463374607431768211455";    // 2^128 - 1
constexpr const char *k2p127 = "170141183460469231731687303715884105728";  // 2^127
// The square of this is 2^128, the first magnitude that no longer fits, while the product of its
// two neighbours is exactly kMax.
constexpr const char *k2p64 = "18446744073709551616";

// A structure from a signed decimal text by the library's own parser.
SQL_NUMERIC_STRUCT num(const char *text, int precision = 10) {
  SQL_NUMERIC_STRUCT n;
  // The scale follows the digits of the text, so num("-0.5") plus num("0.25") is expected at scale
  // 2. A parse failure is recorded but does not stop the caller.
  EXPECT_EQ(string_to_numeric(text, &n, precision, 0), 0) << text;
  return n;
}

std::string text(const SQL_NUMERIC_STRUCT &n) {
  // The longest text is a 39-digit magnitude at scale -128: 128 zeros are appended, which with
  // sign and terminator makes 169 characters.
  char buf[200];
  numeric_to_string(&n, buf, sizeof buf, nullptr);
  return buf;
}

bool same(const SQL_NUMERIC_STRUCT &a, const SQL_NUMERIC_STRUCT &b) {
  // The structure consists of byte-sized members, so this compares precision, scale, sign and all
  // value bytes, with no padding to disturb it.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The signed value scaled to 10^-scale units.
Big at_scale(const SQL_NUMERIC_STRUCT &n, int scale) {
  Big m = mag(n);
  // The only caller, ref_compare, passes the larger of two scales, so d is not negative there and
  // no digits are lost. It can reach 255, hence the arbitrary-precision type.
  int d = scale - n.scale;
  if (d >= 0)
    m *= numref::pow10(d);
  else
    m /= numref::pow10(-d);  // only used where exact
  // Sign 0 means negative; any other value counts as positive.
  return n.sign == 0 ? -m : m;
}

int ref_compare(const SQL_NUMERIC_STRUCT &a, const SQL_NUMERIC_STRUCT &b) {
  int s = std::max<int>(a.scale, b.scale);
  Big x = at_scale(a, s), y = at_scale(b, s);
  return x < y ? -1 : (x > y ? 1 : 0);
}

TEST(NumericCompare, AlignsScalesAndTreatsEveryZeroAlike) {
  struct Case {
    SQL_NUMERIC_STRUCT a, b;
    int expect;
  };
  // 1.5 equals 1.50, and 0.001 is below 0.01 although both magnitudes are 1. kMax at scale 38 is
  // 3.4028..., just above 3.4. The rows with scale -128 or 127 cannot be aligned within 128 bits,
  // yet must still be ordered correctly.
  const Case cases[] = {
      {make("15", 1), make("150", 2), 0},       {make("2", 0, 0), make("15", 1, 0), -1},
      {make("1", 3), make("1", 2), -1},         {make("1", 3, 0), make("1", 2, 0), 1},
      {make("0", 0, 0), make("0", 5, 1), 0},  // a negative zero is zero
      {make("0", 0, 0), make("1", 127, 1), -1}, {make("0", -3, 1), make("1", 127, 0), 1},
      {make("7", 0, 2), make("7", 0, 1), 0},  // any non-zero sign is positive
      {make("1", -128), make(kMax, 0), 1},      {make("1", -128, 0), make(kMax, 0, 0), -1},
      {make(kMax, 127), make("1", 0), -1},      {make(kMax, 38), make("34", 1), 1},
      {make("12", 0), make("1200", 2), 0},      {make("12", -2), make("1200", 0), 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << text(c.a) << " vs " << text(c.b));
    EXPECT_EQ(numeric_compare(&c.a, &c.b), c.expect);
    // Swapping the operands must reverse the answer, which also runs each alignment from the other
    // side.
    EXPECT_EQ(numeric_compare(&c.b, &c.a), -c.expect);
  }
}

struct AddCase {
  SQL_NUMERIC_STRUCT a, b;
  // 0 for success, or -2, the value of QN_NUMERIC_OVERFLOW.
  int rc;
  const char *result;  // rendered
  int scale;
};

TEST(AddNumeric, SignsScalesAndOverflow) {
  // The result takes the larger scale: 1.5 + 2.25 is 3.75 at scale 2. When only the sum overflows,
  // the low 128 bits are still stored: kMax + 2 is 2^128 + 1, which leaves 1.
  const AddCase cases[] = {
      {make("15", 1, 1, 4), make("225", 2), 0, "3.75", 2},
      {num("-5"), num("3"), 0, "-2", 0},
      {num("3"), num("-5"), 0, "-2", 0},
      {num("5"), num("-3"), 0, "2", 0},
      {num("-5"), num("-3"), 0, "-8", 0},
      {num("-5"), num("5"), 0, "0", 0},
      {num("-0.5"), num("0.25"), 0, "-0.25", 2},
      {make("1", -2), make("1", 0), 0, "101", 0},
      {make(k2p127, 0), make(k2p127, 0), -2, "0", 0},  // low 128 bits
      {make(kMax, 0), make("2", 0), -2, "1", 0},
      {make(kMax, 0, 0), make(kMax, 0, 1), 0, "0", 0},
      {make(kMax, 0, 0), make("1", 0, 0), -2, "0", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << text(c.a) << " + " << text(c.b));
    // The operation overwrites its first operand, so it works on a copy and the case stays intact
    // for the later checks.
    SQL_NUMERIC_STRUCT r = c.a;
    EXPECT_EQ(add_numeric(&r, &c.b), c.rc);
    EXPECT_EQ(text(r), c.result);
    EXPECT_EQ(r.scale, c.scale);
    EXPECT_EQ(r.precision, c.a.precision);
    if (numeric_is_zero(&r)) {
      // Zero must come out with the positive sign, also for -5 + 5 and for an overflow whose low
      // bits are all zero.
      EXPECT_EQ(r.sign, 1);
    }
  }
  // The operand of smaller scale cannot reach the larger one: a unchanged.
  SQL_NUMERIC_STRUCT a = make(k2p127, 0), b = make("1", 1), before = a;
  // Raising 2^127 to scale 1 multiplies it by 10, which already exceeds 128 bits before any
  // addition. This overflow leaves a untouched, unlike one in the sum itself.
  EXPECT_EQ(add_numeric(&a, &b), QN_NUMERIC_OVERFLOW);
  EXPECT_TRUE(same(a, before));
  // b may be a itself.
  SQL_NUMERIC_STRUCT x = num("21.5");
  EXPECT_EQ(add_numeric(&x, &x), QN_OK);
  // The sum is 430 at scale 1; the text drops the trailing zero.
  EXPECT_EQ(text(x), "43");
}

TEST(SubtractNumeric, FlipsTheSignOfB) {
  // Subtracting is adding with b's sign reversed, so -kMax - 1 overflows just as -kMax + -1 does.
  // A zero b still raises the scale: 3 minus zero at scale 4 is 3 at scale 4.
  const AddCase cases[] = {
      {num("7"), num("7"), 0, "0", 0},          {num("-7"), num("-7"), 0, "0", 0},
      {num("1.5"), num("2.25"), 0, "-0.75", 2}, {num("-1.5"), num("2.25"), 0, "-3.75", 2},
      {num("3"), make("0", 4, 0), 0, "3", 4},   {make(kMax, 0, 0), make("1", 0), -2, "0", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << text(c.a) << " - " << text(c.b));
    SQL_NUMERIC_STRUCT r = c.a;
    EXPECT_EQ(subtract_numeric(&r, &c.b), c.rc);
    EXPECT_EQ(text(r), c.result);
    EXPECT_EQ(r.scale, c.scale);
    if (numeric_is_zero(&r)) {
      EXPECT_EQ(r.sign, 1);
    }
  }
  SQL_NUMERIC_STRUCT x = num("-21.5");
  // With both operands the same object, reversing b's sign in place would reverse a's too and give
  // -43 or 43 instead of zero.
  EXPECT_EQ(subtract_numeric(&x, &x), QN_OK);
  EXPECT_TRUE(numeric_is_zero(&x));
  EXPECT_EQ(x.sign, 1);
}

TEST(MultNumeric, ScalesAddPrecisionClearsOverflowReported) {
  // Magnitudes multiply and scales add: 15 * 25 = 375 at scale 1 + 2 = 3 is 0.375. On overflow the
  // low 128 bits remain: (2^128 - 1)^2 is 2^256 - 2^129 + 1, which leaves 1.
  const AddCase cases[] = {
      {num("1.5"), num("-0.25"), 0, "-0.375", 3},
      {num("-1.5"), num("-0.25"), 0, "0.375", 3},
      {num("-3"), num("0"), 0, "0", 0},
      {make("12", -2), make("3", 1), 0, "360", -1},
      {make(k2p64, 0), make(k2p64, 0), -2, "0", 0},  // low 128 bits of 2^128
      {make(kMax, 0), make("1", 0), 0, kMax, 0},
      {make(k2p127, 0), make("2", 0), -2, "0", 0},
      {make(kMax, 0), make(kMax, 0), -2, "1", 0},
      {make("18446744073709551615", 0), make("18446744073709551617", 0), 0, kMax, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << text(c.a) << " * " << text(c.b));
    SQL_NUMERIC_STRUCT r = c.a;
    EXPECT_EQ(mult_numeric(&r, &c.b), c.rc);
    EXPECT_EQ(text(r), c.result);
    EXPECT_EQ(r.scale, c.scale);
    // Multiplication sets the precision to 0, whereas addition and division keep that of a.
    EXPECT_EQ(r.precision, 0);
  }
  // The scale is a signed byte, from -128 to 127. Here 100 + 28 = 128 is one too high, and below
  // -100 - 29 = -129 is one too low; either is refused before a is changed, small as the product
  // is.
  SQL_NUMERIC_STRUCT a = make("5", 100), b = make("5", 28), before = a;
  EXPECT_EQ(mult_numeric(&a, &b), QN_NUMERIC_OVERFLOW);  // scale 128 does not fit
  EXPECT_TRUE(same(a, before));
  a = make("5", -100);
  b = make("5", -29);
  before = a;
  EXPECT_EQ(mult_numeric(&a, &b), QN_NUMERIC_OVERFLOW);
  EXPECT_TRUE(same(a, before));
}

struct DivCase {
  SQL_NUMERIC_STRUCT a, b;
  int rc;
  // Null where the quotient overflows, since a is then left as it was and there is no result to
  // render.
  const char *result;
};

TEST(DivNumeric, ExactQuotientRoundedHalfToEvenAtTheScaleOfA) {
  // The quotient is counted in units of a's scale before rounding: 2000 at scale 3 divided by 3 is
  // 666.67 units, so 667 or 0.667. 1200 / 7 is 171.4, or 1.71 hundreds, hence 200. kMax / 2 lies
  // halfway between 2^127 - 1 and 2^127, and the even one is 2^127.
  const DivCase cases[] = {
      {make("1", 0), make("3", 0), 0, "0"},
      {make("1000", 3), make("3", 0), 0, "0.333"},
      {make("2000", 3), make("3", 0), 0, "0.667"},
      {make("5", 0), make("2", 0), 0, "2"},  // halfway: to even
      {make("15", 1), make("1", 0), 0, "1.5"},
      {make("7", 0), make("2", 0), 0, "4"},
      {make("7", 0, 0), make("2", 0), 0, "-4"},
      {make("7", 0), make("2", 0, 0), 0, "-4"},
      {make("7", 0, 0), make("2", 0, 0), 0, "4"},
      {make("1", 0, 0), make("3", 0), 0, "0"},   // rounds to zero: positive
      {make("12", -2), make("7", 0), 0, "200"},  // 1200 / 7 to hundreds
      {make("15", -1), make("1", 1), 0, "1500"},
      {make("1", 0), make("25", 1), 0, "0"},  // 0.4
      {make("10", 1), make("3", 1), 0, "3.3"},
      // More digits than a double holds: still exact.
      {make("100000000000000000000000000000000000000", 38), make("3", 0), 0,
       "0.33333333333333333333333333333333333333"},
      {make("123456789012345678901234567890", 0), make("1", 0), 0,
       "123456789012345678901234567890"},
      {make(kMax, 0), make("1", 1), -2, nullptr},  // quotient beyond 2^128 - 1
      {make(kMax, 0), make("2", 0), 0, k2p127},    // .5 rounds to even (up)
      {make(kMax, 0), make("1", 127), -2, nullptr},
      {make("1", 0), make(kMax, -128), 0, "0"},
      {make(kMax, 0), make(kMax, -128), 0, "0"},
      {make(kMax, 127), make("1", 127), -2, nullptr},  // 3.4e38 at scale 127
      {make("1", 127), make(kMax, 0), 0, "0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << text(c.a) << " / " << text(c.b));
    SQL_NUMERIC_STRUCT r = c.a;
    // An arbitrary non-zero precision, so that a division which cleared or recomputed it would be
    // noticed.
    r.precision = 17;
    SQL_NUMERIC_STRUCT before = r;
    ASSERT_EQ(div_numeric(&r, &c.b, nullptr), c.rc);
    if (c.rc != 0) {
      // An overflowing quotient stores nothing, not even its low bits, in contrast to an
      // overflowing sum or product.
      EXPECT_TRUE(same(r, before));
      continue;
    }
    EXPECT_EQ(text(r), c.result);
    EXPECT_EQ(r.scale, c.a.scale);
    EXPECT_EQ(r.precision, 17);
    if (numeric_is_zero(&r)) {
      EXPECT_EQ(r.sign, 1);
    }
  }
}

TEST(DivNumeric, ByZeroWithoutContextGivesZero) {
  SQL_NUMERIC_STRUCT a = make("12345", 2, 0, 9);
  SQL_NUMERIC_STRUCT zero = make("0", 3, 0);
  // Without a context, a zero divisor is no error: -123.45 becomes a positive zero that keeps its
  // scale and precision.
  EXPECT_EQ(div_numeric(&a, &zero, nullptr), QN_OK);
  EXPECT_TRUE(numeric_is_zero(&a));
  EXPECT_EQ(a.scale, 2);
  EXPECT_EQ(a.precision, 9);
  EXPECT_EQ(a.sign, 1);
}

TEST(DivNumeric, ByZeroWithContextTakesTheErrorExit) {
  qntest::ExecEnv env;
  SQL_NUMERIC_STRUCT a = make("12345", 2, 0, 9), before = a;
  SQL_NUMERIC_STRUCT zero = make("0", 0);
  bool returned = false;
  // With a context the call does not come back: control leaves through the guard, which reports
  // QN_EVAL_ERROR_JUMP, and the assignment after the call is skipped.
  EXPECT_EQ(env.run_guarded([&] {
    div_numeric(&a, &zero, &env.ctx);
    returned = true;
  }),
            QN_EVAL_ERROR_JUMP);
  EXPECT_FALSE(returned);
  EXPECT_TRUE(same(a, before));
  env.expect_error("22012", "Division by zero", "ISO 9075");
  // A non-zero divisor with a context returns normally and posts nothing.
  SQL_NUMERIC_STRUCT two = make("2", 0);
  EXPECT_EQ(env.run_guarded([&] { EXPECT_EQ(div_numeric(&a, &two, &env.ctx), 0); }), 0);
  // a is still -123.45, because the failed division left it alone. Half of 12345 units is 6172.5,
  // a tie that goes to the even 6172.
  EXPECT_EQ(text(a), "-61.72");  // -61.725 to even
  // The one record is that of the division by zero; the second call adds none.
  EXPECT_EQ(env.records(), 1);
}

// The four operations and the comparison against the reference on seeded
// random operands of every magnitude, scale and sign.
TEST(NumericArithmetic, AgreesWithTheReference) {
  // Fixed, so that each run uses the same operands; the trace prints it with the iteration to
  // locate a failure.
  const uint64_t seed = 31337;
  numref::Gen g(seed);
  for (int i = 0; i < 4000; ++i) {
    int bits = (i % 4 == 0) ? 128 : 70;  // mostly results that fit
    SQL_NUMERIC_STRUCT a = g.numeric(bits), b = g.numeric(bits);
    // Random scales are often far apart, which mostly tests alignment overflow. Equal scales here,
    // and scales within 3 of each other below, bring in cases where the sums can be formed; when
    // both conditions hold, the second one wins.
    if (i % 3 == 0) b.scale = a.scale;
    if (i % 5 == 0)
      b.scale = static_cast<SQLSCHAR>(std::clamp(a.scale + int(g.rng() % 7) - 3, -128, 127));
    SCOPED_TRACE(testing::Message() << "seed " << seed << " iteration " << i << ": "
                                    << numref::ref_text(a) << " (scale " << int(a.scale) << "), "
                                    << numref::ref_text(b) << " (scale " << int(b.scale) << ")");
    ASSERT_EQ(numeric_compare(&a, &b), ref_compare(a, b));

    // Addition and subtraction at the larger scale.
    for (int negate = 0; negate < 2; ++negate) {
      // Both magnitudes are brought to the larger scale, so each power of ten has an exponent of
      // at least 0.
      int s = std::max<int>(a.scale, b.scale);
      Big ma = mag(a) * numref::pow10(s - a.scale);
      Big mb = mag(b) * numref::pow10(s - b.scale);
      SQL_NUMERIC_STRUCT r = a;
      int rc = negate ? subtract_numeric(&r, &b) : add_numeric(&r, &b);
      // If either aligned magnitude needs more than 128 bits, the call must fail and leave r equal
      // to a. The continue moves on to the subtraction, or to the multiplication after it.
      if (ma >= numref::two128() || mb >= numref::two128()) {
        EXPECT_EQ(rc, QN_NUMERIC_OVERFLOW);
        EXPECT_TRUE(same(r, a));
        continue;
      }
      Big x = a.sign == 0 ? -ma : ma;
      Big y = b.sign == 0 ? -mb : mb;
      Big sum = negate ? Big(x - y) : Big(x + y);
      Big abs_sum = sum < 0 ? Big(-sum) : sum;
      EXPECT_EQ(rc, abs_sum >= numref::two128() ? -2 : 0);
      // Two aligned magnitudes can add up to almost 2^129; the reference keeps the low 128 bits,
      // as the overflowing call does.
      EXPECT_EQ(mag(r), abs_sum % numref::two128());
      EXPECT_EQ(r.scale, s);
      // The sign depends on the stored bits too: a sum of -2^128 leaves zero, which must be
      // positive.
      EXPECT_EQ(r.sign, (sum < 0 && abs_sum % numref::two128() != 0) ? 0 : 1);
    }

    // Multiplication.
    int ps = a.scale + b.scale;
    SQL_NUMERIC_STRUCT p = a;
    int prc = mult_numeric(&p, &b);
    if (ps < -128 || ps > 127) {
      EXPECT_EQ(prc, -2);
      EXPECT_TRUE(same(p, a));
    } else {
      Big prod = mag(a) * mag(b);
      EXPECT_EQ(prc, prod >= numref::two128() ? -2 : 0);
      EXPECT_EQ(mag(p), prod % numref::two128());
      EXPECT_EQ(p.scale, ps);
      EXPECT_EQ(p.sign, (a.sign == 0) != (b.sign == 0) && mag(p) != 0 ? 0 : 1);
    }

    // Division: round(ma x 10^sb / mb) half to even.
    if (mag(b) == 0) continue;
    // The scale of a cancels out, because the quotient is stored at that same scale. For 1.0 / 0.3
    // this gives 10 * 10 / 3 = 33, read as 3.3. A negative scale of b multiplies the divisor
    // instead, so both sides stay whole numbers.
    Big n = mag(a), d = mag(b);
    if (b.scale >= 0)
      n *= numref::pow10(b.scale);
    else
      d *= numref::pow10(-b.scale);
    Big q = n / d, rem = n % d;
    // Comparing twice the remainder with the divisor avoids fractions. 5 / 2 gives q 2, remainder
    // 1, a tie with q even, so 2 stays; 7 / 2 gives 3, which is odd, so it becomes 4.
    if (2 * rem > d || (2 * rem == d && (q & 1) != 0)) ++q;
    SQL_NUMERIC_STRUCT r = a;
    int drc = div_numeric(&r, &b, nullptr);
    // Checked after rounding, so a quotient that only rounds up to 2^128 also counts as overflow.
    if (q >= numref::two128()) {
      EXPECT_EQ(drc, -2);
      EXPECT_TRUE(same(r, a));
    } else {
      ASSERT_EQ(drc, 0);
      EXPECT_EQ(mag(r), q);
      EXPECT_EQ(r.scale, a.scale);
      EXPECT_EQ(r.sign, (a.sign == 0) != (b.sign == 0) && q != 0 ? 0 : 1);
    }
  }
}

// Quotients whose operands, at a common scale, need more than 128 bits:
// divisors of every width against wide dividends.
TEST(DivNumeric, WideQuotientsAgreeWithTheReference) {
  const uint64_t seed = 5150;
  numref::Gen g(seed);
  for (int i = 0; i < 3000; ++i) {
    Big ma = g.magnitude(128);
    Big mb = g.magnitude(128);
    // A zero divisor would make the reference division below invalid, and the tests above cover
    // that case.
    if (mb == 0) mb = 1;
    // One round in four takes a scale from -127 to 0, the others 0 to 127. The cast comes before
    // the minus, since negating the unsigned random value would wrap.
    int sb = (i % 4 == 0) ? -static_cast<int>(g.rng() % 128) : static_cast<int>(g.rng() % 128);
    // The scale of a does not enter the expected magnitude, so it may vary freely without changing
    // q.
    SQL_NUMERIC_STRUCT a = make(ma, static_cast<int>(g.rng() % 40), g.sign());
    SQL_NUMERIC_STRUCT b = make(mb, sb, g.sign());
    SCOPED_TRACE(testing::Message() << "seed " << seed << " iteration " << i << ": " << ma << " / "
                                    << mb << " scale " << sb);
    Big n = ma, d = mb;
    if (sb >= 0)
      n *= numref::pow10(sb);
    else
      d *= numref::pow10(-sb);
    Big q = n / d, rem = n % d;
    // The same half-to-even rule as in the test above, on numerators that can exceed 500 bits: 128
    // bits times 10^127.
    if (2 * rem > d || (2 * rem == d && (q & 1) != 0)) ++q;
    SQL_NUMERIC_STRUCT r = a;
    int rc = div_numeric(&r, &b, nullptr);
    if (q >= numref::two128()) {
      EXPECT_EQ(rc, QN_NUMERIC_OVERFLOW);
      // A quotient that does not fit must leave every byte of r as it was.
      EXPECT_TRUE(same(r, a));
    } else {
      ASSERT_EQ(rc, QN_OK);
      EXPECT_EQ(mag(r), q);
    }
  }
}

}  // namespace
