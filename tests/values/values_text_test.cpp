// Value text rendering: SQL literal texts of every value type, the caller's
// dialect around dates, times and binaries, intervals in both forms, and
// the published buffer sizes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "qnsupp/values.h"
#include "support/value_make.h"

namespace {

using namespace qntest;

// A buffer of exactly size bytes followed by a guard that must stay intact.
class Sized {
 public:
  // The whole array starts as '#', and the 16 bytes past size are the guard, so a write one byte
  // too far, such as a terminator that does not fit, changes bytes_[size_] and is noticed.
  explicit Sized(size_t size) : size_(size), bytes_(size + 16, '#') {}
  char *data() { return bytes_.data(); }
  bool guard_intact() const {
    for (size_t i = size_; i < bytes_.size(); i++)
      if (bytes_[i] != '#') return false;
    return true;
  }

 private:
  size_t size_;
  std::vector<char> bytes_;
};

// Renders into exactly size bytes, terminator included, so each call also checks that the given
// size is enough.
std::string as_text(const Value &v, size_t size = QN_TEXT_SIZE_FIXED) {
  Sized buf(size);
  // The text is taken from the returned pointer, not from buf, because a null value returns a text
  // held elsewhere. Copying it into a string also lets it outlive the buffer.
  std::string text = value_as_text(&v, buf.data());
  EXPECT_TRUE(buf.guard_intact()) << text;
  return text;
}

// The fraction is fixed at 999999999, so each expected timestamp text also shows that the fraction
// is left out.
Value timestamp_value(int y, int mo, int d, int h, int mi, int s) {
  Value v = blank(VT_TIMESTAMP);
  v.data.timestamp_value = {static_cast<SQLSMALLINT>(y),
                            static_cast<SQLUSMALLINT>(mo),
                            static_cast<SQLUSMALLINT>(d),
                            static_cast<SQLUSMALLINT>(h),
                            static_cast<SQLUSMALLINT>(mi),
                            static_cast<SQLUSMALLINT>(s),
                            999999999};
  return v;
}

// An interval: fields year, month or day, hour, minute, second, fraction.
Value interval(SQLINTERVAL type, std::vector<unsigned> f, int lp = 2, int sp = 6,
               bool negative = false) {
  bool ym = type == SQL_IS_YEAR || type == SQL_IS_MONTH || type == SQL_IS_YEAR_TO_MONTH;
  Value v = blank(ym ? VT_INTERVAL_YM : VT_INTERVAL_DS);
  // Padding to five fields lets callers give only the leading ones, and both branches below can
  // index f freely. The position picks the field: {0, 11} is 11 months, {0, 0, 59} is 59 minutes.
  f.resize(5, 0);
  v.data.interval_value.interval_type = type;
  v.data.interval_value.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
  if (ym)
    v.data.interval_value.intval.year_month = {f[0], f[1]};
  else
    v.data.interval_value.intval.day_second = {f[0], f[1], f[2], f[3], f[4]};
  v.leading_precision = lp;
  v.seconds_precision = sp;
  return v;
}

TEST(ValueAsText, EveryType) {
  Value bit = blank(VT_BIT);
  bit.data.int_value = 1;
  Value num = blank(VT_NUMERIC);
  create_numeric("-12.5", &num.data.numeric_value, 10, 3);
  Value time = time_value(1, 2, 3);
  struct Case {
    const char *what;
    Value v;
    const char *text;
  };
  // A value of type VT_NULL gives " NULL " with a space on both sides, unlike a null value of
  // another type, which gives the bare "NULL" checked in the next test.
  const Case cases[] = {
      {"integer", int_value(-42), "-42"},
      {"bit", bit, "1"},
      {"bigint", bigint_value(INT64_MIN), "-9223372036854775808"},
      {"numeric", num, "-12.5"},
      {"text with a quote", char_value("O'Brien"), "'O''Brien'"},
      {"empty text", char_value(""), "''"},
      {"binary", binary("\x0a\xff", 2), "B'0AFF'"},
      {"empty binary", binary("", 0), "B''"},
      {"date", date_value(2004, 2, 29), "{d'2004-02-29'}"},
      {"time", time, "{t'01:02:03'}"},
      {"timestamp without its fraction", timestamp_value(2004, 2, 29, 12, 30, 45),
       "{ts'2004-02-29 12:30:45'}"},
      {"interval", interval(SQL_IS_YEAR, {5}), "{INTERVAL '5' YEAR}"},
      {"NULL literal", blank(VT_NULL), " NULL "},
  };
  for (const Case &c : cases) EXPECT_EQ(as_text(c.v), c.text) << c.what;
}

TEST(ValueAsText, NullValuesAndTypesWithoutText) {
  char buf[16] = "untouched";
  for (int type : {int{VT_INTEGER}, int{VT_CHAR}, int{VT_LONG_CHAR}}) {
    // Being null is decided before the type: a null VT_LONG_CHAR gives "NULL", while the blank one
    // in the second loop has no text at all.
    Value v = null_value(type);
    const char *text = value_as_text(&v, buf);
    EXPECT_STREQ(text, "NULL");
    // This compares pointers: the text lies outside the caller's buffer, which stays unwritten, so
    // a caller must use the returned pointer.
    EXPECT_NE(text, buf);
  }
  EXPECT_STREQ(buf, "untouched");
  for (int type : {int{VT_LONG_CHAR}, int{VT_LONG_BINARY}, int{VT_USER}, int{VT_CURRENT_DATE}, 6}) {
    // For a type without a text the buffer comes back as it was, with no terminator written. A
    // caller who wants an empty text here has to put one in the buffer beforehand.
    Value v = blank(type);
    EXPECT_EQ(value_as_text(&v, buf), buf);
    EXPECT_STREQ(buf, "untouched") << type;
  }
}

TEST(ValueAsText, DoublesKeepEveryDigit) {
  struct Case {
    double d;
    const char *text;
  };
  // Values that six decimals can hold use the fixed form without trailing zeros, even 1e20. With
  // six decimals 1e-7 would become 0.000000 and read back as zero, so it takes the exponent form.
  // The sign of negative zero is kept.
  const Case cases[] = {
      {2.5, "2.5"},
      {100.0, "100"},
      {0.0, "0"},
      {-0.0, "-0"},
      {0.1, "0.1"},
      {123456.789, "123456.789"},
      {1e20, "100000000000000000000"},
      // Past the sixth decimal the fixed form would lose digits.
      {1e-7, "1e-07"},
      {-0.0000001, "-1e-07"},
      {0.1234567, "0.1234567"},
      {1.0 / 3, "0.3333333333333333"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const Case &c : cases) EXPECT_EQ(as_text(double_value(c.d), QN_TEXT_SIZE_DOUBLE), c.text);

  // Every double reads back as itself and fits the published size.
  std::mt19937_64 rng(20261224);
  for (int i = 0; i < 20000; i++) {
    // Random bit patterns, rather than random numbers from a range, spread the draws over the
    // whole span of exponents and both signs.
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // A NaN never compares equal to itself, so the round trip below could not hold for it.
    // Infinities have their own cases above.
    if (!std::isfinite(d)) continue;
    std::string text = as_text(double_value(d), QN_TEXT_SIZE_DOUBLE);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), d) << text << " seed 20261224, draw " << i;
  }
  std::string largest = as_text(double_value(-DBL_MAX), QN_TEXT_SIZE_DOUBLE);
  // A minus sign and the 309 integer digits of DBL_MAX make 310 characters.
  EXPECT_EQ(largest.size(), 310u);  // the fixed form: it reads back exactly
  EXPECT_EQ(std::strtod(largest.c_str(), nullptr), -DBL_MAX);
}

