// The numeric scalar functions: results and their types, NULL propagation,
// domain and range errors, ABS by type, MOD, RAND's generator, ROUND and
// TRUNCATE against an exact decimal reference.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "functions/functions_fixture.h"
#include "qnsupp/functions.h"
#include "qnsupp/numeric.h"

namespace {

using Handler = qn_function_handler;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.14159;

// The reference for ROUND and TRUNCATE of a double: its exact decimal
// expansion as printf writes it (every double has at most 1074 digits after
// the point), cut at place n in decimal (halves away from zero for ROUND),
// read back with strtod. A zero is +0.
double decimal_reference(double x, int32_t n, bool round) {
  // The expansion printed below stops after 1100 decimals, so a place past that would leave kept
  // with fewer digits than the exponent assumes. No double has digits that far out, so x itself is
  // the answer, with -0 turned into +0.
  if (n >= 1100) return x == 0 ? 0.0 : x;
  // The largest finite double has 309 digits before the point; with the point, 1100 decimals and
  // the terminator that is 1411 bytes.
  static char expansion[1500];
  // x must be finite: an infinity or NaN prints without a point, and the split below depends on
  // finding one. The sign is dropped here and put back when the text is built.
  std::snprintf(expansion, sizeof expansion, "%.1100f", std::fabs(x));
  const std::string s = expansion;
  const size_t point = s.find('.');
  const std::string digits = s.substr(0, point) + s.substr(point + 1);
  // For 1234.567 the point is at 4: n = 1 keeps 5 digits, "12345", and n = -2 keeps 2, "12". Zero
  // or a negative count means the place lies at or left of the leading digit.
  const long keep = static_cast<long>(point) + n;  // digits left of place n's end
  // The leading 0 gives a carry somewhere to go: 9.99 at place 1 holds "099", which rounds up to
  // "100" and reads back as 100e-1 = 10. It also stands for the value when no digit is kept.
  std::string kept = "0";
  if (keep > 0) kept += digits.substr(0, static_cast<size_t>(keep));
  // With keep at 0 the first cut digit is the leading one, so 7 at place -1 sees '7' and rounds to
  // 10. With keep below 0 the place is further left and the digit there is 0, so 7 at place -2
  // gives 0.
  const char first_cut = keep >= 0 && keep < static_cast<long>(digits.size())
                             ? digits[static_cast<size_t>(keep)]
                             : '0';
  // One digit settles it because the expansion is exact: 5 or more means the cut part is at least
  // half a unit, and a tie goes up in magnitude, hence away from zero.
  if (round && first_cut >= '5') {
    // Carries through trailing nines; the loop stops at the leading 0 at the latest.
    size_t i = kept.size() - 1;
    while (kept[i] == '9') kept[i--] = '0';
    kept[i]++;
  }
  // The kept digits form a whole number scaled by 10^-n, so the only binary rounding is the one
  // strtod makes. The negation is done in 64 bits because -INT32_MIN does not fit in 32.
  const std::string text = (x < 0 ? "-" : "") + kept + "e" + std::to_string(-int64_t{n});
  const double r = std::strtod(text.c_str(), nullptr);
  // -0 == 0 holds, so a negative value cut to nothing comes out as +0.
  return r == 0 ? 0.0 : r;
}

class NumericFunctions : public qntest::FunctionFixture {
 protected:
  // Compares ROUND and TRUNCATE with the reference over count draws of (x, n).
  template <typename Draw>
  void expect_exact_places(Handler h, bool round, uint64_t seed, int count, Draw draw) {
    // A failure prints the seed and the draw index, which together identify the case to replay.
    std::mt19937_64 gen(seed);
    // Both argument nodes are reused, since nodes are released only with memory and the draws run
    // into thousands. Each draw writes straight into their data fields.
    Value *x = dbl(0);
    Value *n = num(0);
    int wrong = 0;
    for (int i = 0; i < count; i++) {
      draw(gen, &x->data.double_value, &n->data.int_value);
      const double expected = decimal_reference(x->data.double_value, n->data.int_value, round);
      const double r = call_double(h, {x, n});
      // The bytes are compared because == would accept -0 for +0. The counter moves on every
      // mismatch, but only the first five are printed; the final check reports the total.
      if (std::memcmp(&r, &expected, sizeof r) != 0 && wrong++ < 5)
        ADD_FAILURE() << (round ? "ROUND(" : "TRUNCATE(") << std::hexfloat << x->data.double_value
                      << std::defaultfloat << ", " << n->data.int_value << ") = " << r
                      << ", expected " << expected << " (seed " << seed << ", draw " << i << ")";
    }
    EXPECT_EQ(wrong, 0) << "seed " << seed;
  }

