// Current local date parts and the field-by-field date, time and timestamp
// comparisons.
#include <gtest/gtest.h>

#include <climits>
#include <ctime>

#include "qnsupp/calendar.h"

namespace {

// Checks the current-date getters against the local clock, and the three compare functions against
// tables of expected results. The getter's answer is bracketed by two clock readings, each broken
// down by this helper, which starts from a zeroed struct and records a failure if localtime_r
// returns null. The compare tests run each row in both argument orders, so a row also checks that
// swapping the operands reverses the sign.
struct tm local(time_t t) {
  struct tm out = {};
  EXPECT_NE(localtime_r(&t, &out), nullptr);
  return out;
}

// Each part must be the local breakdown of a moment between the clock
// readings taken before and after the call (midnight may pass in between).
TEST(CurrentDate, MatchesLocalBreakdownOfTheClock) {
  struct Part {
    const char *name;
    int (*get)();
    // Lambdas without captures convert to this pointer. They add 1900 to tm_year and 1 to tm_mon,
    // because struct tm counts years from 1900 and months from zero.
    int (*want)(const struct tm &);
  };
  const Part parts[] = {
      {"year", current_year, [](const struct tm &t) { return t.tm_year + 1900; }},
      {"month", current_month, [](const struct tm &t) { return t.tm_mon + 1; }},
      {"day", current_day, [](const struct tm &t) { return t.tm_mday; }},
  };
  for (const Part &p : parts) {
    SCOPED_TRACE(p.name);
    const struct tm before = local(time(nullptr));
    const int got = p.get();
    const struct tm after = local(time(nullptr));
    EXPECT_TRUE(got == p.want(before) || got == p.want(after))
        << got << " vs " << p.want(before) << "/" << p.want(after);
  }
}

TEST(Compare, DatesGiveTheFirstFieldDifference) {
  struct Case {
    SQL_DATE_STRUCT a, b;
    int want;
  };
  // The result is the difference in the first unequal field, not a number of days: May 1 against
  // May 31 gives 1 - 31 = -30, while March 1 against February 29 stops at the month with 3 - 2 =
  // 1.
  const Case cases[] = {
      {{2024, 3, 1}, {2024, 2, 29}, 1},        {{2023, 12, 31}, {2024, 1, 1}, -1},
      {{2024, 5, 9}, {2024, 5, 9}, 0},         {{2024, 5, 1}, {2024, 5, 31}, -30},
      {{-5, 1, 1}, {3, 12, 31}, -8},           {{32767, 1, 1}, {-32768, 1, 1}, 65535},
      {{2024, 65535, 1}, {2024, 0, 1}, 65535},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(date_compare(&c.a, &c.b), c.want) << c.a.year << "-" << c.a.month << "-" << c.a.day;
    EXPECT_EQ(date_compare(&c.b, &c.a), -c.want);
  }
}

TEST(Compare, TimesGiveTheFirstFieldDifference) {
  struct Case {
    SQL_TIME_STRUCT a, b;
    int want;
  };
  const Case cases[] = {
      {{10, 0, 0}, {9, 59, 59}, 1},
      {{10, 5, 0}, {10, 7, 30}, -2},
      {{10, 5, 30}, {10, 5, 1}, 29},
      {{23, 59, 59}, {23, 59, 59}, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(time_compare(&c.a, &c.b), c.want) << c.a.hour << ":" << c.a.minute;
    EXPECT_EQ(time_compare(&c.b, &c.a), -c.want);
  }
}

TEST(Compare, TimestampsGiveTheFirstFieldDifference) {
  struct Case {
    SQL_TIMESTAMP_STRUCT a, b;
    int want;
  };
  const Case cases[] = {
      {{2024, 1, 1, 0, 0, 0, 500}, {2024, 1, 1, 0, 0, 0, 200}, 300},
      {{2024, 1, 1, 0, 0, 0, 0}, {2023, 1, 1, 0, 0, 0, 999999999}, 1},
      {{2024, 1, 2, 0, 0, 0, 0}, {2024, 1, 1, 23, 59, 59, 999999999}, 1},
      {{2024, 1, 1, 12, 0, 0, 0}, {2024, 1, 1, 13, 0, 0, 0}, -1},
      {{2024, 1, 1, 12, 30, 0, 0}, {2024, 1, 1, 12, 0, 0, 0}, 30},
      {{2024, 1, 1, 12, 30, 10, 0}, {2024, 1, 1, 12, 30, 50, 0}, -40},
      {{2024, 1, 1, 12, 30, 10, 7}, {2024, 1, 1, 12, 30, 10, 7}, 0},
      {{2024, 1, 1, 0, 0, 0, 0}, {2024, 1, 1, 0, 0, 0, 999999999}, -999999999},
      // Fractions outside 0..999,999,999 still compare with the right sign.
      {{2024, 1, 1, 0, 0, 0, 4000000000u}, {2024, 1, 1, 0, 0, 0, 1}, INT_MAX},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(timestamp_compare(&c.a, &c.b), c.want) << c.a.fraction << " vs " << c.b.fraction;
    // 4000000000 - 1 does not fit in an int, so that row expects INT_MAX. Its swapped order
    // expects INT_MIN, which plain negation would miss by one.
    EXPECT_EQ(timestamp_compare(&c.b, &c.a), c.want == INT_MAX ? INT_MIN : -c.want);
  }
}

}  // namespace
