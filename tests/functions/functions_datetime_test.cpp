// The date and time scalar functions: the statement's clock in a fixed time
// zone, date parts checked day by day against <chrono>, names, EXTRACT of
// datetimes and intervals, TIMESTAMPADD by result type and keyword, and
// TIMESTAMPDIFF with its whole-month rule checked against the datetime
// additions themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "functions/functions_fixture.h"
#include "internal/memory_impl.h"
#include "qnsupp/calendar.h"
#include "qnsupp/functions.h"
#include "qnsupp/interval.h"

namespace {

using Handler = qn_function_handler;

// 2024-02-29 20:00:00 UTC, which is 2024-03-01 01:30:00 at UTC+5:30.
constexpr time_t kClock = 1709236800;

// Builds the argument values the tests hand to the function handlers and pins what the handlers
// read from their surroundings: the time zone once for the suite, the statement clock again before
// each test. The builders fill nodes from make or newNode field by field and check nothing, so a
// test can form values no parser would accept. Results come back through the inherited call,
// call_int and expect_error, with call_text here for the character results.
class DatetimeFunctions : public qntest::FunctionFixture {
 protected:
  // Runs once before the first test of the suite. Local time must be the same on every machine,
  // since the expected dates and hours are written for UTC+5:30.
  static void SetUpTestSuite() {
    // POSIX writes the offset as what is added to local time to reach UTC, so the minus sign puts
    // the zone east of Greenwich: 20:00 UTC is 01:30 the next day.
    setenv("TZ", "XST-5:30", 1);  // a fixed zone without daylight saving
    // localtime_r need not look at TZ by itself, so the new setting is loaded explicitly before
    // any handler converts the clock.
    tzset();
  }

  // The base set-up goes first, so that the clock written here is the value the test starts with.
  // A test that needs another instant overwrites statement.clock itself, and the next test gets
  // kClock again.
  void SetUp() override {
    FunctionFixture::SetUp();
    statement.clock = kClock;
  }

  // The year is signed and the month and day are unsigned, as in the ODBC structure. There is no
  // range check: a BC year such as -1 and a month such as 13 go in unchanged, and tests rely on
  // both.
  Value *date(int y, int m, int d) {
    Value *v = make(VT_DATE);
    v->data.date_value = {static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m),
                          static_cast<SQLUSMALLINT>(d)};
    return v;
  }
  Value *time_of(int h, int mi, int s) {
    Value *v = make(VT_TIME);
    v->data.time_value = {static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(mi),
                          static_cast<SQLUSMALLINT>(s)};
    return v;
  }
  Value *stamp(const SQL_TIMESTAMP_STRUCT &t) {
    Value *v = make(VT_TIMESTAMP);
    v->data.timestamp_value = t;
    return v;
  }
  // Omitted time fields mean midnight. The last argument is the ODBC fraction, which counts
  // nanoseconds, so 600000000 is six tenths of a second.
  Value *ts(int y, int m, int d, int h = 0, int mi = 0, int s = 0, unsigned f = 0) {
    return stamp(SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m),
                                      static_cast<SQLUSMALLINT>(d), static_cast<SQLUSMALLINT>(h),
                                      static_cast<SQLUSMALLINT>(mi), static_cast<SQLUSMALLINT>(s),
                                      f});
  }
  // An interval value of the given class, code, sign and fields.
  Value *interval(int32_t type, SQLINTERVAL code, bool negative, unsigned a, unsigned b = 0,
                  unsigned c = 0, unsigned d = 0) {
    Value *v = make(type);
    SQL_INTERVAL_STRUCT &iv = v->data.interval_value;
    iv.interval_type = code;
    // The sign stands apart from the fields, which hold magnitudes: '-1-6' YEAR TO MONTH is sign
    // 1, year 1, month 6.
    iv.interval_sign = negative ? 1 : 0;
    // The class selects which union member is written. For a year-month interval a and b are years
    // and months, and c and d are ignored; otherwise the four are days, hours, minutes and
    // seconds.
    if (type == VT_INTERVAL_YM) {
      iv.intval.year_month.year = a;
      iv.intval.year_month.month = b;
    } else {
      iv.intval.day_second.day = a;
      iv.intval.day_second.hour = b;
      iv.intval.day_second.minute = c;
      iv.intval.day_second.second = d;
    }
    return v;
  }
  // The parse-tree node a driver makes of an interval keyword.
  Value *keyword(const char *text) {
    // The node is an identifier wrapped in a column name, because a bare keyword in the argument
    // list looks like a column reference. Both nodes come from the fixture's memory.
    auto *id =
        static_cast<node_identifier *>(newNode(sizeof(node_identifier), NODE_IDENTIFIER, memory));
    auto *col = static_cast<node_column_name *>(
        newNode(sizeof(node_column_name), NODE_COLUMN_NAME, memory));
    // The node keeps the pointer and not a copy, so the text must outlive the node; the callers
    // pass string literals.
    id->text = const_cast<char *>(text);
    col->column = reinterpret_cast<node_header *>(id);
    // The cast only lets the node travel in an argument list of Value pointers. There is no Value
    // behind it, so its value fields must not be read; the node header tells what it is.
    return reinterpret_cast<Value *>(col);
  }

  // Calls a handler that should give character data and returns the text. A missing, null or
  // differently typed result is reported as a failure first, and the empty string then keeps the
  // caller's comparison from reading a bad pointer.
  std::string call_text(Handler h, std::vector<Value *> args) {
    Value *r = call(h, std::move(args));
    if (!r || r->null_indicator != 0 || r->value_type != VT_CHAR) {
      ADD_FAILURE() << "no text result";
      return "";
    }
    // The stored length must be the number of characters without the terminating zero.
    EXPECT_EQ(r->length, static_cast<int32_t>(std::strlen(r->data.string_value)));
    return r->data.string_value;
  }

  // TIMESTAMPADD's descriptor with the given result type.
  const FunctionInfo *add_info(int32_t sql_type) {
    // The descriptor is copied before its result type is changed, so the entry that the lookup
    // returns stays as it was for other users.
    info_ = *sql92_get_function_info(62);
    info_.result_sql_type = sql_type;
    // The pointer refers to the fixture's single copy, so a later call changes what an earlier
    // pointer shows. Each caller uses it for one handler call before asking for the next.
    return &info_;
  }

 private:
  // Storage behind the pointer from add_info; it lives as long as the test's fixture object.
  FunctionInfo info_{};
};

bool same(const SQL_TIMESTAMP_STRUCT &a, const SQL_TIMESTAMP_STRUCT &b) {
  return timestamp_compare(&a, &b) == 0;
}

std::string show(const SQL_TIMESTAMP_STRUCT &t) {
  char buf[64];
  // The widest output, a six-character year, five-digit values in the 16-bit fields and a
  // ten-digit fraction, is 47 characters, so 64 bytes hold even a corrupt result.
  std::snprintf(buf, sizeof buf, "%d-%02u-%02u %02u:%02u:%02u.%09u", t.year, t.month, t.day, t.hour,
                t.minute, t.second, static_cast<unsigned>(t.fraction));
  return buf;
}