  // An exact numeric value: sign, decimal digits of its magnitude, scale.
  Value *numeric_value(bool negative, uint64_t magnitude, int scale) {
    // The value is magnitude * 10^-scale: 2675 at scale 3 is 2.675, and 15 at scale -2 is 1500.
    // The scale and precision go into both the node and the numeric structure, so the two agree.
    Value *v = make(VT_NUMERIC);
    v->data.numeric_value.precision = 38;
    v->data.numeric_value.scale = static_cast<SQLSCHAR>(scale);
    // In the ODBC numeric structure a sign of 1 means positive and 0 negative.
    v->data.numeric_value.sign = negative ? 0 : 1;
    // The magnitude is stored low byte first: 2675 is 0x0A73, so val[0] is 0x73 and val[1] is
    // 0x0A. The upper eight of the sixteen bytes stay zero from make().
    for (int i = 0; i < 8; i++)
      v->data.numeric_value.val[i] = static_cast<SQLCHAR>(magnitude >> (8 * i));
    v->precision = 38;
    v->scale = scale;
    return v;
  }

  // The shared check, and the statement's header left SQL_ERROR as well.
  void expect_error(Handler h, std::vector<Value *> args, const char *sqlstate,
                    const char *message) {
    // The qualified name is needed: this method hides the base one, and an unqualified call would
    // call itself. The base checks the context's return code but not the header's.
    FunctionFixture::expect_error(h, std::move(args), sqlstate, message);
    EXPECT_EQ(header->return_code, SQL_ERROR);
  }
};

// The tolerance of EXPECT_DOUBLE_EQ, 4 units in the last place, leaves room for a handler to
// compute in another order than the expected column. The DEGREES row also fixes the constant: with
// full pi, 3.14159 radians would be about 179.99985 degrees.
TEST_F(NumericFunctions, DoubleResults) {
  struct Case {
    const char *what;
    Handler h;
    double x, y;  // y only for the two-argument functions
    double expected;
  } cases[] = {
      {"ACOS(1)", func_acos, 1, 0, 0},
      {"ACOS(-1)", func_acos, -1, 0, std::acos(-1.0)},
      {"ASIN(1)", func_asin, 1, 0, std::asin(1.0)},
      {"ATAN(1)", func_atan, 1, 0, std::atan(1.0)},
      {"ATAN2(1, -1)", func_atan2, 1, -1, std::atan2(1.0, -1.0)},  // y first
      {"COS(0)", func_cos, 0, 0, 1},
      {"COT(1)", func_cot, 1, 0, 1 / std::tan(1.0)},
      {"DEGREES(3.14159)", func_degrees, kPi, 0, 180},
      {"RADIANS(180)", func_radians, 180, 0, kPi},
      {"EXP(0)", func_exp, 0, 0, 1},
      {"LOG(e)", func_log, std::exp(1.0), 0, 1},
      {"LOG10(1000)", func_log10, 1000, 0, 3},
      {"SIN(0)", func_sin, 0, 0, 0},
      {"SQRT(0)", func_sqrt, 0, 0, 0},
      {"SQRT(2)", func_sqrt, 2, 0, std::sqrt(2.0)},
      {"TAN(1)", func_tan, 1, 0, std::tan(1.0)},
      {"POWER(2, 10)", func_power, 2, 10, 1024},
      {"POWER(2, 0.5): the exponent loses its fraction", func_power, 2, 0.5, 1},
      {"POWER(2, -1)", func_power, 2, -1, 0.5},
  };
  for (const Case &c : cases) {
    // Only these two functions get y, so every other handler is called with exactly one argument.
    const bool two = c.h == func_atan2 || c.h == func_power;
    std::vector<Value *> args{dbl(c.x)};
    if (two) args.push_back(dbl(c.y));
    EXPECT_DOUBLE_EQ(call_double(c.h, args), c.expected) << c.what;
  }
}

TEST_F(NumericFunctions, ArgumentsOfAnyTypeAreReadAsNumbers) {
  EXPECT_DOUBLE_EQ(call_double(func_sqrt, {text("16")}), 4);
  EXPECT_DOUBLE_EQ(call_double(func_cos, {num(0)}), 1);
  EXPECT_DOUBLE_EQ(call_double(func_power, {big(3), text("2")}), 9);
  // Each operand loses its fraction before the division: rounding them would give 8 mod 3 = 2, and
  // a floating remainder would be 1.5.
  EXPECT_EQ(call_int(func_mod, {dbl(7.9), dbl(3.2)}), 1);  // 7 mod 3
}

TEST_F(NumericFunctions, PiHasFiveDecimals) {
  Value *r = call(func_pi, {});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->value_type, VT_DOUBLE);
  // Exact equality, so a more precise pi fails here.
  EXPECT_EQ(r->data.double_value, 3.14159);
}

