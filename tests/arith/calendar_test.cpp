// The calendar. Julian day numbers against independent oracles: <chrono>'s
// proleptic Gregorian day count and a day-by-day Julian calendar walk written
// here, plus the switch of September 1752, year 0 and the negative years.
// The current local date parts and the field-by-field date, time and
// timestamp comparisons.
#include "qnsupp/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

namespace chr = std::chrono;

// Day number of 1970-01-01, the epoch of chrono::sys_days.
constexpr int32_t kUnixEpochJdn = 2440588;

struct Date {
  int32_t y, m, d;
  bool operator==(const Date &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Date &v) {
  return os << v.y << '-' << v.m << '-' << v.d;
}

Date to_date(int32_t jdn, int flag) {
  Date r{-99999, -99, -99};
  jdnl_to_ymd(jdn, &r.y, &r.m, &r.d, flag);
  return r;
}

// Historical year (no year 0) to chrono's astronomical year and back.
int astro(int32_t y) { return y < 0 ? y + 1 : y; }
int32_t historical(int y) { return y <= 0 ? y - 1 : y; }

// The Julian calendar stepped one day at a time: every fourth year of the
// astronomical numbering is a leap year.
struct JulianWalk {
  Date cur;
  void next() {
    static constexpr int kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int len = kLen[cur.m - 1];
    if (cur.m == 2 && astro(cur.y) % 4 == 0) len = 29;
    if (++cur.d <= len) return;
    cur.d = 1;
    if (++cur.m <= 12) return;
    cur.m = 1;
    cur.y = historical(astro(cur.y) + 1);
  }
};

TEST(JulianDay, KnownDays) {
  struct Case {
    Date date;
    int flag;
    int32_t jdn;
    int dow;
  };
  const Case cases[] = {
      {{2000, 1, 1}, -1, 2451545, 6},   {{1970, 1, 1}, -1, 2440588, 4},
      {{1752, 9, 2}, -1, 2361221, 3},   {{1752, 9, 14}, -1, 2361222, 4},
      {{1582, 10, 15}, -1, 2299171, 1}, {{1582, 10, 15}, 0, 2299161, 5},
      {{-4713, 1, 1}, -1, 0, 1},        {{1, 1, 1}, -1, 1721424, 6},
      {{-1, 12, 31}, -1, 1721423, 5},   {{9999, 12, 31}, -1, 5373484, 5},
      {{-4714, 12, 31}, -1, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.date << " flag " << c.flag);
    EXPECT_EQ(ymd_to_jdnl(c.date.y, c.date.m, c.date.d, c.flag), c.jdn);
    EXPECT_EQ(to_date(c.jdn, c.flag), c.date);
    EXPECT_EQ(jdnl_to_dow(c.jdn), c.dow);
  }
  EXPECT_EQ(jdnl_to_dow(-2), -1);  // the remainder of truncating division
}

TEST(JulianDay, GapDaysReadAsGregorian) {
  // 3..13 September 1752 do not exist; in automatic mode they are read by
  // the Gregorian formula and so name the eleven days before the switch,
  // 1752-08-23 to 1752-09-02 (Julian).
  for (int d = 3; d <= 13; ++d) {
    SCOPED_TRACE(d);
    const int k = d - 3;
    const int32_t jdn = ymd_to_jdnl(1752, 9, d, QN_CALENDAR_AUTO);
    EXPECT_EQ(jdn, 2361211 + k);
    EXPECT_EQ(to_date(jdn, QN_CALENDAR_AUTO),
              k <= 8 ? (Date{1752, 8, 23 + k}) : (Date{1752, 9, k - 8}));
  }
}

TEST(JulianDay, YearZeroReadsAsOneBc) {
  for (int flag : {-1, 0, 1}) {
    SCOPED_TRACE(flag);
    EXPECT_EQ(ymd_to_jdnl(0, 3, 1, flag), ymd_to_jdnl(-1, 3, 1, flag));
    EXPECT_EQ(ymd_to_jdnl(1, 1, 1, flag) - ymd_to_jdnl(-1, 12, 31, flag), 1);
  }
}

// Every day from the switch to 9999-12-31 in automatic and Gregorian mode,
// and every day from -4713-01-01 on in Gregorian mode, against chrono.
TEST(JulianDay, GregorianAgreesWithChrono) {
  const chr::sys_days first = chr::year{-4713} / 11 / 24;  // day 0
  const chr::sys_days last = chr::year{9999} / 12 / 31;
  const chr::sys_days switch_day = chr::year{1752} / 9 / 14;
  for (chr::sys_days t = first; t <= last; t += chr::days{1}) {
    const chr::year_month_day ymd{t};
    const Date date{historical(static_cast<int>(ymd.year())),
                    static_cast<int32_t>(static_cast<unsigned>(ymd.month())),
                    static_cast<int32_t>(static_cast<unsigned>(ymd.day()))};
    const int32_t jdn = static_cast<int32_t>(t.time_since_epoch().count()) + kUnixEpochJdn;
    const int dow = static_cast<int>(chr::weekday{t}.c_encoding());
    if (ymd_to_jdnl(date.y, date.m, date.d, QN_CALENDAR_GREGORIAN) != jdn ||
        to_date(jdn, QN_CALENDAR_GREGORIAN) != date || (jdnl_to_dow(jdn) + 7) % 7 != dow) {
      ADD_FAILURE() << "Gregorian " << date << " (day " << jdn << "): got day "
                    << ymd_to_jdnl(date.y, date.m, date.d, QN_CALENDAR_GREGORIAN) << ", date "
                    << to_date(jdn, QN_CALENDAR_GREGORIAN) << ", weekday " << jdnl_to_dow(jdn)
                    << " for " << dow;
      return;
    }
    if (t >= switch_day && (ymd_to_jdnl(date.y, date.m, date.d, QN_CALENDAR_AUTO) != jdn ||
                            to_date(jdn, QN_CALENDAR_AUTO) != date)) {
      ADD_FAILURE() << "automatic " << date << " (day " << jdn << "): got day "
                    << ymd_to_jdnl(date.y, date.m, date.d, QN_CALENDAR_AUTO) << ", date "
                    << to_date(jdn, QN_CALENDAR_AUTO);
      return;
    }
  }
}

// Every day from day 0 to 9999-12-31 in Julian mode, and up to 1752-09-02 in
// automatic mode, against the walk; consecutive day numbers give consecutive
// dates and consecutive days of the week.
TEST(JulianDay, JulianAgreesWithWalk) {
  JulianWalk walk{{-4713, 1, 1}};
  int expected_dow = 1;  // day 0 was a Monday
  for (int32_t jdn = 0; walk.cur.y <= 9999;
       ++jdn, walk.next(), expected_dow = (expected_dow + 1) % 7) {
    const Date &date = walk.cur;
    if (ymd_to_jdnl(date.y, date.m, date.d, QN_CALENDAR_JULIAN) != jdn ||
        to_date(jdn, QN_CALENDAR_JULIAN) != date || jdnl_to_dow(jdn) != expected_dow) {
      ADD_FAILURE() << "Julian " << date << " (day " << jdn << "): got day "
                    << ymd_to_jdnl(date.y, date.m, date.d, QN_CALENDAR_JULIAN) << ", date "
                    << to_date(jdn, QN_CALENDAR_JULIAN) << ", weekday " << jdnl_to_dow(jdn);
      return;
    }
    if (jdn <= 2361221 && (ymd_to_jdnl(date.y, date.m, date.d, QN_CALENDAR_AUTO) != jdn ||
                           to_date(jdn, QN_CALENDAR_AUTO) != date)) {
      ADD_FAILURE() << "automatic " << date << " (day " << jdn << "): got day "
                    << ymd_to_jdnl(date.y, date.m, date.d, QN_CALENDAR_AUTO) << ", date "
                    << to_date(jdn, QN_CALENDAR_AUTO);
      return;
    }
  }
  EXPECT_EQ(walk.cur, (Date{10000, 1, 1}));
}

// Far outside the usual range the conversions stay defined: large day
// numbers still round-trip, and the automatic choice of calendar is made on
// the true date rather than on a wrapped product.
TEST(JulianDay, ExtremeInputsStayDefined) {
  for (int32_t jdn : {INT32_MAX, INT32_MAX - 1, 1 << 30, 100000000}) {
    for (int flag : {-1, 0, 1}) {
      SCOPED_TRACE(testing::Message() << jdn << " flag " << flag);
      const Date d = to_date(jdn, flag);
      EXPECT_GE(d.m, 1);
      EXPECT_LE(d.m, 12);
      EXPECT_EQ(ymd_to_jdnl(d.y, d.m, d.d, flag), jdn);
    }
  }
  EXPECT_EQ(ymd_to_jdnl(INT_MAX, 1, 1, QN_CALENDAR_AUTO),
            ymd_to_jdnl(INT_MAX, 1, 1, QN_CALENDAR_GREGORIAN));
  EXPECT_EQ(ymd_to_jdnl(300000, 1, 1, QN_CALENDAR_AUTO),
            ymd_to_jdnl(300000, 1, 1, QN_CALENDAR_GREGORIAN));
  EXPECT_EQ(ymd_to_jdnl(INT_MIN, 1, 1, QN_CALENDAR_AUTO),
            ymd_to_jdnl(INT_MIN, 1, 1, QN_CALENDAR_JULIAN));
  for (int32_t jdn : {INT32_MIN, INT32_MIN + 1, -100000000}) {
    for (int flag : {-1, 0, 1}) {
      EXPECT_NE(to_date(jdn, flag).y, 0) << jdn;  // year 0 is never written
      EXPECT_LE(jdnl_to_dow(jdn), 0) << jdn;
    }
  }
}

}  // namespace