// The chosen clock makes a UTC reading visible: local time is already 1 March while UTC is still
// 29 February, so month, day, hour and minute all differ between the two.
TEST_F(DatetimeFunctions, CurrentValuesAreTheStatementsClockInLocalTime) {
  Value *d = call(func_curdate, {});
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->value_type, VT_DATE);
  EXPECT_EQ(d->data.date_value.year, 2024);
  EXPECT_EQ(d->data.date_value.month, 3);
  EXPECT_EQ(d->data.date_value.day, 1);

  // The argument is a fractional-seconds precision. The clock counts whole seconds, so precision
  // has nothing to add and the plain time is expected.
  Value *t = call(func_curtime, {num(3)});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->value_type, VT_TIME);
  EXPECT_EQ(t->data.time_value.hour, 1);
  EXPECT_EQ(t->data.time_value.minute, 30);
  EXPECT_EQ(t->data.time_value.second, 0);

  Value *now = call(func_now, {});
  Value *stamp3 = call(func_curtstamp, {num(3)});
  ASSERT_NE(now, nullptr);
  ASSERT_NE(stamp3, nullptr);
  EXPECT_EQ(now->value_type, VT_TIMESTAMP);
  EXPECT_EQ(stamp3->value_type, VT_TIMESTAMP);
  const SQL_TIMESTAMP_STRUCT expected{2024, 3, 1, 1, 30, 0, 0};
  EXPECT_TRUE(same(now->data.timestamp_value, expected)) << show(now->data.timestamp_value);
  EXPECT_TRUE(same(stamp3->data.timestamp_value, expected)) << "precision 3: fraction 0";
  // A second call in the same statement must give the same instant, which holds because the value
  // comes from statement.clock and not from the running system clock.
  EXPECT_TRUE(same(call(func_now, {})->data.timestamp_value, now->data.timestamp_value));
  EXPECT_EQ(now->null_indicator, 0);

  // 3661 seconds are 1 hour, 1 minute and 1 second, so 01:30:00 becomes 02:31:01 and each time
  // field has to move.
  statement.clock = kClock + 3661;  // another statement, another instant
  EXPECT_TRUE(same(call(func_curtstamp, {})->data.timestamp_value,
                   SQL_TIMESTAMP_STRUCT{2024, 3, 1, 2, 31, 1, 0}));
}

TEST_F(DatetimeFunctions, PartsOfDatesTimesAndTimestamps) {
  // Weekdays count from Sunday as 1, so Saturday is 7. A week starts on Sunday and week 1 may be a
  // single day: 2000 began on a Saturday, so 2 January is already week 2, and its 53 Sundays take
  // 31 December to week 54. The leap year 1752 lost eleven days in September, which leaves 366 -
  // 11 = 355.
  struct Case {
    const char *what;
    Handler h;
    Value *arg;
    int32_t expected;
  } cases[] = {
      {"YEAR(2005-03-31)", func_year, date(2005, 3, 31), 2005},
      {"YEAR of 1 BC", func_year, date(-1, 6, 1), -1},
      {"YEAR(timestamp)", func_year, ts(1999, 12, 31, 23), 1999},
      {"MONTH(timestamp)", func_month, ts(2024, 2, 29, 12), 2},
      {"DAYOFMONTH(date)", func_dayofmonth, date(2024, 2, 29), 29},
      {"QUARTER(2005-03-31)", func_quarter, date(2005, 3, 31), 1},
      {"QUARTER(2005-04-01)", func_quarter, date(2005, 4, 1), 2},
      {"QUARTER(2005-12-31)", func_quarter, ts(2005, 12, 31), 4},
      {"DAYOFWEEK(2000-01-01)", func_dayofweek, date(2000, 1, 1), 7},
      {"DAYOFWEEK(1752-09-14)", func_dayofweek, date(1752, 9, 14), 5},
      {"DAYOFYEAR(2000-12-31)", func_dayofyear, date(2000, 12, 31), 366},
      {"DAYOFYEAR(1752-12-31): eleven days fewer", func_dayofyear, date(1752, 12, 31), 355},
      {"WEEK(2000-01-01)", func_week, date(2000, 1, 1), 1},
      {"WEEK(2000-01-02)", func_week, date(2000, 1, 2), 2},
      {"WEEK(2006-01-01)", func_week, date(2006, 1, 1), 1},
      {"WEEK(2006-01-08)", func_week, date(2006, 1, 8), 2},
      {"WEEK(2000-12-31)", func_week, ts(2000, 12, 31, 8), 54},
      {"HOUR(13:45:10)", func_hour, time_of(13, 45, 10), 13},
      {"MINUTE(13:45:10)", func_minute, time_of(13, 45, 10), 45},
      {"SECOND(13:45:10)", func_second, time_of(13, 45, 10), 10},
      {"SECOND(...:59.999)", func_second, ts(2024, 1, 1, 23, 58, 59, 999000000), 59},
      {"HOUR(timestamp)", func_hour, ts(2024, 1, 1, 23, 58, 59), 23},
  };
  for (const Case &c : cases) EXPECT_EQ(call_int(c.h, {c.arg}), c.expected) << c.what;
}

TEST_F(DatetimeFunctions, NullArgumentsGiveNullOfTheResultType) {
  struct Case {
    Handler h;
    int32_t type;
  } cases[] = {
      {func_year, VT_INTEGER},    {func_month, VT_INTEGER},     {func_dayofmonth, VT_INTEGER},
      {func_quarter, VT_INTEGER}, {func_dayofweek, VT_INTEGER}, {func_dayofyear, VT_INTEGER},
      {func_week, VT_INTEGER},    {func_dayname, VT_CHAR},      {func_monthname, VT_CHAR},
      {func_hour, VT_INTEGER},    {func_minute, VT_INTEGER},    {func_second, VT_INTEGER},
  };
  for (const Case &c : cases) {
    // A null date goes even to the hour, minute and second functions: the null must be noticed
    // before the type of the source matters. The result still carries the type a non-null result
    // would have.
    Value *r = call(c.h, {null_of(VT_DATE)});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->null_indicator, SQL_NULL_DATA);
    EXPECT_EQ(r->value_type, c.type);
  }
  // Each pass makes one of the two arguments null and keeps the other valid, so either one alone
  // must be enough to make the result null.
  for (int pos = 0; pos < 2; pos++) {
    Value *r = call(func_extract, {pos == 0 ? null_of(VT_INTEGER) : num(0),
                                   pos == 1 ? null_of(VT_DATE) : date(2000, 1, 1)});
    EXPECT_EQ(r->null_indicator, SQL_NULL_DATA);
    EXPECT_EQ(r->value_type, VT_INTEGER);
  }
  // Positions start at 1 because argument 0 is the keyword node, which is not a value and has no
  // null indicator to set.
  for (int pos = 1; pos < 3; pos++) {
    Value *r = call(func_timestampdiff,
                    {keyword("SQL_TSI_DAY"), pos == 1 ? null_of(VT_DATE) : date(2000, 1, 1),
                     pos == 2 ? null_of(VT_DATE) : date(2000, 1, 1)});
    EXPECT_EQ(r->null_indicator, SQL_NULL_DATA);
    EXPECT_EQ(r->value_type, VT_INTEGER);
    // For TIMESTAMPADD the type of a null result follows the descriptor and not the source: the
    // source here is a date, yet 0 must give a timestamp and SQL_TYPE_TIME a time.
    for (int32_t sql_type : {0, SQL_TYPE_DATE, SQL_TYPE_TIME}) {
      r = call(func_timestampadd,
               {keyword("SQL_TSI_DAY"), pos == 1 ? null_of(VT_INTEGER) : num(1),
                pos == 2 ? null_of(VT_DATE) : date(2000, 1, 1)},
               add_info(sql_type));
      EXPECT_EQ(r->null_indicator, SQL_NULL_DATA);
      EXPECT_EQ(r->value_type, sql_type == SQL_TYPE_DATE   ? VT_DATE
                               : sql_type == SQL_TYPE_TIME ? VT_TIME
                                                           : VT_TIMESTAMP);
    }
  }
}