// The NaN rows matter because NaN makes every ordered comparison false: a test written as x < -1
// || x > 1 would let it through.
TEST_F(NumericFunctions, DomainErrors) {
  struct Case {
    const char *what;
    Handler h;
    double x;
  } cases[] = {
      {"ACOS(1.5)", func_acos, 1.5},  {"ACOS(-1.01)", func_acos, -1.01},
      {"ACOS(NaN)", func_acos, kNaN}, {"ASIN(2)", func_asin, 2},
      {"ASIN(NaN)", func_asin, kNaN}, {"LOG(0)", func_log, 0},
      {"LOG(-1)", func_log, -1},      {"LOG(NaN)", func_log, kNaN},
      {"LOG10(0)", func_log10, 0},    {"LOG10(NaN)", func_log10, kNaN},
      {"SQRT(-1)", func_sqrt, -1},    {"SQRT(NaN)", func_sqrt, kNaN},
      {"COT(0)", func_cot, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Records pile up on the statement from case to case, which is fine because expect_error
    // compares the count with the one before its own call.
    expect_error(c.h, {dbl(c.x)}, "HY000", "DOMAIN error");
  }
}

// Every NULL passed is a VT_DOUBLE, so the VT_INTEGER rows show that the result type comes from
// the function, not the argument. ABS is left out because its NULL takes the argument's type,
// which has its own test.
TEST_F(NumericFunctions, NullInAnyPositionGivesNullOfTheResultType) {
  struct Case {
    Handler h;
    int args;
    int32_t type;
  } cases[] = {
      {func_acos, 1, VT_DOUBLE},     {func_asin, 1, VT_DOUBLE},     {func_atan, 1, VT_DOUBLE},
      {func_atan2, 2, VT_DOUBLE},    {func_ceiling, 1, VT_INTEGER}, {func_cos, 1, VT_DOUBLE},
      {func_cot, 1, VT_DOUBLE},      {func_degrees, 1, VT_DOUBLE},  {func_exp, 1, VT_DOUBLE},
      {func_floor, 1, VT_INTEGER},   {func_log, 1, VT_DOUBLE},      {func_log10, 1, VT_DOUBLE},
      {func_mod, 2, VT_INTEGER},     {func_power, 2, VT_DOUBLE},    {func_radians, 1, VT_DOUBLE},
      {func_rand, 1, VT_DOUBLE},     {func_round, 2, VT_DOUBLE},    {func_sign, 1, VT_INTEGER},
      {func_sin, 1, VT_DOUBLE},      {func_sqrt, 1, VT_DOUBLE},     {func_tan, 1, VT_DOUBLE},
      {func_truncate, 2, VT_DOUBLE},
  };
  for (const Case &c : cases) {
    for (int pos = 0; pos < c.args; pos++) {
      std::vector<Value *> args;
      // A value that would fail every domain check and divide by zero, so
      // only NULL propagation can make the call succeed.
      for (int i = 0; i < c.args; i++) args.push_back(i == pos ? null_of(VT_DOUBLE) : dbl(0));
      // Called without jumped, so taking the error exit is itself a failure.
      Value *r = call(c.h, args);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->null_indicator, SQL_NULL_DATA) << "position " << pos;
      EXPECT_EQ(r->value_type, c.type) << "position " << pos;
    }
  }
}

// The rows at the 32-bit limits show that the range applies to the result, not the argument:
// -2147483648.5 is below INT32_MIN, yet its ceiling is exactly INT32_MIN. NaN is neither above nor
// equal to zero, and SIGN is expected to give -1 for it.
TEST_F(NumericFunctions, CeilingFloorAndSign) {
  struct Case {
    const char *what;
    Handler h;
    double x;
    int32_t expected;
  } cases[] = {
      {"CEILING(2.1)", func_ceiling, 2.1, 3},
      {"CEILING(-2.1)", func_ceiling, -2.1, -2},
      {"CEILING(5)", func_ceiling, 5, 5},
      {"CEILING(-2147483648.5)", func_ceiling, -2147483648.5, INT32_MIN},
      {"FLOOR(-2.1)", func_floor, -2.1, -3},
      {"FLOOR(2.9)", func_floor, 2.9, 2},
      {"FLOOR(2147483647.5)", func_floor, 2147483647.5, INT32_MAX},
      {"SIGN(-0.1)", func_sign, -0.1, -1},
      {"SIGN(0)", func_sign, 0, 0},
      {"SIGN(-0.0)", func_sign, -0.0, 0},
      {"SIGN(3)", func_sign, 3, 1},
      {"SIGN(NaN)", func_sign, kNaN, -1},
  };
  for (const Case &c : cases) EXPECT_EQ(call_int(c.h, {dbl(c.x)}), c.expected) << c.what;
}