TEST(ValueAsText, PublishedSizesHoldTheLongestTexts) {
  std::string quotes(50, '\'');
  // Each of the 50 quotes is doubled, giving 100 characters, and the two enclosing quotes make
  // 102.
  EXPECT_EQ(as_text(char_value(quotes.c_str()), QN_TEXT_SIZE_CHAR(50)).size(), 102u);
  // A length shorter than the text bounds what is written.
  Value cut = char_value("abcdef");
  cut.length = 2;
  EXPECT_EQ(as_text(cut, QN_TEXT_SIZE_CHAR(2)), "'ab'");
  std::string bytes(40, '\xff');
  // Two hex digits for each of 40 bytes make 80, and B with its two quotes adds 3.
  EXPECT_EQ(as_text(binary(bytes.data(), 40), QN_TEXT_SIZE_BINARY(40)).size(), 83u);

  // Not a real time: the published sizes must hold whatever the fields can store, so each field
  // gets its longest value, five digits.
  Value time = time_value(65535, 65535, 65535);
  // INT32_MIN as a precision prints as 11 characters, the longest an int can take, and the
  // negative flag adds the sign.
  Value ds = interval(SQL_IS_DAY_TO_SECOND,
                      {4294967295u, 4294967295u, 4294967295u, 4294967295u, 4294967295u}, INT32_MIN,
                      INT32_MIN, true);
  // SECOND alone is the type that prints both precisions in its parentheses, so it needs its own
  // worst case. A fraction of 1 needs all nine decimals.
  Value sec =
      interval(SQL_IS_SECOND, {4294967295u, 0, 0, 4294967295u, 1}, INT32_MIN, INT32_MIN, true);
  struct Case {
    Value v;
    size_t size;
  };
  const Case cases[] = {
      {int_value(INT32_MIN), QN_TEXT_SIZE_INTEGER},
      {bigint_value(INT64_MIN), QN_TEXT_SIZE_BIGINT},
      {date_value(-32768, 65535, 65535), QN_TEXT_SIZE_DATE},
      {time, QN_TEXT_SIZE_TIME},
      {timestamp_value(-32768, 65535, 65535, 65535, 65535, 65535), QN_TEXT_SIZE_TIMESTAMP},
      {ds, QN_TEXT_SIZE_INTERVAL},
      {sec, QN_TEXT_SIZE_INTERVAL},
      {blank(VT_NULL), QN_TEXT_SIZE_NULL},
  };
  for (const Case &c : cases) {
    // The whole text fits: rendering into a generous buffer gives the same.
    std::string in_size = as_text(c.v, c.size);
    EXPECT_EQ(in_size, as_text(c.v, 4096)) << in_size;
    // Strictly less, because the published size also counts the terminator.
    EXPECT_LT(in_size.size(), c.size);
  }
  // The fixed types the compile-time sizes name exactly.
  EXPECT_EQ(as_text(date_value(-32768, 65535, 65535)).size(), QN_TEXT_SIZE_DATE - 1u);
  EXPECT_EQ(as_text(time).size(), QN_TEXT_SIZE_TIME - 1u);
  EXPECT_EQ(as_text(timestamp_value(-32768, 65535, 65535, 65535, 65535, 65535)).size(),
            QN_TEXT_SIZE_TIMESTAMP - 1u);
}

