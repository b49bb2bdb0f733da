// Value comparison: value nodes and dm records, NULLs first, the left
// operand's type deciding.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "qnsupp/values.h"
#include "support/value_make.h"

namespace {

using namespace qntest;

// Reduces a result to -1, 0 or 1, so the tables fix the order of two values but not the magnitude
// a comparison returns.
int sign(int r) { return (r > 0) - (r < 0); }

// Replaces the length measured by char_value, so a value can end before its text does. "ab   x"
// with length 4 is "ab" and two blanks, which equals "ab" once padded.
Value text_of_length(const char *text, int32_t length) {
  Value v = char_value(text);
  v.length = length;
  return v;
}

// January 1 at 00:00 of the year y; year, second and fraction are the fields a case can vary.
Value timestamp_value(int y, int s, unsigned fraction) {
  Value v = blank(VT_TIMESTAMP);
  v.data.timestamp_value = {static_cast<SQLSMALLINT>(y),  1,       1, 0, 0,
                            static_cast<SQLUSMALLINT>(s), fraction};
  return v;
}

// The sign lives in its own field beside an unsigned count, so h must not be negative; minus three
// hours is hours(3, true).
Value hours(int h, bool negative = false) {
  Value v = blank(VT_INTERVAL_DS);
  v.data.interval_value.interval_type = SQL_IS_HOUR;
  v.data.interval_value.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
  v.data.interval_value.intval.day_second.hour = static_cast<SQLUINTEGER>(h);
  return v;
}

// a is the left operand and b the right. Their order matters, because the left type decides how
// both are read.
struct Case {
  const char *what;
  Value a, b;
  int want;  // sign of the result
};

// One order of doubles for both comparisons: -inf < finite < +inf < NaN,
// NaN equal to NaN, -0 equal to +0.
std::vector<Case> double_order_cases() {
  // The infinities and NaN need cases of their own: subtracting equal infinities gives NaN, and
  // the built-in operators find NaN neither less than, equal to nor greater than another double.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  return {
      {"+inf equals +inf", double_value(inf), double_value(inf), 0},
      {"-inf equals -inf", double_value(-inf), double_value(-inf), 0},
      {"-inf before +inf", double_value(-inf), double_value(inf), -1},
      {"+inf after -inf", double_value(inf), double_value(-inf), 1},
      {"-inf before the lowest finite", double_value(-inf), double_value(-DBL_MAX), -1},
      {"the largest finite before +inf", double_value(DBL_MAX), double_value(inf), -1},
      {"+inf before NaN", double_value(inf), double_value(nan), -1},
      {"NaN after -inf", double_value(nan), double_value(-inf), 1},
      {"a finite value before NaN", double_value(1.0), double_value(nan), -1},
      {"NaN after a finite value", double_value(nan), double_value(1.0), 1},
      {"NaN equals NaN", double_value(nan), double_value(nan), 0},
      {"NaNs of either sign are equal", double_value(-nan), double_value(nan), 0},
      {"-0 equals +0", double_value(-0.0), double_value(0.0), 0},
      {"doubles", double_value(-1.5), double_value(1.5), -1},
      {"equal doubles", double_value(0.5), double_value(0.5), 0},
  };
}

