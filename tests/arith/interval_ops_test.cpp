// Interval operators on value nodes and the datetime additions: tables of
// interval, number and datetime operands across month, year, leap-day and
// calendar-switch boundaries, and a randomised comparison of the Gregorian
// range with <chrono>.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <ostream>
#include <random>
#include <string>

#include "qnsupp/interval.h"
#include "support/exec_fixture.h"

namespace {

namespace chr = std::chrono;

// Builds interval, number and datetime nodes, runs them through interval_operation and the
// timestamp, time and date additions, and reads the results back into one plain struct for
// comparison. Small builders turn table rows into nodes, and the read functions do the reverse.
// Results usually start as a node filled with a marker byte, so fields that are not written, or
// are written by mistake, can be told apart. Overflow is checked both with an execution context,
// where the error exit is taken, and without one, where the result is NULL. The enumerators run
// from 1 to 13 and are stored as interval type codes; in the tables operator 1 is plus and 2 is
// minus.
enum : int { YEAR = 1, MONTH, DAY, HOUR, MIN, SEC, Y_MO, D_H, D_MI, D_S, H_MI, H_S, MI_S };

// Common form for dates, times and timestamps, so that one table column can hold the expected
// value of all three. Parts that a row leaves out are 0, which is also what read_date and
// read_time put in the parts their type lacks.
struct Ts {
  int y = 0;
  unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0, f = 0;
  bool operator==(const Ts &) const = default;
};

// googletest uses this operator to print a Ts in failure messages; without it a mismatch would be
// shown as raw bytes.
std::ostream &operator<<(std::ostream &os, const Ts &t) {
  return os << t.y << '-' << t.mo << '-' << t.d << ' ' << t.h << ':' << t.mi << ':' << t.s << '.'
            << t.f;
}

// The node is zeroed first, so null_indicator is 0 and the value counts as not NULL until a test
// sets the indicator itself.
Value base_value(int type) {
  Value v{};
  v.kind = 154;
  v.value_type = type;
  return v;
}

// The casts are needed because the ODBC fields are 16 bits wide and brace initialisation rejects
// narrowing. The year is signed, so BC years such as -5 pass through; the fraction is in
// nanoseconds.
Value ts(Ts t) {
  Value v = base_value(VT_TIMESTAMP);
  v.data.timestamp_value = {static_cast<SQLSMALLINT>(t.y),
                            static_cast<SQLUSMALLINT>(t.mo),
                            static_cast<SQLUSMALLINT>(t.d),
                            static_cast<SQLUSMALLINT>(t.h),
                            static_cast<SQLUSMALLINT>(t.mi),
                            static_cast<SQLUSMALLINT>(t.s),
                            t.f};
  return v;
}

Value date(int y, unsigned mo, unsigned d) {
  Value v = base_value(VT_DATE);
  v.data.date_value = {static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(mo),
                       static_cast<SQLUSMALLINT>(d)};
  return v;
}

Value time_of(unsigned h, unsigned mi, unsigned s) {
  Value v = base_value(VT_TIME);
  v.data.time_value = {static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(mi),
                       static_cast<SQLUSMALLINT>(s)};
  return v;
}

// True for codes 1, 2 and 7. The answer picks the default value type of an operand, the expected
// type of a result and how many fields are compared.
bool year_month(int code) { return code == YEAR || code == MONTH || code == Y_MO; }

// An interval value; fields in the order of the type's structure (year,
// month or day, hour, minute, second, fraction). The value type follows
// the code's class unless given.
struct Iv {
  int code;
  // The meaning of a slot depends on the code: {0, 3} is 3 months under MONTH but 3 hours under
  // HOUR, and {0, 3, 30} under D_MI is 0 days 03:30. Slots left out are 0.
  unsigned f[5];
  // 0 is positive and 1 is negative; the fields hold the magnitude, so minus 2.3 seconds is sign 1
  // with 2 and 300000000.
  int sign = 0;
  // 0 derives the type from the code. A row sets it to pair a code with a value type that does not
  // belong to it, or to give a type to a code outside 1 to 13.
  int vt = 0;
};

Value interval(const Iv &iv, int lead = 2, int secs = 6) {
  Value v = base_value(iv.vt != 0 ? iv.vt : year_month(iv.code) ? VT_INTERVAL_YM : VT_INTERVAL_DS);
  int32_t code = iv.code;
  // interval_type is an enumeration in the ODBC headers, and some rows store codes such as 0, 14
  // or 99 that it does not name. Copying the bytes stores them without converting to the
  // enumeration.
  std::memcpy(&v.data.interval_value.interval_type, &code, sizeof code);
  v.data.interval_value.interval_sign = static_cast<SQLSMALLINT>(iv.sign);
  // The five 32-bit numbers fill the day-second member of the union. A year-month interval shares
  // its first two, which is why one array serves both classes.
  std::memcpy(&v.data.interval_value.intval, iv.f, sizeof iv.f);
  v.leading_precision = lead;
  v.seconds_precision = secs;
  return v;
}

Value integer(int32_t n) {
  Value v = base_value(VT_INTEGER);
  v.data.int_value = n;
  return v;
}

// Reads the code by bytes, as interval() writes it, so even a code the enumeration does not name,
// such as the marker pattern of an unwritten result, can be compared and printed as a number.
int code_of(const Value &v) {
  int32_t code;
  std::memcpy(&code, &v.data.interval_value.interval_type, sizeof code);
  return code;
}

Ts read_ts(const Value &v) {
  const SQL_TIMESTAMP_STRUCT &t = v.data.timestamp_value;
  return {t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction};
}

Ts read_date(const Value &v) {
  const SQL_DATE_STRUCT &d = v.data.date_value;
  return {d.year, d.month, d.day, 0, 0, 0, 0};
}

Ts read_time(const Value &v) {
  const SQL_TIME_STRUCT &t = v.data.time_value;
  return {0, 0, 0, t.hour, t.minute, t.second, 0};
}

// Follows the type found in the result, not the one expected. Any type other than date or time is
// read as a timestamp, so callers check value_type as well.
Ts read_any(const Value &v) {
  if (v.value_type == VT_DATE) return read_date(v);
  if (v.value_type == VT_TIME) return read_time(v);
  return read_ts(v);
}

// A result node with every byte set, so that unwritten fields show.
Value dirty() {
  // The marker leaves null_indicator different from both 0 and SQL_NULL_DATA, so a check for
  // either value proves that the call wrote it.
  Value v;
  std::memset(&v, 0x5a, sizeof v);
  return v;
}

// Taking f as a reference to an array of exactly five keeps its length; a plain pointer parameter
// would accept a shorter array and read past its end.
void expect_interval(const Value &r, int vt, int code, int sign, const unsigned (&f)[5]) {
  EXPECT_EQ(r.null_indicator, 0);
  EXPECT_EQ(r.value_type, vt);
  EXPECT_EQ(code_of(r), code);
  EXPECT_EQ(r.data.interval_value.interval_sign, sign);
  unsigned got[5];
  std::memcpy(got, &r.data.interval_value.intval, sizeof got);
  // A year-month result has just two fields. The remaining three numbers of the union carry no
  // meaning for it and are not compared.
  const int n = year_month(code) ? 2 : 5;
  for (int i = 0; i < n; ++i) {
    // Fields the type does not use are left as they were.
    bool used = true;
    // Single-field codes use one slot, except SEC, which uses both seconds and fraction. The
    // default covers Y_MO, whose two slots are both compared, and D_S, which uses all five. A new
    // code needs its own case here unless it uses all the slots that n allows.
    switch (code) {
      case YEAR:
        used = i == 0;
        break;
      case MONTH:
        used = i == 1;
        break;
      case DAY:
        used = i == 0;
        break;
      case HOUR:
        used = i == 1;
        break;
      case MIN:
        used = i == 2;
        break;
      case SEC:
        used = i >= 3;
        break;
      case D_H:
        used = i <= 1;
        break;
      case D_MI:
        used = i <= 2;
        break;
      case H_MI:
        used = i == 1 || i == 2;
        break;
      case H_S:
        used = i >= 1;
        break;
      case MI_S:
        used = i >= 2;
        break;
      default:
        break;
    }
    // Unused slots are skipped rather than expected to be 0, since the result may start as dirty()
    // or as a copy of an operand.
    if (used) {
      EXPECT_EQ(got[i], f[i]) << "field " << i;
    }
  }
}

TEST(IntervalOperation, IntervalWithInterval) {
  struct Case {
    const char *name;
    Iv a, b;
    int op;
    int code, sign;
    unsigned f[5];
  };
  // The result's type spans the fields of both operands: DAY with HOUR gives D_H, so 1 day - 1
  // hour is 0 days 23 hours. The leading field has no larger unit to carry into, so 59:59 + 1
  // second is 60 minutes, not 1 hour. 2 years - 30 months is 24 - 30 = -6 months, written as sign
  // 1 with {0, 6}.
  const Case cases[] = {
      {"1 02 day-hour + 0 03:30 day-minute",
       {D_H, {1, 2}},
       {D_MI, {0, 3, 30}},
       1,
       D_MI,
       0,
       {1, 5, 30}},
      {"3.5 s - 1.2 s",
       {SEC, {0, 0, 0, 3, 500000000}},
       {SEC, {0, 0, 0, 1, 200000000}},
       2,
       SEC,
       0,
       {0, 0, 0, 2, 300000000}},
      {"1.2 s - 3.5 s",
       {SEC, {0, 0, 0, 1, 200000000}},
       {SEC, {0, 0, 0, 3, 500000000}},
       2,
       SEC,
       1,
       {0, 0, 0, 2, 300000000}},
      {"0.7 s + 0.6 s",
       {SEC, {0, 0, 0, 0, 700000000}},
       {SEC, {0, 0, 0, 0, 600000000}},
       1,
       SEC,
       0,
       {0, 0, 0, 1, 300000000}},
      {"-0.7 s - 0.6 s",
       {SEC, {0, 0, 0, 0, 700000000}, 1},
       {SEC, {0, 0, 0, 0, 600000000}},
       2,
       SEC,
       1,
       {0, 0, 0, 1, 300000000}},
      {"1 day - 1 hour", {DAY, {1}}, {HOUR, {0, 1}}, 2, D_H, 0, {0, 23}},
      {"-1 day + 1 hour", {DAY, {1}, 1}, {HOUR, {0, 1}}, 1, D_H, 1, {0, 23}},
      {"59:59 minute-second + 1 s",
       {MI_S, {0, 0, 59, 59}},
       {SEC, {0, 0, 0, 1}},
       1,
       MI_S,
       0,
       {0, 0, 60, 0, 0}},
      {"2 year + 3 month", {YEAR, {2}}, {MONTH, {0, 3}}, 1, Y_MO, 0, {2, 3}},
      {"2 year - 30 month", {YEAR, {2}}, {MONTH, {0, 30}}, 2, Y_MO, 1, {0, 6}},
      {"2 year + 3 year", {YEAR, {2}}, {YEAR, {3}}, 1, YEAR, 0, {5}},
      {"1-11 + 1 month", {Y_MO, {1, 11}}, {MONTH, {0, 1}}, 1, Y_MO, 0, {2, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Value a = interval(c.a), b = interval(c.b);
    Value r = dirty();
    interval_operation(&a, &b, &r, nullptr, c.op);
    expect_interval(r, year_month(c.code) ? VT_INTERVAL_YM : VT_INTERVAL_DS, c.code, c.sign, c.f);
    EXPECT_EQ(r.leading_precision, 2);
    // The seconds precision is checked for day-time results only; a year-month interval has no
    // seconds.
    if (!year_month(c.code)) {
      EXPECT_EQ(r.seconds_precision, 6);
    }
    // The result may be an operand itself.
    Value in_place = a;
    // Result and left operand are the same node here, so a result field stored before the operands
    // have been read in full would spoil the sum.
    interval_operation(&in_place, &b, &in_place, nullptr, c.op);
    expect_interval(in_place, r.value_type, c.code, c.sign, c.f);
  }
}

TEST(IntervalOperation, PrecisionsAreTheLargerOfEachPair) {
  // The larger leading precision is on the right and the larger seconds precision on the left, so
  // copying both from a single operand would fail.
  const Value a = interval({HOUR, {0, 1}}, 3, 9), b = interval({MIN, {0, 0, 1}}, 5, 2);
  Value r = dirty();
  interval_operation(&a, &b, &r, nullptr, 1);
  EXPECT_EQ(r.leading_precision, 5);
  EXPECT_EQ(r.seconds_precision, 9);
  const Value y = interval({YEAR, {1}}, 4, 1), m = interval({MONTH, {0, 1}}, 3, 1);
  // Here the larger leading precision is on the left and the operator is minus. The node still
  // holds 5 from the call before, so 4 also shows that the old value plays no part.
  interval_operation(&y, &m, &r, nullptr, 2);
  EXPECT_EQ(r.leading_precision, 4);
}

TEST(IntervalOperation, NumberWithInterval) {
  // The text operand points at a local array and gives its length separately. The array must
  // outlive the calls in the loop below, because copies of the node in the table still point to
  // it.
  Value text = base_value(VT_CHAR);
  char four[] = " 4";
  text.data.string_value = four;
  text.length = 2;
  Value dbl = base_value(VT_DOUBLE);
  dbl.data.double_value = 2.9;
  struct Case {
    const char *name;
    Value a;
    Iv b;
    int op;
    int vt, code, sign;
    unsigned f[5];
  };
  // The number counts in the unit of a single-field interval and the result keeps that interval's
  // code. 2.9 is cut to 2, so adding 1 hour gives 3 hours; -90 + 1.5 seconds is -88.5, written as
  // sign 1 with 88 and 500000000.
  const Case cases[] = {
      {"3 + 2 day", integer(3), {DAY, {2}}, 1, VT_INTERVAL_DS, DAY, 0, {5}},
      {"3 - 2 day", integer(3), {DAY, {2}}, 2, VT_INTERVAL_DS, DAY, 1, {1}},
      {"3 + 1 02 day-hour (multi-field: number ignored)",
       integer(3),
       {D_H, {1, 2}},
       1,
       VT_INTERVAL_DS,
       D_H,
       0,
       {1, 2}},
      {"-90 + 1.5 s",
       integer(-90),
       {SEC, {0, 0, 0, 1, 500000000}},
       1,
       VT_INTERVAL_DS,
       SEC,
       1,
       {0, 0, 0, 88, 500000000}},
      {"2.9 + 1 hour (truncated)", dbl, {HOUR, {0, 1}}, 1, VT_INTERVAL_DS, HOUR, 0, {0, 3}},
      {"2 + 1 year (year-month result)", integer(2), {YEAR, {1}}, 1, VT_INTERVAL_YM, YEAR, 0, {3}},
      {"' 4' + 1 month", text, {MONTH, {0, 1}}, 1, VT_INTERVAL_YM, MONTH, 0, {0, 5}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // 7 and 3 differ from the defaults of interval(), and the number operand brings no precision
    // of its own, so the result must have taken both from the interval.
    const Value b = interval(c.b, 7, 3);
    Value r = dirty();
    interval_operation(&c.a, &b, &r, nullptr, c.op);
    expect_interval(r, c.vt, c.code, c.sign, c.f);
    EXPECT_EQ(r.leading_precision, 7);
    EXPECT_EQ(r.seconds_precision, 3);
  }
}

TEST(IntervalOperation, NullOperandsAndUnknownOperators) {
  Value null_day = interval({DAY, {1}});
  // The day field stays filled in, so the indicator alone makes this operand NULL.
  null_day.null_indicator = SQL_NULL_DATA;
  const Value day = interval({DAY, {1}});
  const Value d = date(2024, 1, 1);
  // The reverse case: the indicator is 0 and the type alone makes the value NULL.
  const Value null_literal = base_value(VT_NULL);
  struct Case {
    const Value *a, *b;
    int op;
    bool null;  // else untouched
  };
  // Operator 4 appears twice to fix the order of the checks: with a NULL operand the result
  // becomes NULL, while with two good operands the unknown operator leaves the node untouched. A
  // null pointer operand counts as NULL on either side.
  const Case cases[] = {
      {&null_day, &day, 1, true},     {&day, &null_day, 2, true},     {nullptr, &day, 1, true},
      {&d, nullptr, 1, true},         {&null_day, &day, 4, true},     {&day, &day, 4, false},
      {&null_literal, &day, 1, true}, {&day, &null_literal, 2, true}, {&d, &day, 0, false},
      {&day, &day, 3, false},
  };
  for (const Case &c : cases) {
    Value r = dirty();
    const Value before = r;
    interval_operation(c.a, c.b, &r, nullptr, c.op);
    if (c.null) {
      EXPECT_EQ(r.null_indicator, SQL_NULL_DATA);
      // Putting the indicator back lets the byte comparison below serve both kinds of row: nothing
      // else in the node may have changed.
      r.null_indicator = before.null_indicator;
    }
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << "op " << c.op;
  }
  interval_operation(&day, &day, nullptr, nullptr, 1);  // no result node: nothing happens
}

TEST(IntervalOperation, UncombinableOperandsGiveNull) {
  struct Case {
    const char *name;
    Value a, b;
    int op;
  };
  // Codes 0 and 14 lie just outside the valid range of 1 to 13. The row with VT_INTERVAL_YM and a
  // day code shows that type and code must agree, even though both are valid alone.
  const Case cases[] = {
      {"year-month + day-time", interval({YEAR, {1}}), interval({DAY, {1}}), 1},
      {"day-time - year-month", interval({HOUR, {0, 1}}), interval({MONTH, {0, 1}}), 2},
      {"code 0", interval({0, {1}, 0, VT_INTERVAL_DS}), interval({DAY, {1}}), 1},
      {"code 14", interval({DAY, {1}}), interval({14, {1}, 0, VT_INTERVAL_DS}), 1},
      {"value type 13 with a day code", interval({DAY, {1}, 0, VT_INTERVAL_YM}),
       interval({DAY, {1}}), 1},
      {"number + number", integer(1), integer(2), 1},
      {"number + interval of code 99", integer(1), interval({99, {1}, 0, VT_INTERVAL_DS}), 1},
      {"date + number", date(2024, 1, 1), integer(2), 1},
      {"date - date", date(2024, 1, 1), date(2023, 1, 1), 2},
      {"interval + number", interval({DAY, {1}}), integer(2), 1},
      {"interval - date", interval({DAY, {1}}), date(2024, 1, 1), 2},
  };
  for (const Case &c : cases) {
    Value r = dirty();
    // With no context, an unusable pair ends as a plain NULL result, the same outcome as a NULL
    // operand.
    interval_operation(&c.a, &c.b, &r, nullptr, c.op);
    EXPECT_EQ(r.null_indicator, SQL_NULL_DATA) << c.name;
  }
}

TEST(IntervalOperation, DatetimeWithInterval) {
  struct Case {
    const char *name;
    Value a;
    Iv b;
    int op;
    Ts want;
  };
  // Carries and borrows run through all the fields: 12:00:00.2 - 1.5 seconds is 11:59:58.7. Months
  // move first and the day is then fitted to the target month, so January 31 + 1 month is February
  // 29 in 2024 and 28 in 2023. September 5, 1752 does not exist, so August 5 + 1 month falls back
  // to September 2. There is no year 0, so one month before January of year 1 is December of year
  // -1.
  const Case cases[] = {
      {"hour across a month end", ts({2024, 1, 31, 23}), {HOUR, {0, 1}}, 1, {2024, 2, 1}},
      {"hours back over a leap day", ts({2024, 3, 1}), {HOUR, {0, 23}}, 2, {2024, 2, 29, 1}},
      {"fraction borrow",
       ts({2024, 1, 15, 12, 0, 0, 200000000}),
       {SEC, {0, 0, 0, 1, 500000000}},
       2,
       {2024, 1, 15, 11, 59, 58, 700000000}},
      {"nanosecond carry across a year end",
       ts({2023, 12, 31, 23, 59, 59, 999999999}),
       {SEC, {0, 0, 0, 0, 1}},
       1,
       {2024, 1, 1}},
      {"day-time with fraction back across a year end",
       ts({2024, 1, 1}),
       {D_S, {1, 0, 0, 0, 500000000}},
       2,
       {2023, 12, 30, 23, 59, 59, 500000000}},
      {"negative interval added",
       ts({2024, 1, 1, 0, 0, 30}),
       {MIN, {0, 0, 1}, 1},
       1,
       {2023, 12, 31, 23, 59, 30}},
      {"month back across a year", date(2024, 1, 15), {MONTH, {0, 1}}, 2, {2023, 12, 15}},
      {"11 months", date(2024, 1, 15), {MONTH, {0, 11}}, 1, {2024, 12, 15}},
      {"23 months", date(2024, 1, 15), {MONTH, {0, 23}}, 1, {2025, 12, 15}},
      {"year-month 1-2", date(2023, 11, 30), {Y_MO, {1, 2}}, 1, {2025, 1, 30}},
      {"negative year-month subtracted", date(2023, 11, 30), {Y_MO, {1, 2}, 1}, 2, {2025, 1, 30}},
      {"calendar switch forward", date(1752, 9, 2), {DAY, {1}}, 1, {1752, 9, 14}},
      {"calendar switch back", date(1752, 9, 14), {DAY, {1}}, 2, {1752, 9, 2}},
      {"hours of a date carry into days", date(2024, 2, 28), {HOUR, {0, 25}}, 1, {2024, 2, 29}},
      {"time plus months is unchanged",
       time_of(10, 20, 30),
       {MONTH, {0, 2}},
       1,
       {0, 0, 0, 10, 20, 30}},
      {"time wraps at midnight", time_of(23, 30, 0), {MIN, {0, 0, 45}}, 1, {0, 0, 0, 0, 15, 0}},
      {"time back over midnight",
       time_of(0, 0, 10),
       {SEC, {0, 0, 0, 20}},
       2,
       {0, 0, 0, 23, 59, 50}},
      // Month ends: the last day of the target month.
      {"Jan 31 + 1 month (leap)", date(2024, 1, 31), {MONTH, {0, 1}}, 1, {2024, 2, 29}},
      {"Jan 31 + 1 month", date(2023, 1, 31), {MONTH, {0, 1}}, 1, {2023, 2, 28}},
      {"Mar 31 - 1 month", date(2024, 3, 31), {MONTH, {0, 1}}, 2, {2024, 2, 29}},
      {"Jan 31 + 3 months", ts({2024, 1, 31, 8}), {MONTH, {0, 3}}, 1, {2024, 4, 30, 8}},
      {"Feb 29 + 1 year", date(2024, 2, 29), {YEAR, {1}}, 1, {2025, 2, 28}},
      {"Feb 29 + 4 years", date(2024, 2, 29), {YEAR, {4}}, 1, {2028, 2, 29}},
      {"1900 is no leap year", date(1900, 1, 31), {MONTH, {0, 1}}, 1, {1900, 2, 28}},
      {"1700 is a Julian leap year", date(1700, 1, 31), {MONTH, {0, 1}}, 1, {1700, 2, 29}},
      {"into the 1752 gap", date(1752, 8, 5), {MONTH, {0, 1}}, 1, {1752, 9, 2}},
      {"past the 1752 gap", date(1752, 8, 14), {MONTH, {0, 1}}, 1, {1752, 9, 14}},
      {"Dec 31 + 2 months", date(2023, 12, 31), {MONTH, {0, 2}}, 1, {2024, 2, 29}},
      // No year 0.
      {"month before AD 1", date(1, 1, 15), {MONTH, {0, 1}}, 2, {-1, 12, 15}},
      {"year before AD 1", date(1, 6, 1), {YEAR, {1}}, 2, {-1, 6, 1}},
      // A year of 0 or less leaves the date alone.
      {"BC date is left alone", date(-100, 1, 1), {DAY, {1}}, 1, {-100, 1, 1}},
      {"BC timestamp keeps its date", ts({-5, 3, 1, 23}), {HOUR, {0, 2}}, 1, {-5, 3, 1, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Value b = interval(c.b);
    Value r = dirty();
    interval_operation(&c.a, &b, &r, nullptr, c.op);
    EXPECT_EQ(r.null_indicator, 0);
    // The result takes the datetime operand's type. A date plus 25 hours therefore stays a date
    // and shows only the whole day that was carried.
    EXPECT_EQ(r.value_type, c.a.value_type);
    EXPECT_EQ(read_any(r), c.want);
    if (c.op == 1) {  // interval + datetime is datetime + interval
      Value s = dirty();
      // Only plus can be swapped: UncombinableOperandsGiveNull expects an interval minus a date to
      // be NULL.
      interval_operation(&b, &c.a, &s, nullptr, 1);
      EXPECT_EQ(s.value_type, c.a.value_type);
      EXPECT_EQ(read_any(s), c.want);
    }
  }
}

TEST(TimestampAdd, ResultKeepsItsOwnNodeFields) {
  const Value src = ts({2024, 5, 6, 7, 8, 9, 10});
  Value r = dirty();
  r.kind = 154;
  // Merely a recognisable pointer value to compare afterwards; the test does not use it as a
  // memory handle.
  r.memory = reinterpret_cast<mem_handle *>(&r);
  r.share_count = 3;
  r.reserved[2] = 77;
  // One month, 60 seconds and 5 nanoseconds are added together: 2024-05-06 07:08:09 with fraction
  // 10 becomes 2024-06-06 07:09:09 with fraction 15.
  timestamp_add(&r, &src, 1, 60, 5);
  EXPECT_EQ(r.memory, reinterpret_cast<mem_handle *>(&r));
  EXPECT_EQ(r.share_count, 3);
  EXPECT_EQ(r.reserved[2], 77);
  EXPECT_EQ(r.value_type, VT_TIMESTAMP);
  EXPECT_EQ(r.null_indicator, 0);
  EXPECT_EQ(r.leading_precision, 0);  // copied from the source
  EXPECT_EQ(read_ts(r), (Ts{2024, 6, 6, 7, 9, 9, 15}));

  Value in_place = src;
  // 10 - 11 nanoseconds is -1, so a second is borrowed: the fraction becomes 999999999 and the
  // seconds go from 9 to 8. Source and result are the same node, so the source must be read before
  // it is overwritten.
  timestamp_add(&in_place, &in_place, -1, -60, -11);
  EXPECT_EQ(read_ts(in_place), (Ts{2024, 4, 6, 7, 7, 8, 999999999}));
}

// Every interval operator that gives a datetime takes the operand's value
// but keeps the result node's own long buffer (and the rest of what belongs
// to the node): the operands here carry a long buffer of their own, so a
// copy of the operand node would show.
TEST(IntervalOperation, ResultKeepsItsOwnLongBuffer) {
  // Neither address refers to real storage. The test only compares the two pointers, so an
  // operation that followed either one would fail here.
  auto *own = reinterpret_cast<struct long_buffer *>(static_cast<uintptr_t>(0x1000));
  auto *theirs = reinterpret_cast<struct long_buffer *>(static_cast<uintptr_t>(0x2000));
  Value when = ts({2024, 1, 31, 10, 0, 0, 0});
  Value month = interval({MONTH, {0, 1}});
  Value hours = interval({HOUR, {0, 2}});
  when.long_buffer = month.long_buffer = hours.long_buffer = theirs;
  // The operands carry 9 where the result node gets 4 below, so a copied operand shows in this
  // field too.
  when.reserved[1] = month.reserved[1] = hours.reserved[1] = 9;
  struct Case {
    const char *what;
    const Value *a, *b;
    int op;
    Ts want;
  } cases[] = {
      {"datetime + interval", &when, &month, QN_OP_PLUS, {2024, 2, 29, 10, 0, 0, 0}},
      {"datetime - interval", &when, &hours, QN_OP_MINUS, {2024, 1, 31, 8, 0, 0, 0}},
      {"interval + datetime", &hours, &when, QN_OP_PLUS, {2024, 1, 31, 12, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Value r = dirty();
    r.kind = NODE_VALUE;
    r.long_buffer = own;
    r.reserved[1] = 4;
    r.share_count = 2;
    interval_operation(c.a, c.b, &r, nullptr, c.op);
    EXPECT_EQ(r.value_type, VT_TIMESTAMP);
    EXPECT_EQ(read_ts(r), c.want);
    EXPECT_EQ(r.long_buffer, own);
    EXPECT_EQ(r.reserved[1], 4);
    EXPECT_EQ(r.share_count, 2);
  }
}

TEST(TimestampAdd, NoconvertAlwaysGivesATimestamp) {
  struct Case {
    Value src;
    int32_t months, seconds, fraction;
    Ts want;
  };
  // A date source starts at midnight, so January 31 + 1 month + 3600 seconds is February 29,
  // 01:00. A time source has no date for the 5 months to act on: 23:00 + 7200 seconds wraps to
  // 01:00 and the date fields become 0.
  const Case cases[] = {
      {date(2024, 1, 31), 1, 3600, 0, {2024, 2, 29, 1}},
      {date(2024, 1, 1), 0, -1, 0, {2023, 12, 31, 23, 59, 59}},
      {time_of(23, 0, 0), 5, 7200, 300, {0, 0, 0, 1, 0, 0, 300}},
      {ts({2024, 2, 29, 12}), 12, 0, -1, {2025, 2, 28, 11, 59, 59, 999999999}},
  };
  for (const Case &c : cases) {
    // The marker bytes match no value type, so VT_TIMESTAMP must have been written by the call
    // even when the source is a date or a time.
    Value r = dirty();
    timestamp_add_noconvert(&r, &c.src, c.months, c.seconds, c.fraction);
    EXPECT_EQ(r.value_type, VT_TIMESTAMP);
    EXPECT_EQ(read_ts(r), c.want);
  }
}

TEST(TimestampAdd, ExtremeAmountsStayDefined) {
  // From 9999-12-31, a month either way with up to 68 years of seconds
  // stays inside 32767-12-31; 2^31 months either way leaves it, and the
  // result is then NULL with its fields as they were.
  const int32_t amounts[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX};
  const Ts start{9999, 12, 31, 23, 59, 59, 999999999};
  for (int32_t months : amounts)
    for (int32_t seconds : amounts)
      for (int32_t fraction : amounts) {
        SCOPED_TRACE(std::to_string(months) + " " + std::to_string(seconds) + " " +
                     std::to_string(fraction));
        Value r = ts(start);
        timestamp_add(&r, &r, months, seconds, fraction);
        const Ts t = read_ts(r);
        // The smallest and largest amounts move the year by about 179 million, far outside a
        // 16-bit year. The untouched start value shows that the range is checked before anything
        // is stored.
        if (months < -1 || months > 1) {
          EXPECT_EQ(r.null_indicator, SQL_NULL_DATA);
          EXPECT_EQ(t, start);
          continue;
        }
        EXPECT_EQ(r.null_indicator, 0);
        // For the amounts that stay in range just the field limits are checked; exact values are
        // compared against chrono in the random test.
        EXPECT_LT(t.h, 24u);
        EXPECT_LT(t.mi, 60u);
        EXPECT_LT(t.s, 60u);
        EXPECT_LT(t.f, 1000000000u);
        EXPECT_GE(t.mo, 1u);
        EXPECT_LE(t.mo, 12u);
      }
  // Negating the smallest base value is no overflow.
  const Value back = interval({SEC, {0, 0, 0, 0x80000000u}, 1});
  const Value start_2000 = ts({2000, 1, 1});
  Value r = dirty();
  // Subtracting minus 2147483648 seconds adds 2^31 seconds, one more than a signed 32-bit count
  // can hold. That is 24855 days and 03:14:08, which leads from 2000-01-01 to 2068-01-19.
  interval_operation(&start_2000, &back, &r, nullptr, 2);
  EXPECT_EQ(read_ts(r), (Ts{2068, 1, 19, 3, 14, 8, 0}));
}

// Datetime op interval takes the interval's whole amount, however many
// seconds or months it holds: no 32-bit count wraps. A result outside
// -4713-01-01 .. 32767-12-31 (the 16-bit year, and the first day of the
// day count) is a datetime field overflow: through the evaluation error
// exit when there is a context, else a NULL result.
TEST(IntervalOperation, DatetimeResultsNeverWrap) {
  // Marks the rows that must overflow. No 16-bit year can equal INT_MIN, so it cannot be mistaken
  // for a real expected value.
  const Ts overflow{INT_MIN};
  struct Case {
    const char *name;
    Value a;
    Iv b;
    int op;
    Ts want;  // overflow: 22008
  };
  // 24856 days are 2147558400 seconds, just past INT32_MAX. The limits are tested on both sides:
  // 2024 + 30743 is year 32767 and one more year overflows; 2024-01-01 is day 2460311, so going
  // back that many days reaches day 0 and one more overflows. A time keeps only the remainder of a
  // day: 4294967295 seconds are 49710 days and 06:28:15.
  const Case cases[] = {
      {"days whose seconds pass 32 bits", date(2024, 1, 1), {DAY, {24856}}, 1, {2092, 1, 20}},
      {"the same days back", date(2024, 1, 1), {DAY, {24856}}, 2, {1955, 12, 13}},
      {"a negative interval of those days", date(2024, 1, 1), {DAY, {24856}, 1}, 1, {1955, 12, 13}},
      {"day to second past 32 bits",
       ts({2024, 1, 1, 6}),
       {D_S, {24856, 1, 2, 3, 4}},
       1,
       {2092, 1, 20, 7, 2, 3, 4}},
      {"the largest second field",
       ts({2000, 1, 1}),
       {SEC, {0, 0, 0, 4294967295u}},
       1,
       {2136, 2, 7, 6, 28, 15}},
      {"the largest hour field", ts({2000, 1, 1}), {HOUR, {0, 4294967295u}}, 1, overflow},
      {"the largest day field, back", date(2000, 1, 1), {DAY, {4294967295u}}, 2, overflow},
      {"to the last year", date(2024, 1, 1), {YEAR, {30743}}, 1, {32767, 1, 1}},
      {"past the last year", date(2024, 1, 1), {YEAR, {30744}}, 1, overflow},
      {"past the last year, timestamp", ts({2024, 1, 1}), {YEAR, {30744}}, 1, overflow},
      {"the largest month field", date(2024, 1, 1), {MONTH, {0, 4294967295u}}, 1, overflow},
      {"the largest year-month", date(2024, 1, 1), {Y_MO, {4294967295u, 11}}, 2, overflow},
      {"to the last day", date(32767, 12, 30), {DAY, {1}}, 1, {32767, 12, 31}},
      {"past the last day", date(32767, 12, 31), {DAY, {1}}, 1, overflow},
      {"a nanosecond past the last day",
       ts({32767, 12, 31, 23, 59, 59, 999999999}),
       {SEC, {0, 0, 0, 0, 1}},
       1,
       overflow},
      {"back to the first day", date(2024, 1, 1), {DAY, {2460311}}, 2, {-4713, 1, 1}},
      {"before the first day", date(2024, 1, 1), {DAY, {2460312}}, 2, overflow},
      {"back to the first year", date(2024, 3, 1), {YEAR, {6736}}, 2, {-4713, 3, 1}},
      {"before the first year", date(2024, 3, 1), {YEAR, {6737}}, 2, overflow},
      {"days leave a time alone",
       time_of(10, 20, 30),
       {DAY, {4294967295u}},
       1,
       {0, 0, 0, 10, 20, 30}},
      {"the largest seconds wrap a time",
       time_of(0, 0, 0),
       {SEC, {0, 0, 0, 4294967295u}},
       1,
       {0, 0, 0, 6, 28, 15}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Value b = interval(c.b);
    if (c.want == overflow) {
      qntest::ExecEnv env;
      Value r = dirty();
      // Cleared from the marker to 0, so the check after the exit can tell that no NULL was
      // written on the way out.
      r.null_indicator = 0;
      EXPECT_EQ(env.run_guarded([&] { interval_operation(&c.a, &b, &r, &env.ctx, c.op); }),
                QN_EVAL_ERROR_JUMP);
      env.expect_error("22008", "Datetime field overflow", "ISO 9075");
      EXPECT_EQ(r.null_indicator, 0);  // the exit leaves before writing
      // The same operands without a context: the call returns and the overflow is seen only as a
      // NULL result.
      Value n = dirty();
      interval_operation(&c.a, &b, &n, nullptr, c.op);
      EXPECT_EQ(n.null_indicator, SQL_NULL_DATA);
      continue;
    }
    Value r = dirty();
    qntest::ExecEnv env;
    // A context is passed for good rows as well, which shows that a result on the very edge of the
    // range neither takes the exit nor leaves a diagnostic record.
    EXPECT_EQ(env.run_guarded([&] { interval_operation(&c.a, &b, &r, &env.ctx, c.op); }), 0);
    EXPECT_EQ(env.records(), 0);
    EXPECT_EQ(r.null_indicator, 0);
    EXPECT_EQ(r.value_type, c.a.value_type);
    EXPECT_EQ(read_any(r), c.want);
    if (c.op == 1) {  // interval + datetime is datetime + interval
      Value s = dirty();
      interval_operation(&b, &c.a, &s, nullptr, 1);
      EXPECT_EQ(read_any(s), c.want);
    }
  }
}

// The additions without a context give NULL for a result they cannot
// hold, and write nothing else.
TEST(DatetimeAdditions, ResultsOutsideTheRangeAreNull) {
  struct Case {
    const char *name;
    Value src;
    int which;               // 0 timestamp_add, 1 timestamp_add_noconvert, 2 date_add
    int32_t months, amount;  // amount: seconds, or days for date_add
  };
  // INT32_MAX and INT32_MIN days check that adding the count to the source's day number does not
  // wrap back into range. In the last row 12 * 30744 months are 30744 years, which would give year
  // 32768.
  const Case cases[] = {
      {"a second past the last day", ts({32767, 12, 31, 23, 59, 59}), 0, 0, 1},
      {"months past the last year", date(2024, 1, 1), 0, INT32_MAX, 0},
      {"months before the first year", ts({2024, 1, 1}), 0, INT32_MIN, 0},
      {"noconvert past the last day", date(32767, 12, 31), 1, 0, 86400},
      {"a day past the last day", date(32767, 12, 31), 2, 0, 1},
      {"the largest day count", date(2024, 1, 1), 2, 0, INT32_MAX},
      {"the smallest day count", date(2024, 1, 1), 2, 0, INT32_MIN},
      {"months past the last year, date_add", date(2024, 1, 1), 2, 12 * 30744, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Value r = dirty();
    r.null_indicator = 0;
    // Set to the source's type before the snapshot, so the node looks like an ordinary result and
    // a change of type on failure would show in the comparison.
    r.value_type = c.src.value_type;
    unsigned char before[sizeof r];
    std::memcpy(before, &r, sizeof r);
    if (c.which == 0) timestamp_add(&r, &c.src, c.months, c.amount, 0);
    if (c.which == 1) timestamp_add_noconvert(&r, &c.src, c.months, c.amount, 0);
    if (c.which == 2) date_add(&r, &c.src, c.months, c.amount);
    EXPECT_EQ(r.null_indicator, SQL_NULL_DATA);
    // Undoes the one permitted change so that the whole node can be compared with the snapshot.
    r.null_indicator = 0;
    EXPECT_EQ(std::memcmp(&r, before, sizeof r), 0) << "only the null indicator changes";
  }
  // Days are added as days: the largest count of days that stays in range.
  Value r = date(1, 1, 1);
  const Value src = date(2024, 1, 1);
  // As seconds this count would be 2147558400, more than a signed 32-bit number holds, so a result
  // of 2092-01-20 shows that no such conversion is made.
  date_add(&r, &src, 0, 24856);
  EXPECT_EQ(read_date(r), (Ts{2092, 1, 20}));
}

TEST(TimeAdd, WrapsAtMidnight) {
  struct Case {
    const char *name;
    Value src;
    int32_t seconds, fraction;
    Ts want;
  };
  // Only whole seconds of the fraction count: 2100000000 adds 2 seconds and -1500000000 takes away
  // 1, not 2. INT32_MAX seconds leave 11647 after whole days are removed, which is 03:14:07, so
  // 12:00:00 becomes 15:14:07.
  const Case cases[] = {
      {"past midnight", time_of(22, 0, 0), 18000, 0, {0, 0, 0, 3, 0, 0}},
      {"one minute back", time_of(10, 0, 0), -60, 0, {0, 0, 0, 9, 59, 0}},
      {"back over midnight", time_of(0, 0, 0), -1, 0, {0, 0, 0, 23, 59, 59}},
      {"whole seconds of the fraction", time_of(10, 0, 0), 0, 2100000000, {0, 0, 0, 10, 0, 2}},
      {"negative fraction truncates toward zero",
       time_of(10, 0, 0),
       0,
       -1500000000,
       {0, 0, 0, 9, 59, 59}},
      {"a date starts at midnight", date(2024, 1, 1), 90, 0, {0, 0, 0, 0, 1, 30}},
      {"a timestamp's time of day", ts({2024, 1, 1, 23, 59, 0, 5}), 120, 0, {0, 0, 0, 0, 1, 0}},
      {"many days", time_of(12, 0, 0), INT32_MAX, 0, {0, 0, 0, 15, 14, 7}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The result starts at 01:02:03, unlike any expected value, so a call that wrote nothing would
    // be noticed.
    Value r = time_of(1, 2, 3);
    time_add(&r, &c.src, c.seconds, c.fraction);
    EXPECT_EQ(r.value_type, VT_TIME);
    EXPECT_EQ(read_time(r), c.want);
  }
  // A timestamp result keeps its date and loses its fraction.
  Value r = ts({2024, 7, 8, 9, 10, 11, 12});
  // 999999999 nanoseconds contain no whole second, so only the hour moves, from 9 to 8.
  time_add(&r, &r, -3600, 999999999);
  EXPECT_EQ(read_ts(r), (Ts{2024, 7, 8, 8, 10, 11, 0}));
}

TEST(DateAdd, DaysThenMonths) {
  struct Case {
    const char *name;
    Value result, src;
    int32_t months, days;
    Ts want;
  };
  // The order matters in the second row: January 30 + 1 day is January 31, and a month later is
  // February 29. Taking the month first would give February 29 and then March 1.
  const Case cases[] = {
      {"month end", date(1, 1, 1), date(2024, 1, 31), 1, 0, {2024, 2, 29}},
      {"days then months", date(1, 1, 1), date(2024, 1, 30), 1, 1, {2024, 2, 29}},
      {"switch", date(1, 1, 1), date(1752, 9, 2), 0, 1, {1752, 9, 14}},
      {"back a year of days", date(1, 1, 1), date(2024, 3, 1), 0, -366, {2023, 3, 1}},
      {"from a timestamp", date(1, 1, 1), ts({2024, 12, 31, 23}), 0, 1, {2025, 1, 1}},
      {"into a timestamp",
       ts({1, 1, 1, 5, 6, 7, 8}),
       date(2024, 2, 28),
       12,
       1,
       {2025, 2, 28, 0, 0, 0, 0}},
      {"timestamp in place",
       ts({2024, 2, 29, 5, 6, 7, 8}),
       ts({2024, 2, 29, 5, 6, 7, 8}),
       -12,
       0,
       {2023, 2, 28}},
      {"BC date unchanged", date(1, 1, 1), date(-44, 3, 15), 1, 1, {-44, 3, 15}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the row's own result node because its type decides the form of the answer: a
    // date gets three fields, while a timestamp also has its time of day cleared to 0.
    Value r = c.result;
    date_add(&r, &c.src, c.months, c.days);
    EXPECT_EQ(r.value_type, c.result.value_type);
    EXPECT_EQ(read_any(r), c.want);
  }
  // A time source clears the result's first three 16-bit fields.
  Value r = ts({2024, 7, 8, 9, 10, 11, 12});
  const Value t = time_of(10, 0, 0);
  // In a timestamp those three fields are year, month and day, so 09:10:11 and the fraction 12
  // survive, and the month and day amounts have no effect.
  date_add(&r, &t, 1, 1);
  EXPECT_EQ(read_ts(r), (Ts{0, 0, 0, 9, 10, 11, 12}));
}

// Random timestamps of the Gregorian range against <chrono>: seconds and
// nanoseconds through the clock and the calendar, months with the month-end
// rule.
TEST(TimestampAdd, AgreesWithChronoOnTheGregorianRange) {
  // A fixed seed makes a failure repeatable. The generator's sequence is set by the C++ standard
  // but the distributions' is not, so another standard library may test other values.
  const unsigned seed = 20240229;
  std::mt19937 rng(seed);
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  // Starts from 1830 so that neither 68 years of seconds nor 75 years of
  // months reach back past the calendar switch.
  const chr::sys_days lo = chr::year{1830} / 1 / 1, hi = chr::year{9000} / 1 / 1;
  std::uniform_int_distribution<int64_t> day_dist(0, (hi - lo).count());
  std::uniform_int_distribution<int64_t> ns_of_day(0, 86400LL * 1000000000 - 1);
  std::uniform_int_distribution<int32_t> i32(INT32_MIN, INT32_MAX);
  // 900 months are the 75 years that the lower starting limit allows for: 1830 - 75 is 1755, still
  // after the switch of 1752.
  std::uniform_int_distribution<int32_t> months_dist(-900, 900);
  for (int i = 0; i < 20000; ++i) {
    const chr::sys_days day = lo + chr::days{day_dist(rng)};
    const chr::nanoseconds tod{ns_of_day(rng)};
    // The remainder keeps its sign, so fraction lies strictly between minus and plus one second
    // and tests borrowing as well as carrying.
    const int32_t seconds = i32(rng), fraction = i32(rng) % 1000000000, months = months_dist(rng);
    const chr::hh_mm_ss<chr::nanoseconds> hms{tod};
    const chr::year_month_day ymd{day};
    const Ts start{static_cast<int>(ymd.year()),
                   static_cast<unsigned>(ymd.month()),
                   static_cast<unsigned>(ymd.day()),
                   static_cast<unsigned>(hms.hours().count()),
                   static_cast<unsigned>(hms.minutes().count()),
                   static_cast<unsigned>(hms.seconds().count()),
                   static_cast<unsigned>(hms.subseconds().count())};

    // Clock and days (whole seconds on sys_seconds: nanoseconds since 1970
    // would not reach these years).
    const chr::nanoseconds ns = tod + chr::nanoseconds{fraction};
    // floor rounds down for negative values too: midnight minus 1 nanosecond gives -1 second and
    // leaves 999999999 nanoseconds. A cast that truncates would leave -1, which is not a valid
    // fraction.
    const chr::seconds whole = chr::floor<chr::seconds>(ns);
    const chr::sys_seconds moved = day + whole + chr::seconds{seconds};
    // Moments before 1970 have negative counts, so floor is needed here as well to get the day
    // that contains the moment and a time of day that is not negative.
    const chr::sys_days moved_day = chr::floor<chr::days>(moved);
    const chr::year_month_day mymd{moved_day};
    const chr::hh_mm_ss<chr::seconds> mhms{moved - moved_day};
    const Ts want{static_cast<int>(mymd.year()),
                  static_cast<unsigned>(mymd.month()),
                  static_cast<unsigned>(mymd.day()),
                  static_cast<unsigned>(mhms.hours().count()),
                  static_cast<unsigned>(mhms.minutes().count()),
                  static_cast<unsigned>(mhms.seconds().count()),
                  static_cast<unsigned>((ns - whole).count())};
    Value r = ts(start);
    // Months are 0 here and are tested on their own below, so a mismatch points either to the
    // clock and day arithmetic or to the month-end rule.
    timestamp_add(&r, &r, 0, seconds, fraction);
    if (read_ts(r) != want) {
      ADD_FAILURE() << start << " + " << seconds << " s " << fraction << " ns: got " << read_ts(r)
                    << ", want " << want;
      // Stops at the first mismatch, since one fault could otherwise print thousands of similar
      // failures.
      return;
    }

    // Months: chrono's month arithmetic, clamped to the month's last day.
    chr::year_month_day target = ymd + chr::months{months};
    // chrono leaves the day number alone when it adds months, so January 31 + 1 month is February
    // 31 and ok() is false. Replacing it with the month's last day gives the rule timestamp_add is
    // held to.
    if (!target.ok()) target = chr::year_month_day{target.year() / target.month() / chr::last};
    const Ts want_m{static_cast<int>(target.year()),
                    static_cast<unsigned>(target.month()),
                    static_cast<unsigned>(target.day()),
                    start.h,
                    start.mi,
                    start.s,
                    start.f};
    Value m = ts(start);
    timestamp_add(&m, &m, months, 0, 0);
    if (read_ts(m) != want_m) {
      ADD_FAILURE() << start << " + " << months << " months: got " << read_ts(m) << ", want "
                    << want_m;
      return;
    }
  }
}

}  // namespace