// Every day of 1999 to 2031 against <chrono>: the day of the week, the day
// of the year, and the week counted by walking the days (a new week starts
// on every Sunday after 1 January).
TEST_F(DatetimeFunctions, WeekDayOfYearAndDayOfWeekForEveryDay) {
  using namespace std::chrono;
  // The running week number is carried from day to day, independent of any formula. The loop
  // starts on a 1 January, so the zero is replaced before its first use.
  int week = 0;
  int mismatches = 0;
  for (sys_days day = sys_days{year{1999} / January / 1};
       day <= sys_days{year{2031} / December / 31}; day += days{1}) {
    const year_month_day ymd{day};
    const sys_days new_year = sys_days{ymd.year() / January / 1};
    const weekday wd{day};
    // New Year is tested before Sunday, so a year that begins on a Sunday, such as 2006, starts at
    // week 1 and not at 2.
    if (day == new_year)
      week = 1;
    else if (wd == Sunday)
      week++;
    Value *d = date(int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
    const int dow = call_int(func_dayofweek, {d});
    const int doy = call_int(func_dayofyear, {d});
    const int wk = call_int(func_week, {d});
    // The distance from 1 January is 0 on the day itself, hence the 1 added: 31 December of a leap
    // year is 365 + 1 = 366.
    const int expected_doy = static_cast<int>((day - new_year).count()) + 1;
    // c_encoding gives Sunday as 0 and Saturday as 6, while DAYOFWEEK gives 1 to 7, so the
    // expected value is one higher.
    if (dow != static_cast<int>(wd.c_encoding()) + 1 || doy != expected_doy || wk != week) {
      ADD_FAILURE() << int(ymd.year()) << "-" << unsigned(ymd.month()) << "-" << unsigned(ymd.day())
                    << ": dayofweek " << dow << " dayofyear " << doy << " week " << wk
                    << ", expected " << wd.c_encoding() + 1 << " " << expected_doy << " " << week;
      // A systematic error would fail on thousands of days, so the test gives up after the
      // eleventh report.
      if (++mismatches > 10) return;
    }
  }
}

TEST_F(DatetimeFunctions, DayAndMonthNames) {
  EXPECT_EQ(call_text(func_dayname, {date(2000, 1, 1)}), "Saturday");
  EXPECT_EQ(call_text(func_dayname, {ts(2024, 2, 25, 10)}), "Sunday");
  // 2 September 1752 was followed directly by 14 September, so these two dates are neighbours and
  // their names must be too, Wednesday then Thursday.
  EXPECT_EQ(call_text(func_dayname, {date(1752, 9, 2)}), "Wednesday");
  EXPECT_EQ(call_text(func_dayname, {date(1752, 9, 14)}), "Thursday");
  EXPECT_EQ(call_text(func_monthname, {ts(2024, 2, 29, 23)}), "February");
  EXPECT_EQ(call_text(func_monthname, {date(2024, 12, 1)}), "December");
  EXPECT_EQ(call_text(func_monthname, {date(2024, 1, 1)}), "January");

  // Before day number -1 the truncating remainder goes negative; the name
  // still follows the seven-day cycle.
  const char *names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                         "Thursday", "Friday", "Saturday"};
  const int32_t jdn = ymd_to_jdnl(-5000, 3, 1, -1);
  // The check below is only worth making when jdn + 1 is negative, so the test first makes sure
  // that the date lies that early.
  ASSERT_LT(jdn, -1);
  // Day number 0 is a Monday, so jdn + 1 modulo 7 counts from Sunday as 0. C++ remainders keep the
  // sign of the dividend, hence the second step: for day number -10, -9 % 7 is -2, plus 7 is 5, a
  // Friday.
  const int expected = static_cast<int>(((int64_t{jdn} + 1) % 7 + 7) % 7);
  EXPECT_EQ(call_text(func_dayname, {date(-5000, 3, 1)}), names[expected]);
  // DAYOFWEEK must agree with the name for the same date; it counts from 1 where the names array
  // counts from 0.
  EXPECT_EQ(call_int(func_dayofweek, {date(-5000, 3, 1)}), expected + 1);

  // A month outside 1..12 has no name.
  Value *r = call(func_monthname, {date(2024, 13, 1)});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->value_type, VT_CHAR);
  EXPECT_EQ(r->null_indicator, SQL_NULL_DATA);
}

TEST_F(DatetimeFunctions, NameTextThatCannotBeAllocatedIsAnError) {
  bool saw_error = false;
  // The argument is made before the sweep begins, so the failures fall on the handler's own
  // allocations and not on the preparation.
  Value *d = date(2000, 1, 1);
  qntest::sweep_alloc_failures([&](long) {
    // Done at the start of every attempt, so that memory kept from an earlier round does not serve
    // the handler in place of the allocation meant to fail.
    qn::mem_cache_drain();
    int jumped = 0;
    // The last argument reports whether the handler left by its error jump instead of returning.
    // In that case r is not a result and is not looked at.
    Value *r = call(func_dayname, {d}, nullptr, &jumped);
    if (jumped) {
      // Every later allocation fails too, so the record itself may not be
      // posted; when it is, it is the memory error.
      EXPECT_EQ(ctx.return_code, SQL_ERROR);
      if (last_record()) {
        EXPECT_EQ(last_sqlstate(), "HY001");
        EXPECT_NE(last_message().find("Memory allocation error"), std::string::npos);
      }
      // Returning false marks this attempt as one that failed; only an attempt that yields a
      // result node returns true.
      saw_error = true;
      return false;
    }
    return r != nullptr;  // a null result means the node itself failed
  });
  // Without this the test would pass even if no failure ever reached the error path, for instance
  // when only the result node had failed.
  EXPECT_TRUE(saw_error);
}