// Some results follow from the bytes. A missing character counts as a blank, 0x20, so "ab" sorts
// after "ab\x1f" but before "ab!". A date is compared as its literal, which starts with a brace,
// 0x7B, so the plain text "2004-01-01" sorts before it. With an integer on the left 2.7 is read as
// 2 and equals 2; with the double on the left it stays 2.7 and is greater.
std::vector<Case> value_cases() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  return {
      {"null before a value", null_value(VT_INTEGER), int_value(-5), -1},
      {"a value after null", int_value(-5), null_value(VT_INTEGER), 1},
      {"two nulls of different types", null_value(VT_CHAR), null_value(VT_DATE), 0},
      {"trailing blanks never decide", char_value("abc"), char_value("abc  "), 0},
      {"trailing blanks, other side", char_value("abc  "), char_value("abc"), 0},
      {"texts", char_value("abc"), char_value("abd"), -1},
      {"shorter text padded with blanks", char_value("ab"), char_value("ab!"), -1},
      {"shorter text padded, below a blank", char_value("ab"), char_value("ab\x1f"), 1},
      {"bytes compare unsigned", char_value("\xe9"), char_value("e"), 1},
      {"length decides the padding", text_of_length("ab", 2), text_of_length("ab   x", 4), 0},
      {"text against an integer's text", char_value("12"), int_value(12), 0},
      {"text against a date's literal", char_value("2004-01-01"), date_value(2004, 1, 1), -1},
      {"text against the date literal itself", char_value("{d'2004-01-01'}"),
       date_value(2004, 1, 1), 0},
      {"text against a binary's literal", char_value("B'0AFF'"), binary("\x0a\xff", 2), 0},
      {"text shorter than a binary's literal", char_value("B'0A"), binary("\x0a\xff", 2), -1},
      {"text longer than a binary's literal", char_value("B'0AFF'x"), binary("\x0a\xff", 2), 1},
      {"text against a value with no text form", char_value("a"), blank(VT_LONG_CHAR), 1},
      {"integer extremes", int_value(INT32_MIN), int_value(1), -1},
      {"integers without overflow", int_value(INT32_MAX), int_value(INT32_MIN), 1},
      {"bigints", bigint_value(4294967296LL), bigint_value(0), 1},
      {"bigints without overflow", bigint_value(INT64_MIN), bigint_value(INT64_MAX), -1},
      {"integer left reads the double as integer", int_value(2), double_value(2.7), 0},
      {"double left", double_value(2.7), int_value(2), 1},
      {"numerics of different scale", numeric_value("1.5"), numeric_value("1.50"), 0},
      {"numerics", numeric_value("-2"), numeric_value("1.25"), -1},
      {"numeric against +infinity", numeric_value("1000000"), double_value(inf), -1},
      {"numeric against NaN", numeric_value("-2"), double_value(nan), -1},
      {"numeric against a double", numeric_value("1.5"), double_value(1.5), 0},
      {"numeric against an integer", numeric_value("2.5"), int_value(2), 1},
      {"binary zero-extended", binary("\x01\x02", 2), binary("\x01\x02\x00", 3), 0},
      {"binary zero-extended, other side", binary("\x01\x02\x00", 3), binary("\x01\x02", 2), 0},
      {"binaries", binary("\x01\x02", 2), binary("\x01\x03", 2), -1},
      {"binary bytes unsigned", binary("\xff", 1), binary("\x01", 1), 1},
      {"shorter binary below a non-zero byte", binary("\x01", 1), binary("\x01\x05", 2), -1},
      {"binary against a non-binary holds no bytes", binary("\x01", 1), int_value(1), 1},
      {"empty binary against a non-binary", binary("", 0), double_value(3.0), 0},
      {"dates", date_value(2004, 1, 2), date_value(2004, 1, 1), 1},
      {"times", time_value(10, 0, 0), time_value(10, 0, 1), -1},
      {"timestamps by fraction", timestamp_value(2000, 5, 2), timestamp_value(2000, 5, 1), 1},
      {"equal timestamps", timestamp_value(2000, 5, 1), timestamp_value(2000, 5, 1), 0},
      {"intervals", hours(3), hours(4), -1},
      {"negative interval", hours(3, true), hours(1), -1},
      {"types without an order", blank(VT_NULL), blank(VT_NULL), 0},
      {"long types", blank(VT_LONG_BINARY), int_value(1), 0},
  };
}

TEST(CompareValues, CasesTable) {
  // The vector returned by the call lives until the loop ends, and the texts inside its values are
  // string literals, so the pointers stay valid.
  for (const Case &c : value_cases()) EXPECT_EQ(sign(compare_values(&c.a, &c.b)), c.want) << c.what;
}

