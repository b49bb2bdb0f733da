// Interval literals: qualifiers, shapes, range checks and digit checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>

#include "qnsupp/literal.h"

namespace {

// The lexer's parts: 32-bit words in order, the seconds value a pointer at
// its natural alignment.
static_assert(offsetof(IntervalParts, day_part) == 4 && offsetof(IntervalParts, number1) == 8 &&
              offsetof(IntervalParts, number2) == 12 &&
              offsetof(IntervalParts, seconds_value) == 16 &&
              offsetof(IntervalParts, number_count) == 16 + sizeof(void *) &&
              offsetof(IntervalParts, blank_seen) == 20 + sizeof(void *) &&
              offsetof(IntervalParts, dash_seen) == 24 + sizeof(void *));

// Builds qualifier nodes and lexer parts by hand, passes them to MakeInterval and checks the Value
// it returns, or the null pointer that means a refusal. The helpers allocate from a memory handle
// created for each test and released after it, so nothing built here may be kept beyond its test.
// The tests cover in turn the type and precisions a qualifier gives, qualifiers that are refused,
// how the parts are spread over the fields, and the limits on digits and ranges. Table rows carry
// a name that is printed when they fail.
class IntervalLiteral : public ::testing::Test {
 protected:
  void SetUp() override { memory = qn_mem_alloc_handle(nullptr); }
  void TearDown() override { qn_mem_release_handle(memory); }

  // The codes run from 1 for YEAR, 2 MONTH, 3 DAY, 4 HOUR and 5 MINUTE to 6 for SECOND as an end
  // field and 7 for SECOND alone. A leading of 0 means no precision was written. With code 6 the
  // same argument is the precision of the fraction: field(6, 3) ends DAY TO SECOND(3).
  node_header *field(intptr_t code, intptr_t leading = 0, node_header *precision = nullptr) {
    auto *f = static_cast<node_interval_field *>(
        newNode(sizeof(node_interval_field), NODE_INTERVAL_FIELD, memory));
    f->field = code;
    f->leading_precision = leading;
    f->precision_node = precision;
    return reinterpret_cast<node_header *>(f);
  }
  // Used for SECOND(p,s): p limits the digits of the seconds and s those of the fraction, so
  // precision(4, 3) is expected back as 4 and 3.
  node_header *precision(intptr_t p, intptr_t s) {
    auto *n = static_cast<node_precision_scale *>(
        newNode(sizeof(node_precision_scale), NODE_PRECISION_SCALE, memory));
    n->precision = p;
    n->scale = s;
    return reinterpret_cast<node_header *>(n);
  }
  // Fills only single_field; the start and end fields stay as newNode leaves them.
  node_interval_qualifier *single(node_header *f) {
    auto *q = qualifier();
    q->single_field = f;
    return q;
  }
  // Either end may be null, which the refusal test uses to leave out one side of the range.
  node_interval_qualifier *range(node_header *start, node_header *end) {
    auto *q = qualifier();
    q->start_field = start;
    q->end_field = end;
    return q;
  }
  // A qualifier with no field set, the base of the two helpers above and itself a case that must
  // be refused.
  node_interval_qualifier *qualifier() {
    return static_cast<node_interval_qualifier *>(
        newNode(sizeof(node_interval_qualifier), NODE_INTERVAL_QUALIFIER, memory));
  }
  // The seconds arrive as a double, whole part and fraction together, so 30.25 stands for 30
  // seconds and 250000000 nanoseconds.
  const Value *seconds(double d) {
    auto *v = static_cast<Value *>(newNode(sizeof(Value), NODE_VALUE, memory));
    v->value_type = VT_DOUBLE;
    v->data.double_value = d;
    return v;
  }
  // The text '5 10:20:30.25' is parts(2, 10, 20, seconds(30.25), 5): the day is kept apart and the
  // count covers only the two numbers after it.
  static IntervalParts parts(int32_t count, int32_t n1, int32_t n2 = 0, const Value *s = nullptr,
                             int32_t day = -1, bool dash = false) {
    IntervalParts p{};
    p.number_count = count;
    p.number1 = n1;
    p.number2 = n2;
    p.seconds_value = s;
    // The default -1 means no day, so 0 still counts as a written day. A day comes with blank_seen
    // because a blank separates it from the time.
    if (day >= 0) {
      p.day_part = day;
      p.blank_seen = 1;
    }
    p.dash_seen = dash;
    return p;
  }

