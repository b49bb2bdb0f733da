// Value readers and writers: a value read as an integer, a double, a 64-bit
// integer or a truth value, and a double or truth value stored into one.
#include "qnsupp/values.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "arith/value_make.h"

namespace {

using namespace arithtest;

Value numeric_at(const char *text, int scale) {
  Value v = blank(VT_NUMERIC);
  create_numeric(text, &v.data.numeric_value, 10, scale);
  return v;
}

struct ReadCase {
  const char *what;
  Value v;
  int32_t as_int;
  double as_double;
  int64_t as_bigint;
};

TEST(ValueReaders, ReadEveryTypeAsEachTarget) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Value text_null = blank(VT_CHAR);  // no text pointer: the empty text
  Value bit = blank(VT_BIT);
  bit.data.int_value = 1;
  Value date = blank(VT_DATE);
  date.data.date_value.year = 2026;
  const ReadCase cases[] = {
      {"integer", int_value(-7), -7, -7.0, -7},
      {"integer extremes", int_value(INT32_MIN), INT32_MIN, -2147483648.0, INT32_MIN},
      {"bit", bit, 1, 1.0, 1},
      {"double truncated toward zero", double_value(-2.7), -2, -2.7, -2},
      {"double beyond 32 bits", double_value(5e9), INT32_MAX, 5e9, 5000000000},
      {"double beyond 64 bits", double_value(-1e30), INT32_MIN, -1e30, INT64_MIN},
      {"double just below 2^63", double_value(0x1p63 - 1024), INT32_MAX, 0x1p63 - 1024,
       static_cast<int64_t>(0x1p63 - 1024)},
      {"double 2^63", double_value(0x1p63), INT32_MAX, 0x1p63, INT64_MAX},
      {"not-a-number double", double_value(nan), 0, nan, 0},
      {"text with a leading blank", char_value(" 42abc"), 42, 42.0, 42},
      {"text with a fraction", char_value("-12.75e1x"), -12, -127.5, -12},
      {"text beyond 32 bits", char_value("4294967301"), INT32_MAX, 4294967301.0, 4294967301},
      {"text beyond 64 bits", char_value("-99999999999999999999"), INT32_MIN, -1e20, INT64_MIN},
      {"text that is not a number", char_value("abc"), 0, 0.0, 0},
      {"text without a pointer", text_null, 0, 0.0, 0},
      {"numeric", numeric_at("-12.7", 1), -12, -12.7, -12},
      {"numeric beyond 64 bits", numeric_at("99999999999999999999", 0), INT32_MAX, 1e20, INT64_MAX},
      {"bigint", bigint_value(4294967301), 5, 4294967301.0, 4294967301},  // low 32 bits
      {"bigint low bits negative", bigint_value(0xFFFFFFFFLL), -1, 4294967295.0, 0xFFFFFFFFLL},
      {"null integer", null_value(VT_INTEGER), 0, 0.0, 0},
      {"null double", null_value(VT_DOUBLE), 0, 0.0, 0},
      {"date", date, 0, 0.0, 0},
      {"type 0", blank(0), 0, 0.0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(get_int_from_value(&c.v), c.as_int);
    double d = get_double_from_value(&c.v);
    if (std::isnan(c.as_double))
      EXPECT_TRUE(std::isnan(d));
    else
      EXPECT_EQ(d, c.as_double);
    EXPECT_EQ(get_bigint_from_value(&c.v), c.as_bigint);
  }
  EXPECT_EQ(get_int_from_value(nullptr), 0);
  EXPECT_EQ(get_double_from_value(nullptr), 0.0);
  EXPECT_EQ(get_bigint_from_value(nullptr), 0);
}

TEST(ValueReaders, NumericReadsClampAndRoundCorrectly) {
  Value big = blank(VT_NUMERIC);
  string_to_numeric("-123456789012345678901234567890", &big.data.numeric_value, 30, 0);
  EXPECT_EQ(get_int_from_value(&big), INT32_MIN);
  EXPECT_EQ(get_bigint_from_value(&big), INT64_MIN);
  EXPECT_EQ(get_double_from_value(&big), -1.2345678901234568e29);
  Value tenth = numeric_at("0.3", 1);
  EXPECT_EQ(get_double_from_value(&tenth), 0.3);
}

TEST(ValueReaders, ReadingLeavesErrnoAlone) {
  Value v = char_value("99999999999999999999999");
  errno = 0;
  get_bigint_from_value(&v);
  get_int_from_value(&v);
  Value d = char_value("1e999");
  EXPECT_EQ(get_double_from_value(&d), HUGE_VAL);
  EXPECT_EQ(errno, 0);
}

TEST(SetValueToDouble, StoresByTheCurrentType) {
  struct Case {
    const char *what;
    Value v;
    double d;
  };
  Case cases[] = {
      {"integer", int_value(0), -3.99},       {"bit", blank(VT_BIT), 1.5},
      {"double", double_value(0), 2.25},      {"bigint", bigint_value(0), -1e17 - 0.5},
      {"numeric", numeric_at("0", 2), 1.235},
  };
  cases[0].v.null_indicator = SQL_NULL_DATA;  // not touched
  for (auto &c : cases) set_value_to_double(&c.v, c.d);
  EXPECT_EQ(cases[0].v.data.int_value, -3);
  EXPECT_EQ(cases[0].v.null_indicator, SQL_NULL_DATA);
  EXPECT_EQ(cases[1].v.data.int_value, 1);
  EXPECT_EQ(cases[2].v.data.double_value, 2.25);
  EXPECT_EQ(cases[3].v.data.bigint_value, -100000000000000000LL);
  char buf[64];
  numeric_to_string(&cases[4].v.data.numeric_value, buf, sizeof buf, nullptr);
  EXPECT_STREQ(buf, "1.24");  // at the structure's own scale 2
  EXPECT_EQ(cases[4].v.data.numeric_value.precision, 10);

  Value i = int_value(5);
  set_value_to_double(&i, 1e20);
  EXPECT_EQ(i.data.int_value, INT32_MAX);
  set_value_to_double(&i, std::nan(""));
  EXPECT_EQ(i.data.int_value, 0);
  Value b = bigint_value(5);
  set_value_to_double(&b, -1e30);
  EXPECT_EQ(b.data.bigint_value, INT64_MIN);

  // A double the numeric cannot hold leaves it unchanged.
  Value n = numeric_at("7.5", 1);
  SQL_NUMERIC_STRUCT before = n.data.numeric_value;
  set_value_to_double(&n, 1e300);
  EXPECT_EQ(std::memcmp(&n.data.numeric_value, &before, sizeof before), 0);

  // Other types are left as they are.
  Value t = char_value("x");
  Value copy = t;
  set_value_to_double(&t, 3.0);
  EXPECT_EQ(std::memcmp(&t, &copy, sizeof t), 0);
  set_value_to_double(nullptr, 1.0);
}

TEST(TruthValues, ReadAndWrite) {
  Value null_text = null_value(VT_CHAR);
  EXPECT_EQ(get_trivalue_from_value(&null_text), QN_UNKNOWN);
  Value odd = null_value(VT_INTEGER);
  odd.null_indicator = 5;  // any non-zero indicator is null
  EXPECT_EQ(get_trivalue_from_value(&odd), QN_UNKNOWN);
  Value t = int_value(-4);
  EXPECT_EQ(get_trivalue_from_value(&t), QN_TRUE);
  Value f = int_value(0);
  EXPECT_EQ(get_trivalue_from_value(&f), QN_FALSE);
  EXPECT_EQ(get_trivalue_from_value(nullptr), QN_UNKNOWN);

  struct Case {
    int t;
    int32_t null_indicator;
    int32_t int_value;
  };
  const Case cases[] = {{1, 0, 1}, {0, 0, 0}, {7, 0, 0}, {-1, 0, 0}, {2, SQL_NULL_DATA, 55}};
  for (const auto &c : cases) {
    Value v = null_value(VT_DOUBLE);
    v.data.int_value = 55;
    set_trivalue_in_value(&v, c.t);
    EXPECT_EQ(v.value_type, VT_INTEGER) << c.t;
    EXPECT_EQ(v.null_indicator, c.null_indicator) << c.t;
    EXPECT_EQ(v.data.int_value, c.int_value) << c.t;
    EXPECT_EQ(get_trivalue_from_value(&v), c.t == 1 ? 1 : (c.t == 2 ? 2 : 0));
  }
  set_trivalue_in_value(nullptr, 1);
}

}  // namespace