// The finite rows near the limits miss the range by one: the ceiling of 2147483647.5 is
// 2147483648, which is also the magnitude of INT32_MIN. NaN and infinity have no integer value at
// all, and converting them in C++ would be undefined.
TEST_F(NumericFunctions, IntegerResultsOutsideTheRangeAreErrors) {
  struct Case {
    const char *what;
    Handler h;
    Value *x;
  } cases[] = {
      {"CEILING(2147483647.5)", func_ceiling, dbl(2147483647.5)},
      {"CEILING(1e300)", func_ceiling, dbl(1e300)},
      {"CEILING(NaN)", func_ceiling, dbl(kNaN)},
      {"FLOOR(-2147483648.5)", func_floor, dbl(-2147483648.5)},
      {"FLOOR(-inf)", func_floor, dbl(-std::numeric_limits<double>::infinity())},
      {"ABS(INT32_MIN)", func_abs, num(INT32_MIN)},
      {"ABS(INT64_MIN)", func_abs, big(INT64_MIN)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    expect_error(c.h, {c.x}, "22003", "Numeric value out of range");
  }
}

// INT32_MIN mod -1 is mathematically 0, but the plain C++ expression is undefined because the
// quotient does not fit. INT32_MIN mod INT32_MAX is -1, since -2147483648 = -1 * 2147483647 - 1.
TEST_F(NumericFunctions, ModTakesTheDividendsSign) {
  struct Case {
    int32_t a, b, expected;
  } cases[] = {
      {7, 3, 1}, {-7, 3, -1},        {7, -3, 1},         {-7, -3, -1},
      {6, 3, 0}, {INT32_MIN, -1, 0}, {INT32_MAX, -1, 0}, {INT32_MIN, INT32_MAX, -1},
      {0, 5, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(call_int(func_mod, {num(c.a), num(c.b)}), c.expected) << c.a << " mod " << c.b;
  expect_error(func_mod, {num(7), num(0)}, "22012", "Division by zero");
}

// The first row tells the widths apart: 9000000000 mod 7 is 5, while 410065408 mod 7 is 4. In the
// bigint mod bigint row, 26999999999 - 2 * 9000000000 leaves 8999999999, too large for an integer,
// so the type becomes VT_BIGINT.
TEST_F(NumericFunctions, ModOfWideIntegersKeepsTheirHighBits) {
  // 9000000000 is 2 * 2^32 + 410065408: read in 32 bits it has another
  // remainder. Results that fit stay integers; a wide divisor may leave a
  // wide remainder.
  Value *wide_numeric = make(VT_NUMERIC);
  wide_numeric->precision = 10;
  ASSERT_EQ(string_to_numeric("9000000000", &wide_numeric->data.numeric_value, 10, 0), 0);
  struct Case {
    const char *what;
    Value *a, *b;
    int32_t type;
    int64_t expected;
  } cases[] = {
      {"bigint mod int", big(9000000000), num(7), VT_INTEGER, 5},
      {"negative bigint mod int", big(-9000000000), num(7), VT_INTEGER, -5},
      {"numeric mod int", wide_numeric, num(7), VT_INTEGER, 5},
      {"int mod bigint", num(7), big(9000000000), VT_INTEGER, 7},
      {"bigint mod bigint", big(26999999999), big(9000000000), VT_BIGINT, 8999999999},
      {"INT64_MAX mod bigint", big(INT64_MAX), big(9000000000), VT_INTEGER, 1854775807},
      {"INT64_MIN mod -1", big(INT64_MIN), big(-1), VT_INTEGER, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Value *r = call(func_mod, {c.a, c.b});
    ASSERT_NE(r, nullptr);
    // The type must be settled first, because it selects which member of data is read next.
    ASSERT_EQ(r->value_type, c.type);
    EXPECT_EQ(c.type == VT_BIGINT ? r->data.bigint_value : r->data.int_value, c.expected);
  }
  expect_error(func_mod, {big(9000000000), big(0)}, "22012", "Division by zero");
}

TEST_F(NumericFunctions, AbsKeepsTheArgumentsType) {
  Value *r = call(func_abs, {num(-5)});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->value_type, VT_INTEGER);
  EXPECT_EQ(r->data.int_value, 5);

  r = call(func_abs, {num(INT32_MAX)});
  EXPECT_EQ(r->data.int_value, INT32_MAX);

  r = call(func_abs, {dbl(-0.5)});
  EXPECT_EQ(r->value_type, VT_DOUBLE);
  EXPECT_EQ(r->data.double_value, 0.5);
  // ABS of -0.0 therefore keeps its sign bit, unlike ROUND and TRUNCATE, which give +0.
  r = call(func_abs, {dbl(-0.0)});  // only x < 0 is negated
  EXPECT_TRUE(std::signbit(r->data.double_value));
  r = call(func_abs, {dbl(kNaN)});
  EXPECT_TRUE(std::isnan(r->data.double_value));

  // The low 32 bits of 2^40 are all zero, so handling it as a 32-bit integer would give 0.
  r = call(func_abs, {big(-(int64_t{1} << 40))});
  EXPECT_EQ(r->value_type, VT_BIGINT);
  EXPECT_EQ(r->data.bigint_value, int64_t{1} << 40);
  r = call(func_abs, {big(INT64_MAX)});
  EXPECT_EQ(r->data.bigint_value, INT64_MAX);
}

TEST_F(NumericFunctions, AbsOfANumericSetsOnlyTheSign) {
  Value *x = make(VT_NUMERIC);
  x->precision = 5;
  x->scale = 2;
  ASSERT_EQ(string_to_numeric("-12.30", &x->data.numeric_value, 5, 0), 0);
  // Makes sure the argument really starts negative; otherwise the sign check on the result would
  // prove nothing.
  ASSERT_EQ(x->data.numeric_value.sign, 0);
  Value *r = call(func_abs, {x});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->value_type, VT_NUMERIC);
  EXPECT_EQ(r->precision, 5);
  EXPECT_EQ(r->scale, 2);
  EXPECT_EQ(r->data.numeric_value.sign, 1);
  EXPECT_EQ(r->data.numeric_value.scale, x->data.numeric_value.scale);
  EXPECT_EQ(r->data.numeric_value.precision, x->data.numeric_value.precision);
  EXPECT_EQ(std::memcmp(r->data.numeric_value.val, x->data.numeric_value.val, 16), 0);
  EXPECT_EQ(x->data.numeric_value.sign, 0) << "the argument is not changed";
}

// No result here means a null pointer, not a NULL value node, with neither an error exit nor a
// record. That holds for '-5' too, although SQRT accepts text such as '16'.
TEST_F(NumericFunctions, AbsOfOtherTypesHasNoResult) {
  const int before = header->record_count;
  EXPECT_EQ(call(func_abs, {text("-5")}), nullptr);
  EXPECT_EQ(call(func_abs, {make(VT_DATE)}), nullptr);
  EXPECT_EQ(header->record_count, before);
}

// VT_CHAR belongs in the list: a NULL of that type gets a result node although a non-NULL text
// gets none.
TEST_F(NumericFunctions, AbsOfNullKeepsTheArgumentsType) {
  for (int32_t type : {VT_INTEGER, VT_DOUBLE, VT_NUMERIC, VT_BIGINT, VT_CHAR}) {
    Value *r = call(func_abs, {null_of(type)});
    ASSERT_NE(r, nullptr) << type;
    EXPECT_EQ(r->value_type, type);
    EXPECT_EQ(r->null_indicator, SQL_NULL_DATA);
  }
}

// Several rows defeat floor(x + 0.5): for 0.49999999999999994 the sum rounds to 1, and for 2^52 +
// 1 it rounds to the next even integer. ROUND(1.7e308, -308) would be 2e308, beyond the largest
// double, so infinity is expected without an error. The smallest double is about 4.94e-324: place
// 324 rounds it to 5e-324, which reads back as the same double, while place 323 cuts a 4 and
// leaves 0.
TEST_F(NumericFunctions, RoundAndTruncate) {
  struct Case {
    const char *what;
    Handler h;
    double x;
    int32_t n;
    double expected;
  } cases[] = {
      {"ROUND(2.5, 0)", func_round, 2.5, 0, 3},
      {"ROUND(-2.5, 0): halves away from zero", func_round, -2.5, 0, -3},
      {"ROUND(-2.7, 0)", func_round, -2.7, 0, -3},
      {"ROUND(-2.2, 0)", func_round, -2.2, 0, -2},
      {"ROUND(1234.567, 1)", func_round, 1234.567, 1, 1234.6},
      {"ROUND(1250, -2)", func_round, 1250, -2, 1300},
      {"ROUND(-1250, -2)", func_round, -1250, -2, -1300},
      {"ROUND(1249, -2)", func_round, 1249, -2, 1200},
      {"ROUND(0.49999999999999994, 0)", func_round, 0.49999999999999994, 0, 0},
      {"ROUND(2^52 + 1, 0)", func_round, 4503599627370497.0, 0, 4503599627370497.0},
      {"ROUND(1e300, 10): no digit at that place", func_round, 1e300, 10, 1e300},
      {"ROUND(1.5, 400)", func_round, 1.5, 400, 1.5},
      {"ROUND(0, 400)", func_round, 0, 400, 0},
      {"ROUND(123, -400)", func_round, 123, -400, 0},
      {"TRUNCATE(-2.7, 0)", func_truncate, -2.7, 0, -2},
      {"TRUNCATE(2.7, 0)", func_truncate, 2.7, 0, 2},
      {"TRUNCATE(1234.567, -2)", func_truncate, 1234.567, -2, 1200},
      {"TRUNCATE(1.23, 1)", func_truncate, 1.23, 1, 1.2},
      {"TRUNCATE(-1.239, 2)", func_truncate, -1.239, 2, -1.23},
      {"TRUNCATE(1e300, 5)", func_truncate, 1e300, 5, 1e300},
      {"TRUNCATE(5, -400)", func_truncate, 5, -400, 0},
      // x * 100 rounds to a whole double here, yet x has digits past place 2.
      {"ROUND(5929700191386.0205, 2)", func_round, 5929700191386.0205, 2, 5929700191386.02},
      {"TRUNCATE(5929700191386.0205, 2)", func_truncate, 5929700191386.0205, 2, 5929700191386.02},
      // Spacing 0.125: 562949953421312.8 is nearer .75 than .875.
      {"TRUNCATE(2^49 + 0.875, 1)", func_truncate, 562949953421312.875, 1, 562949953421312.75},
      {"ROUND(1.7e308, -308): past the range", func_round, 1.7e308, -308, HUGE_VAL},
      // The doubles nearest these decimals lie just below them.
      {"TRUNCATE(0.29, 2)", func_truncate, 0.29, 2, 0.28},
      {"ROUND(1.005, 2)", func_round, 1.005, 2, 1},
      {"ROUND(2.675, 2)", func_round, 2.675, 2, 2.67},
      {"ROUND(0.285, 2)", func_round, 0.285, 2, 0.28},
      {"TRUNCATE(4.35, 2)", func_truncate, 4.35, 2, 4.34},
      {"ROUND(0.5, INT32_MIN)", func_round, 0.5, INT32_MIN, 0},
      {"ROUND(4.9e-324, 324): 5e-324", func_round, 4.9e-324, 324, 4.9e-324},
      {"ROUND(4.9e-324, 323)", func_round, 4.9e-324, 323, 0},
  };
  for (const Case &c : cases) {
    const double r = call_double(c.h, {dbl(c.x), num(c.n)});
    EXPECT_EQ(r, c.expected) << c.what;
    // EXPECT_EQ treats -0 and +0 as equal, so the sign bit needs its own check.
    if (c.expected == 0) {
      EXPECT_FALSE(std::signbit(r)) << c.what << " gives +0";
    }
  }
  EXPECT_FALSE(std::signbit(call_double(func_round, {dbl(-0.4), num(0)})));
  EXPECT_FALSE(std::signbit(call_double(func_truncate, {dbl(-0.5), num(0)})));
  // NaN never equals itself, so it cannot be a row of the table. Both NaN and infinity must come
  // through without an error.
  EXPECT_TRUE(std::isnan(call_double(func_round, {dbl(kNaN), num(2)})));
  EXPECT_TRUE(std::isinf(call_double(func_truncate, {dbl(-HUGE_VAL), num(2)})));
}

TEST_F(NumericFunctions, RoundAndTruncateAreExactInDecimal) {
  const uint64_t seed = 20260101;
  // Where x * 100 so often rounds to a whole double.
  auto wide_cents = [](std::mt19937_64 &g, double *x, int32_t *n) {
    *x = std::uniform_real_distribution<double>(1e13, 1e14)(g);
    *n = 2;
  };
  // Magnitudes from 1e-30 to 1e300, either sign, places around them.
  auto magnitudes = [](std::mt19937_64 &g, double *x, int32_t *n) {
    // The leading digit of x sits at place -decade, so n runs from three places left of it to
    // twenty right of it, past the 17 significant digits that identify a double. For decade 2, x
    // lies between 100 and 1000 and n between -5 and 18.
    const int decade = std::uniform_int_distribution<int>(-30, 300)(g);
    const double m = std::uniform_real_distribution<double>(1.0, 10.0)(g);
    *x = (g() & 1 ? -m : m) * std::pow(10.0, decade);
    *n = std::uniform_int_distribution<int>(-decade - 3, -decade + 20)(g);
  };
  // Any finite double (subnormals included), any place that can cut it.
  auto any_bits = [](std::mt19937_64 &g, double *x, int32_t *n) {
    uint64_t bits = 0;
    // Redraws infinities and NaN, which decimal_reference cannot split.
    do {
      bits = g();
      std::memcpy(x, &bits, sizeof *x);
    } while (!std::isfinite(*x));
    *n = std::uniform_int_distribution<int>(-330, 1080)(g);
  };
  // Halves and short decimals, where the tie rule decides.
  auto halves = [](std::mt19937_64 &g, double *x, int32_t *n) {
    // Undoubled, x has its last digit, a 5, one place past n: k = 12 with n = 1 gives 1.25, an
    // exact tie that ROUND takes to 1.3. Doubled, it becomes 2.5, which has nothing past place n.
    const int k = std::uniform_int_distribution<int>(-100000, 100000)(g);
    *n = std::uniform_int_distribution<int>(0, 3)(g);
    *x = (k + 0.5) / std::pow(10.0, *n) * (g() & 1 ? 1 : 2);
  };
  // Short decimals as a parser reads them, cut near their last digit.
  auto decimals = [](std::mt19937_64 &g, double *x, int32_t *n) {
    // n runs from two places before the last written digit to one after it. k = 29 and m = 2 gives
    // 0.29, whose double lies just below, so TRUNCATE at place 2 must give 0.28.
    const long k = std::uniform_int_distribution<long>(-10000000, 10000000)(g);
    const int m = std::uniform_int_distribution<int>(0, 8)(g);
    *x = std::strtod((std::to_string(k) + "e-" + std::to_string(m)).c_str(), nullptr);
    *n = m - std::uniform_int_distribution<int>(-1, 2)(g);
  };
  // Each family has its own seed offset, and both functions see the same draws.
  for (bool round : {true, false}) {
    Handler h = round ? func_round : func_truncate;
    expect_exact_places(h, round, seed + 4, 3000, decimals);
    expect_exact_places(h, round, seed, 4000, wide_cents);
    expect_exact_places(h, round, seed + 1, 3000, magnitudes);
    expect_exact_places(h, round, seed + 2, 1500, any_bits);
    expect_exact_places(h, round, seed + 3, 2000, halves);
  }
}

// These types hold exact decimals, so the cut must come before the conversion to double.
// Converting first would turn 9007199254740999 into 9007199254741000, and truncating at place -1
// would leave that unchanged instead of giving 9007199254740990. The zero row has its sign set to
// negative and must still give +0.
TEST_F(NumericFunctions, RoundAndTruncateCutExactValuesInTheirOwnDigits) {
  struct Case {
    const char *what;
    Handler h;
    Value *x;
    int32_t n;
    double expected;
  } cases[] = {
      // As a double 2.675 is 2.67499999...; the numeric is exactly 2.675.
      {"ROUND(2.675 numeric, 2)", func_round, numeric_value(false, 2675, 3), 2, 2.68},
      {"ROUND(-2.5 numeric, 0)", func_round, numeric_value(true, 25, 1), 0, -3},
      {"TRUNCATE(-1.239 numeric, 2)", func_truncate, numeric_value(true, 1239, 3), 2, -1.23},
      {"ROUND(12.30 numeric, 5): nothing cut", func_round, numeric_value(false, 1230, 2), 5, 12.3},
      {"ROUND(1.5E3 numeric, -3)", func_round, numeric_value(false, 15, -2), -3, 2000},
      {"ROUND(0 numeric, 1)", func_round, numeric_value(true, 0, 2), 1, 0},
      // As a double 9007199254740999 is 9007199254741000.
      {"TRUNCATE(9007199254740999 bigint, -1)", func_truncate, big(9007199254740999), -1,
       9007199254740990.0},
      {"ROUND(INT64_MIN, -18)", func_round, big(INT64_MIN), -18, -9e18},
      {"ROUND(-15 integer, -1)", func_round, num(-15), -1, -20},
      {"TRUNCATE('12.345' text, 1)", func_truncate, text("12.345"), 1, 12.3},
  };
  for (const Case &c : cases) {
    const double r = call_double(c.h, {c.x, num(c.n)});
    EXPECT_EQ(r, c.expected) << c.what;
    if (c.expected == 0) {
      EXPECT_FALSE(std::signbit(r)) << c.what << " gives +0";
    }
  }
  // All sixteen bytes of the magnitude count: 2^64 + 5 at scale 1.
  Value *wide = numeric_value(false, 5, 1);
  // Byte 8 is worth 2^64. If only the low eight bytes were read, the value would be 0.5 and
  // truncate to 0.
  wide->data.numeric_value.val[8] = 1;
  EXPECT_EQ(call_double(func_truncate, {wide, num(0)}), 1844674407370955161.0);
}

// The handler and the test share the process-wide std::rand state, so the order of calls matters:
// both handler values are drawn before the test reseeds to replay them.
TEST_F(NumericFunctions, RandFollowsTheGeneratorAndItsSeed) {
  const double first = call_double(func_rand, {num(5)});
  EXPECT_EQ(call_double(func_rand, {num(5)}), first) << "reseeding repeats the value";
  const double second = call_double(func_rand, {});
  // The same sequence, independently: a NULL seed does not reseed.
  std::srand(5);
  EXPECT_EQ(first, static_cast<double>(std::rand()));
  EXPECT_EQ(second, static_cast<double>(std::rand()));
  const double third_expected = static_cast<double>(std::rand());
  // Rewinds to just after the second value. If the NULL call reseeded or drew a number, the next
  // RAND() would not match third_expected.
  std::srand(5);
  std::rand();
  std::rand();
  Value *r = call(func_rand, {null_of(VT_INTEGER)});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->null_indicator, SQL_NULL_DATA);
  EXPECT_EQ(call_double(func_rand, {}), third_expected);
  // Results are whole numbers from 0 to RAND_MAX, not fractions between 0 and 1.
  for (int i = 0; i < 100; i++) {
    const double x = call_double(func_rand, {});
    EXPECT_EQ(x, std::floor(x));
    EXPECT_GE(x, 0);
    EXPECT_LE(x, RAND_MAX);
  }
}

TEST_F(NumericFunctions, TooFewArgumentsGiveNoResult) {
  struct Case {
    Handler h;
    int args;
  } cases[] = {
      {func_abs, 1},   {func_acos, 1}, {func_atan2, 2},    {func_ceiling, 1},
      {func_floor, 1}, {func_mod, 2},  {func_power, 2},    {func_round, 2},
      {func_sign, 1},  {func_sqrt, 1}, {func_truncate, 2},
  };
  for (const Case &c : cases) {
    std::vector<Value *> args;
    // Starting at 1 leaves the list one short, which is empty for the one-argument functions.
    for (int i = 1; i < c.args; i++) args.push_back(num(0));
    EXPECT_EQ(call(c.h, args), nullptr);
  }
  EXPECT_EQ(header->record_count, 0);
}

TEST_F(NumericFunctions, TheNullLiteralIsNull) {
  // make() leaves null_indicator at 0, so the type VT_NULL alone must mark the argument as NULL.
  Value *r = call(func_mod, {num(7), make(VT_NULL)});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->null_indicator, SQL_NULL_DATA);
  EXPECT_EQ(r->value_type, VT_INTEGER);
}

TEST_F(NumericFunctions, NoResultNodeGivesNullAndReportsNoMemory) {
  const std::vector<Handler> handlers = {
      func_abs,   func_acos, func_asin,    func_atan,  func_atan2,   func_ceiling,
      func_cos,   func_cot,  func_degrees, func_exp,   func_floor,   func_log,
      func_log10, func_mod,  func_pi,      func_power, func_radians, func_rand,
      func_round, func_sign, func_sin,     func_sqrt,  func_tan,     func_truncate};
  // With -1 and 0, SQRT, LOG and MOD among others would report their own error if they got that
  // far, so a lone HY001 shows that the missing node is reported first. The arguments are made
  // before memory is taken away.
  Value *x = num(-1);
  Value *y = num(0);
  for (Handler h : handlers) {
    // The report check wants exactly one record and SQL_ERROR in both places, so what the previous
    // handler left must be reset or it could hide a handler that reports nothing.
    ClearErrorHeader(header);
    ctx.return_code = 0;
    EXPECT_EQ(call_without_memory(h, {x, y}), nullptr);
    expect_no_memory_report();
  }
}

}  // namespace