  mem_handle *memory = nullptr;
};

TEST_F(IntervalLiteral, QualifiersGiveTypesAndPrecisions) {
  struct Case {
    const char *name;
    node_interval_qualifier *q;
    // The parts have to be acceptable as well, since the digits are checked in the same call: 100
    // passes as MONTH only because its row declares three digits.
    IntervalParts p;
    SQLINTERVAL type;
    // lp and sp are the expected leading and seconds precisions. Where the qualifier gives none
    // they are 2 and 6, and 6 is expected even of YEAR, which has no seconds.
    int32_t value_type, lp, sp;
  } cases[] = {
      {"year", single(field(1)), parts(1, 5), SQL_IS_YEAR, VT_INTERVAL_YM, 2, 6},
      {"month(3)", single(field(2, 3)), parts(1, 100), SQL_IS_MONTH, VT_INTERVAL_YM, 3, 6},
      {"day", single(field(3)), parts(1, 5), SQL_IS_DAY, VT_INTERVAL_DS, 2, 6},
      {"hour", single(field(4)), parts(1, 5), SQL_IS_HOUR, VT_INTERVAL_DS, 2, 6},
      {"minute", single(field(5)), parts(1, 5), SQL_IS_MINUTE, VT_INTERVAL_DS, 2, 6},
      {"second(4,3)", single(field(7, 0, precision(4, 3))), parts(1, 5), SQL_IS_SECOND,
       VT_INTERVAL_DS, 4, 3},
      {"second leading only", single(field(7, 3)), parts(1, 5), SQL_IS_SECOND, VT_INTERVAL_DS, 3,
       6},
      {"year to month", range(field(1, 4), field(2)), parts(2, 1, 11, nullptr, -1, true),
       SQL_IS_YEAR_TO_MONTH, VT_INTERVAL_YM, 4, 6},
      {"year to year", range(field(1), field(1)), parts(1, 5), SQL_IS_YEAR, VT_INTERVAL_YM, 2, 6},
      {"month to month", range(field(2), field(2)), parts(1, 5), SQL_IS_MONTH, VT_INTERVAL_YM, 2,
       6},
      {"day to hour", range(field(3), field(4)), parts(1, 5), SQL_IS_DAY_TO_HOUR, VT_INTERVAL_DS, 2,
       6},
      {"day to minute", range(field(3), field(5)), parts(1, 5), SQL_IS_DAY_TO_MINUTE,
       VT_INTERVAL_DS, 2, 6},
      {"day to second(3)", range(field(3, 5), field(6, 3)), parts(1, 5), SQL_IS_DAY_TO_SECOND,
       VT_INTERVAL_DS, 5, 3},
      {"hour to minute", range(field(4), field(5)), parts(1, 5), SQL_IS_HOUR_TO_MINUTE,
       VT_INTERVAL_DS, 2, 6},
      {"hour to second", range(field(4), field(6)), parts(1, 5), SQL_IS_HOUR_TO_SECOND,
       VT_INTERVAL_DS, 2, 6},
      {"minute to second", range(field(5), field(6)), parts(1, 5), SQL_IS_MINUTE_TO_SECOND,
       VT_INTERVAL_DS, 2, 6},
  };
  for (Case &c : cases) {
    Value *v = MakeInterval('+', &c.p, c.q, memory);
    // Stops the test at a null result, as the checks below read through v.
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(v->data.interval_value.interval_type, c.type) << c.name;
    EXPECT_EQ(v->value_type, c.value_type) << c.name;
    EXPECT_EQ(v->leading_precision, c.lp) << c.name;
    EXPECT_EQ(v->seconds_precision, c.sp) << c.name;
    // The '+' passed above must leave the sign flag false; the field test passes '-' and expects
    // it true.
    EXPECT_EQ(v->data.interval_value.interval_sign, SQL_FALSE) << c.name;
  }
}

TEST_F(IntervalLiteral, QualifiersOutsideSqlAreRefused) {
  // A single number 5 is accepted with many of the valid qualifiers above, so a refusal here comes
  // from the qualifier and not from the parts.
  IntervalParts p = parts(1, 5);
  node_interval_qualifier *refused[] = {
      single(field(6)),           // SECOND as an end field alone
      single(field(0)),           // no field
      single(field(8)),           //
      range(field(1), field(3)),  // YEAR TO DAY
      range(field(2), field(1)),  // MONTH TO YEAR
      range(field(3), field(2)),  // DAY TO MONTH
      range(field(4), field(3)),  // HOUR TO DAY
      range(field(5), field(4)),  // MINUTE TO HOUR
      range(field(6), field(6)),  // start SECOND
      range(field(7), field(6)),  // start SECOND with precision
      range(field(3), field(7)),  // end code 7
      range(field(3), nullptr),   // no end field
      range(nullptr, field(4)),   // no start field
      qualifier(),                // nothing at all
  };
  for (node_interval_qualifier *q : refused) EXPECT_EQ(MakeInterval('+', &p, q, memory), nullptr);
  EXPECT_EQ(MakeInterval('+', &p, nullptr, memory), nullptr);
  // The qualifier is valid here and only the parts are missing, so each pointer is tested for null
  // by itself.
  EXPECT_EQ(MakeInterval('+', nullptr, single(field(1)), memory), nullptr);
  // A node of another kind in place of a field or of the qualifier.
  EXPECT_EQ(MakeInterval('+', &p, single(precision(1, 1)), memory), nullptr);
  // A field node passed off as a qualifier: MakeInterval has to look at the kind of the node
  // before it reads qualifier members from it.
  EXPECT_EQ(MakeInterval('+', &p, reinterpret_cast<node_interval_qualifier *>(field(1)), memory),
            nullptr);
}

// The sign is always '-' here, so the rows also show that a negative interval keeps its field
// values positive and carries the sign in the flag alone.
TEST_F(IntervalLiteral, ShapesAndFields) {
  // Two numbers need the dash between them, as in 1-11; without it they are refused. A single
  // number is the year, and the month becomes 0.
  auto *ym = range(field(1), field(2));
  // Without a day part a single number is the day, so 4 gives 4 days. With day part 3 the numbers
  // start at the hour, so 4 gives 3 days and 4 hours. Seconds are accepted only after a day and
  // its blank.
  auto *d2s = range(field(3), field(6));
  auto *h2m = range(field(4), field(5));
  // Seconds need both numbers before them: 1, 2 and 3.5 give 1 hour, 2 minutes and 3.5 seconds,
  // while 1 and 3 alone would leave the minute open and are refused.
  auto *h2s = range(field(4), field(6));
  // The second value has two possible sources: 5 with seconds 12.3 gives minute 5 and second 12,
  // and the numbers 3 and 4 give minute 3 and second 4. Both sources at once are refused.
  auto *m2s = range(field(5), field(6));
  auto *d2h = range(field(3), field(4));
  auto *d2m = range(field(3), field(5));
  // The value comes either from the seconds part, where 7.125 gives 7 and 125000000, or from the
  // first number, where the fraction is 0.
  auto *sec = single(field(7));
  struct Case {
    const char *name;
    node_interval_qualifier *q;
    IntervalParts p;
    // Rows with false here stop after the null check, so their field values stay at 0 and are not
    // read.
    bool ok;
    // year, month; or day, hour, minute, second, fraction
    SQLUINTEGER a = 0, b = 0, c = 0, d = 0, e = 0;
  } cases[] = {
      {"1-11", ym, parts(2, 1, 11, nullptr, -1, true), true, 1, 11, 0, 0, 0},
      {"1-13 fails the month check", ym, parts(2, 1, 13, nullptr, -1, true), false},
      {"year alone of year to month", ym, parts(1, 7), true, 7, 0, 0, 0, 0},
      {"year to month without dash", ym, parts(2, 1, 2), false},
      {"5 10:20:30.25", d2s, parts(2, 10, 20, seconds(30.25), 5), true, 5, 10, 20, 30, 250000000},
      {"12.3 keeps its nanoseconds", m2s, parts(1, 5, 0, seconds(12.3)), true, 0, 0, 5, 12,
       300000000},
      {"day to second, day alone", d2s, parts(1, 4), true, 4, 0, 0, 0, 0},
      {"day to second, day and hour", d2s, parts(1, 4, 0, nullptr, 3), true, 3, 4, 0, 0, 0},
      {"day to second, without seconds", d2s, parts(2, 4, 5, nullptr, 3), true, 3, 4, 5, 0, 0},
      {"day to second, seconds without blank", d2s, parts(2, 4, 5, seconds(1)), false},
      {"day to hour with two numbers", d2h, parts(2, 4, 5, nullptr, 3), false},
      {"day to minute", d2m, parts(2, 4, 5, nullptr, 3), true, 3, 4, 5, 0, 0},
      {"day to minute with seconds", d2m, parts(2, 4, 5, seconds(1), 3), false},
      {"hour to minute 10:20", h2m, parts(2, 10, 20), true, 0, 10, 20, 0, 0},
      {"hour to minute with seconds", h2m, parts(2, 10, 20, seconds(1)), false},
      {"hour to minute with no number", h2m, parts(0, 0), false},
      {"hour to second", h2s, parts(2, 1, 2, seconds(3.5)), true, 0, 1, 2, 3, 500000000},
      {"hour to second, one number and seconds", h2s, parts(1, 1, 0, seconds(3)), false},
      {"minute to second 2 numbers", m2s, parts(2, 3, 4), true, 0, 0, 3, 4, 0},
      {"minute to second, 2 numbers and seconds", m2s, parts(2, 3, 4, seconds(1)), false},
      {"second from S", sec, parts(0, 0, 0, seconds(7.125)), true, 0, 0, 0, 7, 125000000},
      {"second from N1", sec, parts(1, 7), true, 0, 0, 0, 7, 0},
      {"second with nothing", sec, parts(0, 0), false},
      {"hour with a blank fails", single(field(4)), parts(1, 10, 0, nullptr, 1), false},
      {"hour with a dash fails", single(field(4)), parts(1, 10, 0, nullptr, -1, true), false},
      {"day with two numbers", single(field(3)), parts(2, 1, 2), false},
      {"year with seconds", single(field(1)), parts(1, 1, 0, seconds(1)), false},
      {"negative seconds", sec, parts(0, 0, 0, seconds(-1.5)), false},
      {"seconds not a number", sec,
       parts(0, 0, 0, seconds(std::numeric_limits<double>::quiet_NaN())), false},
      {"seconds beyond the field", sec, parts(0, 0, 0, seconds(1e12)), false},
  };
  for (Case &c : cases) {
    // The qualifiers above are shared by several rows, so the expected values also rely on a call
    // leaving its qualifier unchanged.
    Value *v = MakeInterval('-', &c.p, c.q, memory);
    if (!c.ok) {
      EXPECT_EQ(v, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(v, nullptr) << c.name;
    const SQL_INTERVAL_STRUCT &iv = v->data.interval_value;
    EXPECT_EQ(iv.interval_sign, SQL_TRUE) << c.name;
    // intval is a union, so the value type decides which member may be read. For year-month
    // intervals only a and b are compared.
    if (v->value_type == VT_INTERVAL_YM) {
      EXPECT_EQ(iv.intval.year_month.year, c.a) << c.name;
      EXPECT_EQ(iv.intval.year_month.month, c.b) << c.name;
    } else {
      const SQL_DAY_SECOND_STRUCT &ds = iv.intval.day_second;
      EXPECT_EQ(ds.day, c.a) << c.name;
      EXPECT_EQ(ds.hour, c.b) << c.name;
      EXPECT_EQ(ds.minute, c.c) << c.name;
      EXPECT_EQ(ds.second, c.d) << c.name;
      // The fraction is in billionths of a second whatever the precision, so .25 is 250000000. The
      // 12.3 row matters because that number has no exact double, yet exactly 300000000 is
      // expected.
      EXPECT_EQ(ds.fraction, c.e) << c.name;
    }
  }
}

// Two limits are tested together. The leading field is held only to its number of digits, while
// the fields after it must stay within their clock range.
TEST_F(IntervalLiteral, RangeAndDigitChecks) {
  struct Case {
    const char *name;
    // The precision here sets the digit limit: 100 fails for DAY, which allows 2 digits, and
    // passes for DAY(3). The hour rows use DAY(3) with a day of 1, so only the hour, 23 or 24,
    // decides them.
    node_interval_qualifier *q;
    // As leading field 30 hours pass, but 60 minutes after an hour do not. Minute 1 with 60
    // seconds fails, whereas minute 0 with 75 seconds passes, because a zero in front leaves the
    // next field unbounded.
    IntervalParts p;
    // For fractions this depends on the digits needed: 1.123456 fits the default of 6, 1.1234567
    // needs a scale of 7, and 3.125 fails against SECOND(2) instead of being rounded.
    bool ok;
  } cases[] = {
      {"100 DAY has three digits against 2", single(field(3)), parts(1, 100), false},
      {"100 DAY(3)", single(field(3, 3)), parts(1, 100), true},
      {"99 DAY", single(field(3)), parts(1, 99), true},
      {"leading field unbounded: 30 hours", range(field(4), field(5)), parts(2, 30, 59), true},
      {"60 minutes after an hour", range(field(4), field(5)), parts(2, 1, 60), false},
      {"24 hours after a day", range(field(3, 3), field(4)), parts(1, 24, 0, nullptr, 1), false},
      {"23 hours after a day", range(field(3, 3), field(4)), parts(1, 23, 0, nullptr, 1), true},
      {"minute to second 60 seconds", range(field(5), field(6)), parts(2, 1, 60), false},
      {"zero minute leaves seconds unbounded", range(field(5), field(6)), parts(2, 0, 75), true},
      {"month alone always passes the range", single(field(2, 3)), parts(1, 500), true},
      {"fraction of 6 digits", single(field(7)), parts(0, 0, 0, seconds(1.123456)), true},
      {"fraction of 7 digits", single(field(7)), parts(0, 0, 0, seconds(1.1234567)), false},
      {"fraction of 7 digits at scale 7", single(field(7, 0, precision(2, 7))),
       parts(0, 0, 0, seconds(1.1234567)), true},
      {"seconds of three digits", single(field(7)), parts(1, 100), false},
      {"hour to second fraction", range(field(4), field(6, 2)), parts(2, 1, 2, seconds(3.125)),
       false},
  };
  for (Case &c : cases) {
    // The sign is a blank here, neither plus nor minus, and must not cause a refusal.
    Value *v = MakeInterval(' ', &c.p, c.q, memory);
    // Only acceptance is compared, so a failing row does not end the loop and the rows after it
    // still run.
    EXPECT_EQ(v != nullptr, c.ok) << c.name;
  }
}

}  // namespace