// The prefix and suffix pairs go in the order date, time, timestamp, binary.
const char *ex(const Value &v, char *buf, int mode = 0) {
  return value_as_text_ex(&v, buf, "DATE '", "'", "TIME '", "'", "TIMESTAMP '", "'", "X'", "'",
                          mode);
}

TEST(ValueAsTextEx, CallersDialect) {
  Value time = time_value(23, 5, 0);
  struct Case {
    const char *what;
    Value v;
    int mode;
    const char *text;
  };
  // Mode 1 drops the half of a timestamp that is all zero, and gives NULL when both halves are.
  // The fraction does not count: timestamp_value sets it to 999999999 even in the all zero case.
  // Mode 0 keeps midnight written out. An empty binary loses the caller's prefix and becomes a
  // plain ''.
  const Case cases[] = {
      {"null value", null_value(VT_DATE), 0, "NULL"},
      {"date", date_value(2004, 2, 29), 0, "DATE '2004-02-29'"},
      {"time", time, 0, "TIME '23:05:00'"},
      {"timestamp", timestamp_value(2004, 2, 29, 0, 0, 0), 0, "TIMESTAMP '2004-02-29 00:00:00'"},
      {"timestamp, date alone", timestamp_value(2004, 2, 29, 0, 0, 0), 1, "TIMESTAMP '2004-02-29'"},
      {"timestamp, time alone", timestamp_value(0, 0, 0, 12, 30, 45), 1, "TIMESTAMP '12:30:45'"},
      {"timestamp, all zero", timestamp_value(0, 0, 0, 0, 0, 0), 1, "NULL"},
      {"timestamp, full", timestamp_value(2004, 2, 29, 1, 2, 3), 1,
       "TIMESTAMP '2004-02-29 01:02:03'"},
      {"binary", binary("\x0a\xff", 2), 0, "X'0AFF'"},
      {"empty binary", binary("", 0), 0, "''"},
      {"other types as value_as_text", char_value("it's"), 0, "'it''s'"},
  };
  for (const Case &c : cases) {
    char buf[64];
    // Filling with a nonzero byte means the text has to bring its own terminator to compare equal.
    std::memset(buf, 'z', sizeof buf);
    const char *text = ex(c.v, buf, c.mode);
    EXPECT_STREQ(text, c.text) << c.what;
    // Unlike value_as_text, this form writes even "NULL" into the caller's buffer.
    EXPECT_EQ(text, buf) << c.what;
  }
  char buf[32];
  Value d = date_value(2004, 1, 1);
  // Null prefixes and suffixes count as empty, leaving the bare date.
  EXPECT_STREQ(value_as_text_ex(&d, buf, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, 0),
               "2004-01-01");
}