TEST_F(DatetimeFunctions, ExtractFromDatetimesAndIntervals) {
  // The enumerators give the field numbers 0 to 5 that EXTRACT takes as its first argument, so
  // their order matters.
  enum { YEAR, MONTH, DAY, HOUR, MINUTE, SECOND };
  // Intervals give the whole amount in the requested unit, not the stored field: 1-6 holds 12 + 6
  // = 18 months, and 2 days 3 hours hold 51 hours. Division drops the remainder toward zero, so
  // -36 hours are -1 day. An unknown field number or a source that is neither datetime nor
  // interval gives 0 without an error.
  struct Case {
    const char *what;
    int field;
    Value *source;
    int32_t expected;
  } cases[] = {
      {"YEAR FROM DATE", YEAR, date(2005, 1, 2), 2005},
      {"MONTH FROM DATE", MONTH, date(2005, 1, 2), 1},
      {"DAY FROM DATE", DAY, date(2005, 1, 2), 2},
      {"HOUR FROM DATE", HOUR, date(2005, 1, 1), 0},
      {"SECOND FROM DATE", SECOND, date(2005, 1, 1), 0},
      {"HOUR FROM TIME", HOUR, time_of(13, 45, 10), 13},
      {"MINUTE FROM TIME", MINUTE, time_of(13, 45, 10), 45},
      {"YEAR FROM TIME", YEAR, time_of(13, 45, 10), 0},
      {"DAY FROM TIMESTAMP", DAY, ts(2005, 6, 7, 8, 9, 10), 7},
      {"SECOND FROM TIMESTAMP", SECOND, ts(2005, 6, 7, 8, 9, 10), 10},
      {"MONTH FROM INTERVAL '1-6' YEAR TO MONTH", MONTH,
       interval(VT_INTERVAL_YM, SQL_IS_YEAR_TO_MONTH, false, 1, 6), 18},
      {"YEAR FROM INTERVAL '1-6' YEAR TO MONTH", YEAR,
       interval(VT_INTERVAL_YM, SQL_IS_YEAR_TO_MONTH, false, 1, 6), 1},
      {"YEAR FROM INTERVAL '-1-6' YEAR TO MONTH", YEAR,
       interval(VT_INTERVAL_YM, SQL_IS_YEAR_TO_MONTH, true, 1, 6), -1},
      {"HOUR FROM INTERVAL '2 03:00:00' DAY TO SECOND", HOUR,
       interval(VT_INTERVAL_DS, SQL_IS_DAY_TO_SECOND, false, 2, 3, 0, 0), 51},
      {"DAY FROM INTERVAL '-36' HOUR", DAY, interval(VT_INTERVAL_DS, SQL_IS_HOUR, true, 0, 36), -1},
      {"MINUTE FROM INTERVAL '1:30' HOUR TO MINUTE", MINUTE,
       interval(VT_INTERVAL_DS, SQL_IS_HOUR_TO_MINUTE, false, 0, 1, 30), 90},
      {"SECOND FROM INTERVAL '1 00:00:01' DAY TO SECOND", SECOND,
       interval(VT_INTERVAL_DS, SQL_IS_DAY_TO_SECOND, false, 1, 0, 0, 1), 86401},
      // The whole amount, even where its seconds or months pass 32 bits.
      {"DAY FROM INTERVAL '24856' DAY", DAY, interval(VT_INTERVAL_DS, SQL_IS_DAY, false, 24856),
       24856},
      {"MINUTE FROM INTERVAL '-24856' DAY", MINUTE,
       interval(VT_INTERVAL_DS, SQL_IS_DAY, true, 24856), -35792640},
      {"YEAR FROM INTERVAL '200000000' YEAR", YEAR,
       interval(VT_INTERVAL_YM, SQL_IS_YEAR, false, 200000000), 200000000},
      {"field 6", 6, date(2005, 1, 2), 0},
      {"field -1 of an interval", -1, interval(VT_INTERVAL_YM, SQL_IS_MONTH, false, 0, 3), 0},
      {"a source of another type", YEAR, num(2005), 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(call_int(func_extract, {num(c.field), c.source}), c.expected) << c.what;

  // Months have no fixed number of days, so a field from the other interval class is an error.
  // Year-month intervals name the refused field in the message, while day-time intervals share one
  // text for YEAR and MONTH and say DAY even for a SECOND interval.
  struct Error {
    int field;
    Value *source;
    const char *message;
  } errors[] = {
      {DAY, interval(VT_INTERVAL_YM, SQL_IS_MONTH, false, 0, 3),
       "Cannot extract DAY from INTERVAL YEAR/MONTH"},
      {HOUR, interval(VT_INTERVAL_YM, SQL_IS_YEAR, false, 2),
       "Cannot extract HOUR from INTERVAL YEAR/MONTH"},
      {MINUTE, interval(VT_INTERVAL_YM, SQL_IS_YEAR, false, 2),
       "Cannot extract MINUTE from INTERVAL YEAR/MONTH"},
      {SECOND, interval(VT_INTERVAL_YM, SQL_IS_YEAR, false, 2),
       "Cannot extract SECOND from INTERVAL YEAR/MONTH"},
      {YEAR, interval(VT_INTERVAL_DS, SQL_IS_DAY, false, 2),
       "Cannot extract YEAR/MONTH from INTERVAL DAY"},
      {MONTH, interval(VT_INTERVAL_DS, SQL_IS_SECOND, false, 0, 0, 0, 5),
       "Cannot extract YEAR/MONTH from INTERVAL DAY"},
  };
  for (const Error &e : errors) {
    SCOPED_TRACE(e.message);
    expect_error(func_extract, {num(e.field), e.source}, "HY000", e.message);
  }
  // Counts that a 32-bit integer cannot hold.
  expect_error(func_extract, {num(SECOND), interval(VT_INTERVAL_DS, SQL_IS_DAY, false, 24856)},
               "22003", "Numeric value out of range");
  // The negative side overflows as well: 200000000 years are 2400000000 months, and -2400000000 is
  // below the smallest 32-bit integer. The row above has 24856 * 86400 = 2147558400 seconds, just
  // over the largest.
  expect_error(func_extract, {num(MONTH), interval(VT_INTERVAL_YM, SQL_IS_YEAR, true, 200000000)},
               "22003", "Numeric value out of range");
}

TEST_F(DatetimeFunctions, TimestampAddByResultTypeAndKeyword) {
  // The source is first converted to the result type and then moved. A time takes the statement's
  // date, 1 March 2024, when a date or timestamp is wanted, and a date counts as midnight. Month
  // steps stop at the end of a shorter month: 31 August plus two quarters is 28 February. An
  // unknown keyword adds nothing, but the conversion still takes place.
  struct Case {
    const char *what;
    int32_t sql_type;  // 0: timestamp
    const char *unit;
    int32_t count;
    Value *source;
    SQL_TIMESTAMP_STRUCT expected;  // a date or time result compares its own fields
  } cases[] = {
      {"DAY over a leap day", 0, "SQL_TSI_DAY", 1, ts(2004, 2, 28, 10), {2004, 2, 29, 10, 0, 0, 0}},
      {"WEEK back, date result",
       SQL_TYPE_DATE,
       "SQL_TSI_WEEK",
       -1,
       date(2005, 1, 5),
       {2004, 12, 29, 0, 0, 0, 0}},
      {"DAY, date result",
       SQL_TYPE_DATE,
       "SQL_TSI_DAY",
       366,
       date(2004, 1, 1),
       {2005, 1, 1, 0, 0, 0, 0}},
      {"FRAC_SECOND carries",
       0,
       "SQL_TSI_FRAC_SECOND",
       1500000000,
       ts(2024, 12, 31, 23, 59, 59, 600000000),
       {2025, 1, 1, 0, 0, 1, 100000000}},
      {"SECOND backwards", 0, "SQL_TSI_SECOND", -61, ts(2024, 3, 1), {2024, 2, 29, 23, 58, 59, 0}},
      {"MINUTE", 0, "SQL_TSI_MINUTE", 90, ts(2024, 3, 1, 23), {2024, 3, 2, 0, 30, 0, 0}},
      {"HOUR", 0, "SQL_TSI_HOUR", -25, ts(2024, 3, 1, 0), {2024, 2, 28, 23, 0, 0, 0}},
      {"MONTH to a shorter month",
       0,
       "SQL_TSI_MONTH",
       1,
       ts(2024, 1, 31, 8),
       {2024, 2, 29, 8, 0, 0, 0}},
      {"QUARTER",
       SQL_TYPE_DATE,
       "SQL_TSI_QUARTER",
       2,
       date(2024, 8, 31),
       {2025, 2, 28, 0, 0, 0, 0}},
      {"YEAR from a leap day", 0, "SQL_TSI_YEAR", 1, ts(2024, 2, 29), {2025, 2, 28, 0, 0, 0, 0}},
      {"HOUR, time result, wraps",
       SQL_TYPE_TIME,
       "SQL_TSI_HOUR",
       5,
       time_of(22, 0, 0),
       {22 + 5 - 24, 0, 0, 0, 0, 0, 0}},
      {"FRAC_SECOND, time result: whole seconds only",
       SQL_TYPE_TIME,
       "SQL_TSI_FRAC_SECOND",
       1999999999,
       time_of(10, 0, 0),
       {10, 0, 1, 0, 0, 0, 0}},
      {"time result from a timestamp: its time of day",
       SQL_TYPE_TIME,
       "SQL_TSI_MINUTE",
       1,
       ts(2024, 5, 6, 7, 8, 9),
       {7, 9, 9, 0, 0, 0, 0}},
      {"time result from a date: midnight",
       SQL_TYPE_TIME,
       "SQL_TSI_SECOND",
       5,
       date(2024, 5, 6),
       {0, 0, 5, 0, 0, 0, 0}},
      {"date result from a timestamp",
       SQL_TYPE_DATE,
       "SQL_TSI_MONTH",
       -1,
       ts(2024, 3, 31, 12),
       {2024, 2, 29, 0, 0, 0, 0}},
      {"date result from a time: the statement's date",
       SQL_TYPE_DATE,
       "SQL_TSI_DAY",
       1,
       time_of(12, 0, 0),
       {2024, 3, 2, 0, 0, 0, 0}},
      {"timestamp from a date: midnight",
       0,
       "SQL_TSI_HOUR",
       1,
       date(2024, 5, 6),
       {2024, 5, 6, 1, 0, 0, 0}},
      {"timestamp from a time: the statement's date",
       0,
       "SQL_TSI_HOUR",
       1,
       time_of(23, 30, 0),
       {2024, 3, 2, 0, 30, 0, 0}},
      {"unknown keyword: the converted source",
       0,
       "SQL_TSI_DECADE",
       1,
       date(2024, 5, 6),
       {2024, 5, 6, 0, 0, 0, 0}},
      {"keywords are case-sensitive",
       0,
       "sql_tsi_day",
       1,
       ts(2024, 5, 6, 1, 2, 3, 4),
       {2024, 5, 6, 1, 2, 3, 4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Value *r =
        call(func_timestampadd, {keyword(c.unit), num(c.count), c.source}, add_info(c.sql_type));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->null_indicator, 0);
    const SQL_TIMESTAMP_STRUCT &e = c.expected;
    if (c.sql_type == SQL_TYPE_DATE) {
      ASSERT_EQ(r->value_type, VT_DATE);
      const SQL_DATE_STRUCT &d = r->data.date_value;
      // Comparing the three fields as vectors makes a failure print all of them at once. The
      // expected time fields of a date row are not looked at.
      EXPECT_EQ(std::vector<int>({d.year, d.month, d.day}),
                std::vector<int>({e.year, e.month, e.day}));
    } else if (c.sql_type == SQL_TYPE_TIME) {
      ASSERT_EQ(r->value_type, VT_TIME);
      const SQL_TIME_STRUCT &t = r->data.time_value;
      // Expected time written in the first three fields.
      EXPECT_EQ(std::vector<int>({t.hour, t.minute, t.second}),
                std::vector<int>({e.year, e.month, e.day}));
    } else {
      ASSERT_EQ(r->value_type, VT_TIMESTAMP);
      EXPECT_TRUE(same(r->data.timestamp_value, e)) << show(r->data.timestamp_value);
    }
  }
}

// Counts are scaled on 64 bits and days stay days, so large counts give
// their true result; only a result outside -4713-01-01 .. 32767-12-31 (the
// dates the 16-bit year and the day count both hold) is an error, 22008.
TEST_F(DatetimeFunctions, TimestampAddLargeCountsNeverWrap) {
  // Marks the rows that must fail. Month 0 and day 0 exist in no date, and no row expects a time
  // with -1 as its hour, so the marker cannot be mistaken for a real expectation.
  constexpr SQL_TIMESTAMP_STRUCT kOverflow{-1, 0, 0, 0, 0, 0, 0};
  // Many counts sit just past the point where 32 bits would overflow once scaled: INT32_MAX / (7 *
  // 86400) + 1 is 3551 weeks, or 24857 days, whose seconds pass 2147483647. Year -4713 is 6736
  // years before 2024 and not 6737, because there is no year 0. For a time, -596524 hours are
  // 24855 whole days and 4 hours, so 12:00 goes back to 08:00.
  struct Case {
    const char *what;
    int32_t sql_type;  // 0: timestamp
    const char *unit;
    int32_t count;
    Value *source;
    SQL_TIMESTAMP_STRUCT expected;  // kOverflow: 22008; date or time as in the table above
  } cases[] = {
      {"DAY count whose seconds pass 32 bits",
       0,
       "SQL_TSI_DAY",
       24856,
       ts(2024, 1, 1),
       {2092, 1, 20, 0, 0, 0, 0}},
      {"WEEK count whose seconds pass 32 bits",
       0,
       "SQL_TSI_WEEK",
       INT32_MAX / (7 * 86400) + 1,
       ts(2024, 1, 1),
       {2092, 1, 21, 0, 0, 0, 0}},
      {"MINUTE count whose seconds pass 32 bits",
       0,
       "SQL_TSI_MINUTE",
       INT32_MAX / 60 + 1,
       ts(2000, 1, 1),
       {2068, 1, 19, 3, 15, 0, 0}},
      {"HOUR count whose seconds pass 32 bits",
       0,
       "SQL_TSI_HOUR",
       INT32_MIN / 3600 - 1,
       ts(2000, 1, 1),
       {1931, 12, 13, 20, 0, 0, 0}},
      {"DAY count of a date result",
       SQL_TYPE_DATE,
       "SQL_TSI_DAY",
       24856,
       date(2024, 1, 1),
       {2092, 1, 20, 0, 0, 0, 0}},
      {"days leave a time unchanged",
       SQL_TYPE_TIME,
       "SQL_TSI_DAY",
       INT32_MAX,
       time_of(12, 0, 0),
       {12, 0, 0, 0, 0, 0, 0}},
      {"weeks leave a time unchanged",
       SQL_TYPE_TIME,
       "SQL_TSI_WEEK",
       INT32_MIN,
       time_of(12, 0, 0),
       {12, 0, 0, 0, 0, 0, 0}},
      {"hours of a time wrap at midnight",
       SQL_TYPE_TIME,
       "SQL_TSI_HOUR",
       INT32_MIN / 3600 - 1,
       time_of(12, 0, 0),
       {8, 0, 0, 0, 0, 0, 0}},
      {"the last year", 0, "SQL_TSI_YEAR", 30743, ts(2024, 1, 1), {32767, 1, 1, 0, 0, 0, 0}},
      {"past the last year", 0, "SQL_TSI_YEAR", 30744, ts(2024, 1, 1), kOverflow},
      {"past the last year, date result", SQL_TYPE_DATE, "SQL_TSI_YEAR", 30744, date(2024, 1, 1),
       kOverflow},
      {"the largest month count", 0, "SQL_TSI_MONTH", INT32_MAX, ts(2024, 1, 1), kOverflow},
      {"the smallest month count", 0, "SQL_TSI_MONTH", INT32_MIN, ts(2024, 1, 1), kOverflow},
      {"quarters past the last year", SQL_TYPE_DATE, "SQL_TSI_QUARTER", INT32_MAX / 3 + 1,
       date(2000, 1, 1), kOverflow},
      {"years before the first day", 0, "SQL_TSI_YEAR", INT32_MIN / 12 - 1, ts(2000, 1, 1),
       kOverflow},
      {"the last day", 0, "SQL_TSI_DAY", 1, ts(32767, 12, 30, 23), {32767, 12, 31, 23, 0, 0, 0}},
      {"past the last day", 0, "SQL_TSI_DAY", 1, ts(32767, 12, 31), kOverflow},
      {"a second past the last day", 0, "SQL_TSI_SECOND", 1, ts(32767, 12, 31, 23, 59, 59),
       kOverflow},
      {"nanoseconds past the last day", 0, "SQL_TSI_FRAC_SECOND", 1,
       ts(32767, 12, 31, 23, 59, 59, 999999999), kOverflow},
      {"weeks past the last day, date result", SQL_TYPE_DATE, "SQL_TSI_WEEK", INT32_MAX / 7 + 1,
       date(2000, 1, 1), kOverflow},
      {"back to the first day",
       0,
       "SQL_TSI_DAY",
       -2460311,
       ts(2024, 1, 1, 5),
       {-4713, 1, 1, 5, 0, 0, 0}},
      {"before the first day", 0, "SQL_TSI_DAY", -2460312, ts(2024, 1, 1, 5), kOverflow},
      {"back to the first year",
       SQL_TYPE_DATE,
       "SQL_TSI_YEAR",
       -6736,
       date(2024, 3, 1),
       {-4713, 3, 1, 0, 0, 0, 0}},
      {"before the first year", SQL_TYPE_DATE, "SQL_TSI_YEAR", -6737, date(2024, 3, 1), kOverflow},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Value *> args = {keyword(c.unit), num(c.count), c.source};
    const SQL_TIMESTAMP_STRUCT &e = c.expected;
    // Error rows end here; the rest of the loop reads a result that these calls do not produce.
    if (same(e, kOverflow)) {
      expect_error(func_timestampadd, args, "22008", "Datetime field overflow",
                   add_info(c.sql_type));
      continue;
    }
    Value *r = call(func_timestampadd, args, add_info(c.sql_type));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->null_indicator, 0);
    if (c.sql_type == SQL_TYPE_DATE) {
      const SQL_DATE_STRUCT &d = r->data.date_value;
      EXPECT_EQ(std::vector<int>({d.year, d.month, d.day}),
                std::vector<int>({e.year, e.month, e.day}));
    } else if (c.sql_type == SQL_TYPE_TIME) {
      const SQL_TIME_STRUCT &t = r->data.time_value;
      EXPECT_EQ(std::vector<int>({t.hour, t.minute, t.second}),
                std::vector<int>({e.year, e.month, e.day}));
    } else {
      EXPECT_TRUE(same(r->data.timestamp_value, e)) << show(r->data.timestamp_value);
    }
  }
}

// A statement clock past the last year the 16-bit year holds is an error
// wherever the clock is read, never a wrapped year.
TEST_F(DatetimeFunctions, ClockPastTheLastYearIsAnError) {
  // 32768-01-02 00:00:00 UTC, counted from the epoch's day number.
  const int64_t days = int64_t{ymd_to_jdnl(32768, 1, 2, QN_CALENDAR_AUTO)} - 2440588;
  // The product is formed in 64 bits, since the seconds up to the year 32768 are far beyond a
  // 32-bit integer.
  statement.clock = static_cast<time_t>(days * 86400);
  struct tm check = {};
  // The two assertions check the premise before the handlers run: the C library must be able to
  // convert this clock, and the local year, which tm counts from 1900, must really be past the
  // 16-bit limit.
  ASSERT_NE(localtime_r(&statement.clock, &check), nullptr);
  ASSERT_GT(check.tm_year + 1900, 32767);
  expect_error(func_curdate, {}, "22008", "Datetime field overflow");
  expect_error(func_now, {}, "22008", "Datetime field overflow");
  // A time without a date takes the statement's date, so TIMESTAMPDIFF reads the clock here
  // although none of its arguments names it.
  expect_error(func_timestampdiff, {keyword("SQL_TSI_DAY"), time_of(1, 0, 0), ts(2000, 1, 1)},
               "22008", "Datetime field overflow");
}

TEST_F(DatetimeFunctions, TimestampDiffExactUnits) {
  // Only completed units count, and the remainder is dropped toward zero in both directions: 15
  // January back to 2 January is -13 days, or -1 week. One missing second or nanosecond is enough
  // to lose a unit. Days are counted on the calendar with its gaps, so 2 to 14 September 1752 is 1
  // day, and so is the last day of year -1 to the first of year 1.
  struct Case {
    const char *unit;
    Value *start, *end;
    int32_t expected;
  } cases[] = {
      {"SQL_TSI_HOUR", ts(2000, 1, 1), ts(2000, 1, 1, 1), 1},
      {"SQL_TSI_SECOND", ts(2000, 1, 1, 10, 0, 30), ts(2000, 1, 1, 10, 0, 0), -30},
      {"SQL_TSI_DAY", ts(2000, 1, 1, 12), ts(2000, 1, 2, 11, 59, 59), 0},
      {"SQL_TSI_DAY", ts(2000, 1, 2, 11, 59, 59), ts(2000, 1, 1, 12), 0},
      {"SQL_TSI_DAY", ts(2000, 1, 1, 12), ts(2000, 1, 2, 12), 1},
      {"SQL_TSI_WEEK", date(2000, 1, 1), date(2000, 1, 15), 2},
      {"SQL_TSI_WEEK", date(2000, 1, 15), date(2000, 1, 2), -1},
      {"SQL_TSI_FRAC_SECOND", ts(2000, 1, 1, 0, 0, 0, 999999800), ts(2000, 1, 1, 0, 0, 1, 300),
       500},
      {"SQL_TSI_FRAC_SECOND", ts(2000, 1, 1, 0, 0, 1, 300), ts(2000, 1, 1, 0, 0, 0, 999999800),
       -500},
      {"SQL_TSI_FRAC_SECOND", ts(2000, 1, 1), ts(2000, 1, 1, 0, 0, 2, 147483647), INT32_MAX},
      {"SQL_TSI_SECOND", ts(2000, 1, 1, 0, 0, 0, 1), ts(2000, 1, 1, 0, 0, 1), 0},
      {"SQL_TSI_SECOND", ts(2000, 1, 1, 0, 0, 1), ts(2000, 1, 1, 0, 0, 0, 1), 0},
      {"SQL_TSI_MINUTE", ts(2000, 1, 1), ts(2000, 1, 1, 1, 30, 59), 90},
      {"SQL_TSI_DAY", date(1752, 9, 2), date(1752, 9, 14), 1},
      {"SQL_TSI_DAY", date(-1, 12, 31), date(1, 1, 1), 1},
      // Julian calendar up to 1752: two days more than proleptic Gregorian.
      {"SQL_TSI_DAY", date(1, 1, 1), date(9999, 12, 31), 3652060},
      {"SQL_TSI_HOUR", time_of(10, 0, 0), ts(2024, 3, 1, 12),
       2},  // the time on the statement's date
      {"SQL_TSI_SECOND", time_of(10, 0, 0), time_of(9, 0, 0), -3600},
      {"SQL_TSI_DECADE", date(2000, 1, 1), date(2024, 1, 1), 0},
      {"SQL_TSI_DAY", ts(2000, 1, 1, 5), ts(2000, 1, 1, 5), 0},
  };
  // The unit names repeat, so the failure message adds the row's index, taken as the distance of c
  // from the start of the array; this needs c to be a reference.
  for (const Case &c : cases)
    EXPECT_EQ(call_int(func_timestampdiff, {keyword(c.unit), c.start, c.end}), c.expected)
        << c.unit << " case " << (&c - cases);
}

TEST_F(DatetimeFunctions, TimestampDiffCountsMonthsByTheMonthEndRule) {
  // The count is the largest n for which the earlier value plus n months is not later than the
  // other, negated when the end comes first. From 29 February 2024, 12 months reach 28 February
  // 2025, so that pair is one full year either way.
  struct Case {
    const char *what;
    Value *start, *end;
    // Quarters and years are the month count divided by 3 and 12 and cut toward zero: 47 months
    // give 15 and 3, and -11 months give -3 and 0.
    int32_t months, quarters, years;
  } cases[] = {
      {"equal", ts(2024, 1, 31, 5), ts(2024, 1, 31, 5), 0, 0, 0},
      {"Jan 31 + 1 month is Feb 29", date(2024, 1, 31), date(2024, 2, 29), 1, 0, 0},
      {"one day short", date(2024, 1, 31), date(2024, 2, 28), 0, 0, 0},
      {"Jan 30 to Feb 29", date(2024, 1, 30), date(2024, 2, 29), 1, 0, 0},
      {"Feb 29 to Mar 28", date(2024, 2, 29), date(2024, 3, 28), 0, 0, 0},
      {"Feb 29 to Mar 29", date(2024, 2, 29), date(2024, 3, 29), 1, 0, 0},
      {"Jan 31 to Apr 30", date(2024, 1, 31), date(2024, 4, 30), 3, 1, 0},
      {"Jan 31 to Apr 29", date(2024, 1, 31), date(2024, 4, 29), 2, 0, 0},
      {"leap day to Feb 28 next year", date(2024, 2, 29), date(2025, 2, 28), 12, 4, 1},
      {"leap day to the next leap day's eve", date(2024, 2, 29), date(2028, 2, 28), 47, 15, 3},
      {"Feb 28 to Feb 28", date(2023, 2, 28), date(2024, 2, 28), 12, 4, 1},
      {"the time of day counts", ts(2024, 1, 15, 10), ts(2024, 2, 15, 9, 59, 59), 0, 0, 0},
      {"to the second", ts(2024, 1, 15, 10), ts(2024, 2, 15, 10), 1, 0, 0},
      {"to the nanosecond", ts(2024, 1, 15, 10, 0, 0, 2), ts(2024, 2, 15, 10, 0, 0, 1), 0, 0, 0},
      {"backwards over a month end", date(2024, 3, 31), date(2024, 2, 29), -1, 0, 0},
      {"backwards, counted from the earlier", ts(2024, 3, 30), ts(2024, 2, 29, 23), -1, 0, 0},
      {"backwards a year: leap day + 12 months", date(2025, 2, 28), date(2024, 2, 29), -12, -4, -1},
      {"backwards, one day short", date(2025, 2, 27), date(2024, 2, 29), -11, -3, 0},
      {"backwards years", date(2030, 6, 1), date(2000, 6, 1), -360, -120, -30},
      {"over the missing year 0", date(-1, 12, 15), date(1, 1, 15), 1, 0, 0},
      {"over the calendar switch", date(1752, 8, 5), date(1752, 9, 14), 1, 0, 0},
      {"into the gap's month", date(1752, 8, 20), date(1752, 9, 14), 0, 0, 0},
      {"out of the switch month", date(1752, 9, 2), date(1752, 10, 2), 1, 0, 0},
      {"a time on the statement's date", time_of(0, 0, 0), date(2024, 5, 1), 2, 0, 0},
      {"ten thousand years", date(1, 1, 1), date(9999, 12, 31), 119987, 39995, 9998},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(call_int(func_timestampdiff, {keyword("SQL_TSI_MONTH"), c.start, c.end}), c.months);
    EXPECT_EQ(call_int(func_timestampdiff, {keyword("SQL_TSI_QUARTER"), c.start, c.end}),
              c.quarters);
    EXPECT_EQ(call_int(func_timestampdiff, {keyword("SQL_TSI_YEAR"), c.start, c.end}), c.years);
  }
}

// For random pairs, n = TIMESTAMPDIFF(SQL_TSI_MONTH, a, b) is the whole
// month count of timestamp_add itself: counting from the earlier of the two,
// earlier + |n| months is not later than the later one and earlier + |n| + 1
// months is.
TEST_F(DatetimeFunctions, TimestampDiffMonthsAgreeWithTimestampAdd) {
  // The fixed seed repeats the same pairs from run to run and is printed with a failure. How a
  // distribution turns the generator's numbers into a range is left to the standard library, so
  // another library may draw other pairs.
  const unsigned seed = 20240229;
  std::mt19937 rng(seed);
  // Both bounds are inclusive.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto random_stamp = [&] {
    // The years start after the calendar switch of 1752, so the Gregorian leap-year rule below
    // gives the right month length for each of them.
    const int y = pick(1753, 2200), m = pick(1, 12);
    const int last = m == 2 ? ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0 ? 29 : 28)
                     : (m == 4 || m == 6 || m == 9 || m == 11) ? 30
                                                               : 31;
    // Days near the month ends, where the month-end rule matters.
    const int d = pick(0, 1) ? pick(1, last) : pick(last - 3 > 0 ? last - 3 : 1, last);
    // Multiplying by 0 or 1 sets the hour, and separately the minute, to zero at least half the
    // time. Equal times of day are then common, and the day alone decides whether the last month
    // is complete.
    return ts(y, m, d, pick(0, 1) * pick(0, 23), pick(0, 1) * pick(0, 59), 0);
  };
  for (int i = 0; i < 3000; i++) {
    Value *a = random_stamp();
    Value *b = random_stamp();
    const int32_t n = call_int(func_timestampdiff, {keyword("SQL_TSI_MONTH"), a, b});
    // Equal stamps count as forward, and the count must then be 0.
    const bool forward = timestamp_compare(&a->data.timestamp_value, &b->data.timestamp_value) <= 0;
    Value *lo = forward ? a : b;
    Value *hi = forward ? b : a;
    // Counting runs from the earlier stamp whatever the argument order, because month steps cannot
    // be undone: 31 January plus one month is 29 February in a leap year, but one month back from
    // there is 29 January.
    const int32_t whole = forward ? n : -n;
    // Also catches a wrong sign: a positive count for a backward pair, or a negative one for a
    // forward pair, ends up below 0 here.
    ASSERT_GE(whole, 0);
    // The result goes into a local copy, so the value lo points to stays unchanged for the second
    // addition and for the messages.
    Value moved = *lo;
    timestamp_add(&moved, lo, whole, 0, 0);
    Value next = *lo;
    // One month more is added to lo itself and not to moved, since two steps can differ from one:
    // 31 January plus 1 and 1 is 29 March, plus 2 is 31 March.
    timestamp_add(&next, lo, whole + 1, 0, 0);
    // Landing exactly on the later stamp is allowed, as that month is complete. The check after it
    // is strict, and together the two leave a single possible count.
    ASSERT_LE(timestamp_compare(&moved.data.timestamp_value, &hi->data.timestamp_value), 0)
        << "seed " << seed << ": " << show(lo->data.timestamp_value) << " + " << whole
        << " months passes " << show(hi->data.timestamp_value);
    ASSERT_GT(timestamp_compare(&next.data.timestamp_value, &hi->data.timestamp_value), 0)
        << "seed " << seed << ": " << show(lo->data.timestamp_value) << " + " << whole + 1
        << " months does not pass " << show(hi->data.timestamp_value);
  }
}

