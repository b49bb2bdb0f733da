// Private helpers shared by the interval structure operations and the
// interval evaluator: reading an interval code without trusting it, and the
// two interval classes.
#ifndef QNSUPP_ARITH_INTERVAL_IMPL_H
#define QNSUPP_ARITH_INTERVAL_IMPL_H

#include <cstdint>
#include <cstring>

#include "qnsupp/interval.h"

namespace qn {

// interval_type is an enumeration holding 1..13; callers may store any
// 32-bit code there, so it is read as plain bytes rather than loaded as the
// enumeration (a load outside its range is undefined).
inline int32_t interval_code(const SQL_INTERVAL_STRUCT &iv) {
  static_assert(sizeof(iv.interval_type) == sizeof(int32_t));
  int32_t code;
  std::memcpy(&code, &iv.interval_type, sizeof code);
  return code;
}

inline void set_interval_code(SQL_INTERVAL_STRUCT &iv, int32_t code) {
  std::memcpy(&iv.interval_type, &code, sizeof code);
}

// Nanoseconds in a second: the unit of an interval's or a timestamp's
// fraction.
constexpr int64_t kNanos = 1000000000;

// The shape of every interval type, in one table that the reduction to a
// base value, the write-back into fields, the combined type, the multiplier
// and the class tests all read. Fields are counted within their class:
// year 0 and month 1, or day 0, hour 1, minute 2 and second 3; a type uses
// the fields lead..trail.
struct IntervalShape {
  bool valid;
  bool year_month;
  int lead, trail;
};

// Months per year field and month field; seconds per day, hour, minute and
// second field.
constexpr uint32_t kYearMonthUnit[2] = {12, 1};
constexpr uint32_t kDayTimeUnit[4] = {86400, 3600, 60, 1};

constexpr IntervalShape kIntervalShapes[] = {
    {false, false, 0, 0},  // 0: no type
    {true, true, 0, 0},    // SQL_IS_YEAR
    {true, true, 1, 1},    // SQL_IS_MONTH
    {true, false, 0, 0},   // SQL_IS_DAY
    {true, false, 1, 1},   // SQL_IS_HOUR
    {true, false, 2, 2},   // SQL_IS_MINUTE
    {true, false, 3, 3},   // SQL_IS_SECOND
    {true, true, 0, 1},    // SQL_IS_YEAR_TO_MONTH
    {true, false, 0, 1},   // SQL_IS_DAY_TO_HOUR
    {true, false, 0, 2},   // SQL_IS_DAY_TO_MINUTE
    {true, false, 0, 3},   // SQL_IS_DAY_TO_SECOND
    {true, false, 1, 2},   // SQL_IS_HOUR_TO_MINUTE
    {true, false, 1, 3},   // SQL_IS_HOUR_TO_SECOND
    {true, false, 2, 3},   // SQL_IS_MINUTE_TO_SECOND
};
static_assert(SQL_IS_YEAR == 1 && SQL_IS_SECOND == 6 && SQL_IS_YEAR_TO_MONTH == 7 &&
                  SQL_IS_MINUTE_TO_SECOND == 13,
              "the shape table follows the SQL_IS_* codes");

// The shape of code; the invalid shape for any code outside 1..13.
constexpr IntervalShape interval_shape(int32_t code) {
  return code >= SQL_IS_YEAR && code <= SQL_IS_MINUTE_TO_SECOND ? kIntervalShapes[code]
                                                                : kIntervalShapes[0];
}

constexpr bool is_year_month(int32_t code) {
  const IntervalShape s = interval_shape(code);
  return s.valid && s.year_month;
}

constexpr bool is_day_time(int32_t code) {
  const IntervalShape s = interval_shape(code);
  return s.valid && !s.year_month;
}

// True for the day-time types that end in seconds (they carry a fraction).
constexpr bool has_seconds(int32_t code) {
  return is_day_time(code) && interval_shape(code).trail == 3;
}

// The unit, in months or seconds, of field f of a class.
constexpr uint32_t field_unit(bool year_month, int f) {
  return year_month ? kYearMonthUnit[f] : kDayTimeUnit[f];
}

// The day-time type that runs from field lead to field trail (0 when there
// is none, lead after trail).
constexpr int32_t day_time_code(int lead, int trail) {
  for (int32_t code = SQL_IS_YEAR; code <= SQL_IS_MINUTE_TO_SECOND; ++code) {
    const IntervalShape s = kIntervalShapes[code];
    if (!s.year_month && s.lead == lead && s.trail == trail) return code;
  }
  return 0;
}
static_assert(day_time_code(0, 2) == SQL_IS_DAY_TO_MINUTE && day_time_code(2, 1) == 0);

// The base value of an interval (months or seconds, negated for a negative
// interval) on 64 bits, so that it never wraps: every field of every type
// fits. fraction, when not null, receives the nanoseconds of a type with
// seconds (negated with the sign), 0 for the others. 0 for a code outside
// 1..13.
int64_t wide_base_value(const SQL_INTERVAL_STRUCT &iv, int64_t *fraction);

// A datetime as wide signed fields: historical year (no year 0), month,
// day, hour, minute, second, nanoseconds. A time has year 0.
struct Stamp {
  int64_t year, month, day, hour, minute, second, fraction;
};

inline Stamp stamp_of(const SQL_DATE_STRUCT &d) { return {d.year, d.month, d.day, 0, 0, 0, 0}; }

inline Stamp stamp_of(const SQL_TIME_STRUCT &t) { return {0, 0, 0, t.hour, t.minute, t.second, 0}; }

inline Stamp stamp_of(const SQL_TIMESTAMP_STRUCT &t) {
  return {t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction};
}

// The datetimes that the additions can give: from the first day of the
// day count (-4713-01-01, day 0) to the last day the 16-bit year holds
// (32767-12-31). Below day 0 the calendar's truncating formulas no longer
// convert both ways; above it the year does not fit.
inline constexpr int64_t kFirstStampYear = -4713;
inline constexpr int64_t kLastStampYear = 32767;

// The SQLSTATE and message of a datetime result outside that range.
inline constexpr const char *kDatetimeOverflowState = "22008";
inline constexpr const char *kDatetimeOverflowMessage = "Datetime field overflow";

// Moves s by nanoseconds, seconds, whole days and months, in that order:
// the nanoseconds and seconds carry through the clock with floor division
// (negative amounts borrow), the day carry and days go through the Julian
// day number, then the months with the month-end rule of qnsupp/interval.h.
// A year of 0 or less leaves the date, the days and the months unused.
// Returns false, with s unchanged, when the date would leave the range
// kFirstStampYear-01-01 .. kLastStampYear-12-31; true otherwise.
bool step_stamp(Stamp &s, int64_t months, int64_t days, int64_t seconds, int64_t fraction);

// Carries nanoseconds and seconds through the clock of s (the time of day
// only, floor division so negative amounts borrow); returns the day carry.
int64_t step_clock(Stamp &s, int64_t seconds, int64_t fraction);

}  // namespace qn

#endif  // QNSUPP_ARITH_INTERVAL_IMPL_H