TEST(IntervalAsText, EveryTypeInBothForms) {
  struct Case {
    Value v;
    const char *keyword;
    const char *plain;
  };
  // A leading precision of 2 or 0 is not printed, nor a seconds precision of 6 or 0, except that
  // SECOND alone prints both once either differs from the defaults: 3 gives (3,6). The leading
  // field is unpadded and later ones have two digits. Fractions are nanoseconds without trailing
  // zeros, so 250000000 gives .25, and the precision does not shorten them. The minus sign stands
  // outside the quotes in the keyword form.
  Case cases[] = {
      {interval(SQL_IS_YEAR, {5}), "INTERVAL '5' YEAR", "5"},
      {interval(SQL_IS_YEAR, {5}, 4), "INTERVAL '5' YEAR(4)", "5"},
      {interval(SQL_IS_YEAR, {5}, 0), "INTERVAL '5' YEAR", "5"},
      {interval(SQL_IS_MONTH, {0, 11}, 2, 6, true), "INTERVAL -'11' MONTH", "-11"},
      {interval(SQL_IS_DAY, {3}, 5), "INTERVAL '3' DAY(5)", "3"},
      {interval(SQL_IS_HOUR, {0, 4}), "INTERVAL '4' HOUR", "4"},
      {interval(SQL_IS_MINUTE, {0, 0, 59}), "INTERVAL '59' MINUTE", "59"},
      {interval(SQL_IS_SECOND, {0, 0, 0, 7}), "INTERVAL '7' SECOND", "7"},
      {interval(SQL_IS_SECOND, {0, 0, 0, 7}, 3), "INTERVAL '7' SECOND(3,6)", "7"},
      {interval(SQL_IS_SECOND, {0, 0, 0, 7}, 0, 0), "INTERVAL '7' SECOND(0,0)", "7"},
      {interval(SQL_IS_SECOND, {0, 0, 0, 7, 500000000}), "INTERVAL '7.5' SECOND", "7.5"},
      {interval(SQL_IS_YEAR_TO_MONTH, {1, 2}, 4, 6, true), "INTERVAL -'1-02' YEAR(4) TO MONTH",
       "-1-02"},
      {interval(SQL_IS_DAY_TO_HOUR, {3, 4}), "INTERVAL '3 04' DAY TO HOUR", "3 04"},
      {interval(SQL_IS_DAY_TO_MINUTE, {3, 4, 5}, 3), "INTERVAL '3 04:05' DAY(3) TO MINUTE",
       "3 04:05"},
      {interval(SQL_IS_DAY_TO_SECOND, {3, 4, 5, 6, 250000000}),
       "INTERVAL '3 04:05:06.25' DAY TO SECOND", "3 04:05:06.25"},
      {interval(SQL_IS_DAY_TO_SECOND, {3, 4, 5, 6, 250000000}, 2, 3),
       "INTERVAL '3 04:05:06.25' DAY TO SECOND(3)", "3 04:05:06.25"},
      {interval(SQL_IS_DAY_TO_SECOND, {3, 4, 5, 6, 1}, 2, 0),
       "INTERVAL '3 04:05:06.000000001' DAY TO SECOND", "3 04:05:06.000000001"},
      {interval(SQL_IS_HOUR_TO_MINUTE, {0, 4, 5}), "INTERVAL '4:05' HOUR TO MINUTE", "4:05"},
      {interval(SQL_IS_HOUR_TO_SECOND, {0, 4, 5, 6}, 3), "INTERVAL '4:05:06' HOUR(3) TO SECOND",
       "4:05:06"},
      {interval(SQL_IS_MINUTE_TO_SECOND, {0, 0, 5, 6, 500000000}, 2, 2),
       "INTERVAL '5:06.5' MINUTE TO SECOND(2)", "5:06.5"},
      {interval(SQL_IS_YEAR, {1}), "INTERVAL '", ""},  // given type 20 below
  };
  const int unknown = 20;
  // The bytes are copied in because 20 is not one of the enumeration's values. This relies on the
  // unknown type being the last case, and is why the array is not const. The expected keyword text
  // stops after the opening quote.
  std::memcpy(&cases[std::size(cases) - 1].v.data.interval_value.interval_type, &unknown,
              sizeof unknown);
  for (const Case &c : cases) {
    char buf[QN_TEXT_SIZE_INTERVAL];
    EXPECT_EQ(interval_as_text(&c.v, buf, 1), buf);
    EXPECT_STREQ(buf, c.keyword);
    // The plain form reuses the buffer, so the keyword text must be checked before this call
    // overwrites it.
    EXPECT_STREQ(interval_as_text(&c.v, buf, 0), c.plain) << c.keyword;
  }
}

}  // namespace