// The table is shared with the compare_dm test below, so a change to the order of doubles has to
// be made in both comparisons.
TEST(CompareValues, DoublesInOneTotalOrder) {
  for (const Case &c : double_order_cases())
    EXPECT_EQ(sign(compare_values(&c.a, &c.b)), c.want) << c.what;
}

// Records of the cases, each at an odd offset so none is aligned.
struct Records {
  // value_to_dm is not told the size of its target. 64 bytes must cover the skipped byte, the
  // header and the longest data used here, the 28 bytes of an interval.
  alignas(8) unsigned char a[64], b[64];
  Records(const Value &x, const Value &y) {
    value_to_dm(a + 1, &x);
    value_to_dm(b + 1, &y);
  }
};

// The same ordering rules read from records instead of nodes. Nulls come first whatever the types,
// binary bytes compare unsigned (0x80 after 0x7F), and numerics compare by value, so 1.5 equals
// 1.50.
TEST(CompareDm, CasesTable) {
  const Case cases[] = {
      {"null record first", null_value(VT_INTEGER), int_value(1), -1},
      {"null record last", int_value(1), null_value(VT_CHAR), 1},
      {"two null records", null_value(VT_INTEGER), null_value(VT_DOUBLE), 0},
      {"texts", char_value("abc"), char_value("abd"), -1},
      {"equal texts", char_value("abc"), char_value("abc"), 0},
      {"binaries", binary("\x01\x80", 2), binary("\x01\x7f", 2), 1},
      {"integers", int_value(INT32_MIN), int_value(INT32_MAX), -1},
      {"bigints", bigint_value(INT64_MAX), bigint_value(INT64_MIN), 1},
      {"numerics of different scale", numeric_value("1.5"), numeric_value("1.50"), 0},
      {"numerics", numeric_value("10"), numeric_value("9.99"), 1},
      {"dates", date_value(1999, 12, 31), date_value(2000, 1, 1), -1},
      {"times", time_value(23, 0, 0), time_value(1, 0, 0), 1},
      {"timestamps", timestamp_value(2000, 5, 1), timestamp_value(2000, 5, 1), 0},
      {"intervals", hours(7), hours(2), 1},
      {"types without an order", blank(VT_NULL), blank(VT_NULL), 0},
  };
  for (const Case &c : cases) {
    // Built anew for each case, so no bytes of an earlier record take part.
    Records r(c.a, c.b);
    EXPECT_EQ(sign(compare_dm(r.a + 1, r.b + 1)), c.want) << c.what;
  }
}

TEST(CompareDm, DoublesInTheOrderOfCompareValues) {
  for (const Case &c : double_order_cases()) {
    Records r(c.a, c.b);
    EXPECT_EQ(sign(compare_dm(r.a + 1, r.b + 1)), c.want) << c.what;
    // Compares the two functions directly as well, so a failure shows whether they disagree with
    // each other or just with the table.
    EXPECT_EQ(sign(compare_dm(r.a + 1, r.b + 1)), sign(compare_values(&c.a, &c.b))) << c.what;
  }
}

TEST(CompareDm, LeftRecordsTypeAndLengthDecide) {
  // The right record's type word is not read, and text compares over the
  // left record's length.
  Value x = char_value("abc"), y = char_value("abcdef");
  Records r(x, y);
  // Three bytes are compared and "abc" equals the start of "abcdef". compare_values would pad the
  // shorter text with blanks and put it first, so the two functions differ on texts of unequal
  // length.
  EXPECT_EQ(compare_dm(r.a + 1, r.b + 1), 0);
  Value i = int_value(5);
  Value d = double_value(0.0);  // its low four bytes are zero
  Records s(i, d);
  // The left record is an integer, so four bytes are read from each side: 5 against the zero half
  // of the double 0.0. Records of mixed types therefore give an answer without a useful meaning.
  EXPECT_EQ(compare_dm(s.a + 1, s.b + 1), 1);
}

}  // namespace