namespace {

// Sets TZ for the life of the object and puts the old value back.
class PinnedZone {
 public:
  explicit PinnedZone(const char *zone) {
    const char *old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~PinnedZone() {
    if (had_)
      setenv("TZ", old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  PinnedZone(const PinnedZone &) = delete;
  PinnedZone &operator=(const PinnedZone &) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

// The civil date at offset_hours east of UTC at the moment t, computed from
// the day count alone (no time-zone database, no localtime).
Date civil_at(time_t t, int offset_hours) {
  const auto local = chr::sys_seconds(chr::seconds(t)) + chr::hours(offset_hours);
  const chr::year_month_day ymd{chr::floor<chr::days>(local)};
  return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day()))};
}

// The current date parts are those of the local zone, not of UTC: in two
// fixed zones 26 hours apart (UTC+14 and UTC-12) the local dates always
// differ, and each call must give its zone's date at a moment between the
// clock readings taken before and after it (midnight may pass in between).
TEST(CurrentDate, IsTheDateOfTheLocalZone) {
  struct Zone {
    const char *tz;  // POSIX form: the offset is west of UTC
    int east_hours;
  } zones[] = {{"QNE-14", 14}, {"QNW+12", -12}};
  Date seen[2] = {};
  for (int z = 0; z < 2; z++) {
    SCOPED_TRACE(zones[z].tz);
    PinnedZone pin(zones[z].tz);
    for (int attempt = 0; attempt < 3; attempt++) {
      const time_t before = time(nullptr);
      const Date got{current_year(), current_month(), current_day()};
      const time_t after = time(nullptr);
      const Date a = civil_at(before, zones[z].east_hours);
      const Date b = civil_at(after, zones[z].east_hours);
      if (!(a == b)) continue;  // local midnight passed during the calls
      EXPECT_EQ(got, a);
      seen[z] = got;
      break;
    }
  }
  EXPECT_FALSE(seen[0] == seen[1]) << "the two zones gave the same date";
}

TEST(Compare, DatesGiveTheFirstFieldDifference) {
  struct Case {
    SQL_DATE_STRUCT a, b;
    int want;
  };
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
    EXPECT_EQ(timestamp_compare(&c.b, &c.a), c.want == INT_MAX ? INT_MIN : -c.want);
  }
}

}  // namespace