TEST_F(DatetimeFunctions, TimestampDiffResultsThatDoNotFitAreErrors) {
  // The first two rows miss the 32-bit range by one nanosecond on either side, 2147483648 and
  // -2147483649. The years 1 to 9999 span about 3.2e20 nanoseconds, more than even 64 bits hold,
  // and 1900 to 1970 is 25567 days or 2208988800 seconds.
  struct Case {
    const char *unit;
    Value *start, *end;
  } cases[] = {
      {"SQL_TSI_FRAC_SECOND", ts(2000, 1, 1), ts(2000, 1, 1, 0, 0, 2, 147483648)},
      {"SQL_TSI_FRAC_SECOND", ts(2000, 1, 1, 0, 0, 2, 147483649), ts(2000, 1, 1)},
      {"SQL_TSI_FRAC_SECOND", date(1, 1, 1), date(9999, 12, 31)},
      {"SQL_TSI_SECOND", date(1900, 1, 1), date(1970, 1, 1)},
      {"SQL_TSI_SECOND", date(1970, 1, 1), date(1900, 1, 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.unit);
    expect_error(func_timestampdiff, {keyword(c.unit), c.start, c.end}, "22003",
                 "Numeric value out of range");
  }
  // The most negative 32-bit count still fits.
  Value *r = call(func_timestampdiff, {keyword("SQL_TSI_FRAC_SECOND"),
                                       ts(2000, 1, 1, 0, 0, 2, 147483648), ts(2000, 1, 1)});
  ASSERT_NE(r, nullptr);
  // The range is not symmetric: 2.147483648 seconds forward is an error in the first row, while
  // the same distance backward is exactly INT32_MIN.
  EXPECT_EQ(r->data.int_value, INT32_MIN);
}

TEST_F(DatetimeFunctions, KeywordArgumentsOtherThanAColumnNameAreUnknown) {
  // Takes the inner identifier without its column wrapper. The text is a valid keyword, so only
  // the kind of node can make it unknown.
  Value *identifier = reinterpret_cast<Value *>(
      reinterpret_cast<node_column_name *>(keyword("SQL_TSI_DAY"))->column);
  Value *empty_column = keyword("SQL_TSI_DAY");
  // The wrapper remains but holds no identifier, so a handler that followed the pointer without a
  // check would dereference null.
  reinterpret_cast<node_column_name *>(empty_column)->column = nullptr;
  for (Value *k : {identifier, empty_column, num(4)}) {
    // The dates are two days apart, so a 0 shows that the keyword was not recognised and that no
    // default unit took its place.
    EXPECT_EQ(call_int(func_timestampdiff, {k, date(2000, 1, 1), date(2000, 1, 3)}), 0);
    // No descriptor is passed here, and the result is read as a timestamp. It must be the date at
    // midnight, not moved by the count of 1.
    Value *r = call(func_timestampadd, {k, num(1), date(2000, 1, 1)});
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(same(r->data.timestamp_value, SQL_TIMESTAMP_STRUCT{2000, 1, 1, 0, 0, 0, 0}));
  }
}

TEST_F(DatetimeFunctions, TooFewArgumentsGiveNoResult) {
  // The number is what the function requires; the loop passes one fewer.
  struct Case {
    Handler h;
    int args;
  } cases[] = {
      {func_year, 1},   {func_week, 1},    {func_dayname, 1},      {func_monthname, 1},
      {func_second, 1}, {func_extract, 2}, {func_timestampadd, 3}, {func_timestampdiff, 3},
  };
  for (const Case &c : cases) {
    std::vector<Value *> args;
    // The three-argument functions get a valid keyword first, so the missing last argument is the
    // only thing wrong with the call.
    if (c.args == 3) args.push_back(keyword("SQL_TSI_DAY"));
    while (static_cast<int>(args.size()) < c.args - 1) args.push_back(date(2000, 1, 1));
    EXPECT_EQ(call(c.h, args), nullptr);
  }
  // Checked once after the loop: none of the short calls may have posted a diagnostic record.
  EXPECT_EQ(header->record_count, 0);
}

TEST_F(DatetimeFunctions, NoResultNodeGivesNullWithNothingPosted) {
  const std::vector<Handler> handlers = {
      func_curdate, func_curtime,    func_curtstamp,    func_now,          func_year,
      func_month,   func_dayofmonth, func_quarter,      func_dayofweek,    func_dayofyear,
      func_week,    func_dayname,    func_monthname,    func_hour,         func_minute,
      func_second,  func_extract,    func_timestampadd, func_timestampdiff};
  for (Handler h : handlers) {
    std::vector<Value *> args;
    // EXTRACT of DAY from a year interval is an error when memory is available, and a century in
    // nanoseconds does not fit TIMESTAMPDIFF's 32-bit result. With no node to be had, neither
    // error may be posted, so the allocation has to be checked before such a record is written.
    if (h == func_extract)
      args = {num(2), interval(VT_INTERVAL_YM, SQL_IS_YEAR, false, 1)};
    else if (h == func_timestampadd || h == func_timestampdiff)
      args = {keyword("SQL_TSI_FRAC_SECOND"), ts(1900, 1, 1), ts(2000, 1, 1)};
    else
      args = {date(2000, 1, 1)};
    // The handler must return null when its result node cannot be allocated, before it writes to
    // any result field.
    EXPECT_EQ(call_without_memory(h, args), nullptr);
  }
  // The count covers all handlers together, so a single record posted by any of them fails the
  // test.
  EXPECT_EQ(header->record_count, 0);
}

}  // namespace
