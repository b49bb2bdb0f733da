// The calendar: Julian day numbers (date to day count and back in the Julian,
// proleptic Gregorian or automatic calendar, switching in September 1752), the
// day of the week, the current local date parts and the field-by-field
// comparisons of ODBC dates, times and timestamps.
//
// The day-number formulas are integer formulas whose divisions truncate toward
// zero. They are evaluated on 64-bit intermediates: for every date whose 32-bit
// products fit, the results are the same as with 32-bit arithmetic, and for
// the rest nothing overflows; the result is then reduced to 32 bits.
#include "qnsupp/calendar.h"

#include <climits>
#include <ctime>

namespace qn {
namespace {

// First Gregorian day of the automatic calendar, 14 September 1752.
constexpr int64_t kSwitchDay = 2361222;
// (year x 100 + month) x 100 + day of the first date read as Gregorian.
constexpr int64_t kSwitchDate = 17520903;

constexpr int32_t to_i32(int64_t v) { return static_cast<int32_t>(v); }

constexpr int64_t ymd_to_day(int64_t y, int64_t m, int64_t d, int flag) {
  if (flag < 0) flag = (y * 100 + m) * 100 + d < kSwitchDate ? 1 : 0;
  if (y < 0) ++y;  // no year 0: -1 becomes the astronomical year 0
  if (flag != 0) return 367 * y - 7 * (y + 5001 + (m - 9) / 7) / 4 + 275 * m / 9 + d + 1729777;
  const int64_t a = (m - 14) / 12;
  return d - 32075 + 1461 * (y + 4800 + a) / 4 + 367 * (m - 2 - 12 * a) / 12 -
         3 * ((y + 4900 + a) / 100) / 4;
}

struct Ymd {
  int64_t y, m, d;
};

constexpr Ymd day_to_ymd(int64_t jdn, int flag) {
  if (flag < 0) flag = jdn < kSwitchDay ? 1 : 0;
  int64_t x = jdn + 68569;
  int64_t p = 146097;
  if (flag != 0) {
    x += 38;
    p = 146100;
  }
  const int64_t z = 4 * x / p;
  x -= (p * z + 3) / 4;
  const int64_t yy = 4000 * (x + 1) / 1461001;
  x = x - 1461 * yy / 4 + 31;
  const int64_t mm = 80 * x / 2447;
  const int64_t d = x - 2447 * mm / 80;
  x = mm / 11;
  const int64_t m = mm + 2 - 12 * x;
  int64_t y = 100 * (z - 49) + yy + x;
  if (y <= 0) --y;  // astronomical year 0 is 1 BC, written -1
  return {y, m, d};
}

static_assert(ymd_to_day(2000, 1, 1, -1) == 2451545);
static_assert(ymd_to_day(-4713, 1, 1, -1) == 0);
static_assert(day_to_ymd(kSwitchDay, -1).d == 14);

}  // namespace
}  // namespace qn

extern "C" {

QN_API int32_t ymd_to_jdnl(int year, int month, int day, int flag) {
  return qn::to_i32(qn::ymd_to_day(year, month, day, flag));
}

QN_API void jdnl_to_ymd(int32_t jdn, int32_t *year, int32_t *month, int32_t *day, int flag) {
  const qn::Ymd r = qn::day_to_ymd(jdn, flag);
  *year = qn::to_i32(r.y);
  *month = qn::to_i32(r.m);
  *day = qn::to_i32(r.d);
}

QN_API int jdnl_to_dow(int32_t jdn) {
  return static_cast<int>((static_cast<int64_t>(jdn) + 1) % 7);
}

}  // extern "C"

namespace qn {
namespace {

// The current local time broken down; every call reads the clock again.
// localtime_r keeps the breakdown safe to use from several threads.
struct tm local_now() {
  struct tm out = {};
  const time_t now = time(nullptr);
  if (localtime_r(&now, &out) == nullptr) out = tm{};
  return out;
}

// A difference of two 32-bit unsigned fields, kept within int so that its
// sign is always right.
int clamp_diff(int64_t d) {
  if (d > INT_MAX) return INT_MAX;
  if (d < INT_MIN) return INT_MIN;
  return static_cast<int>(d);
}

}  // namespace
}  // namespace qn

extern "C" {

QN_API int current_year(void) { return qn::local_now().tm_year + 1900; }

QN_API int current_month(void) { return qn::local_now().tm_mon + 1; }

QN_API int current_day(void) { return qn::local_now().tm_mday; }

QN_API int date_compare(const SQL_DATE_STRUCT *a, const SQL_DATE_STRUCT *b) {
  if (int d = a->year - b->year) return d;
  if (int d = a->month - b->month) return d;
  return a->day - b->day;
}

QN_API int time_compare(const SQL_TIME_STRUCT *a, const SQL_TIME_STRUCT *b) {
  if (int d = a->hour - b->hour) return d;
  if (int d = a->minute - b->minute) return d;
  return a->second - b->second;
}

QN_API int timestamp_compare(const SQL_TIMESTAMP_STRUCT *a, const SQL_TIMESTAMP_STRUCT *b) {
  if (int d = a->year - b->year) return d;
  if (int d = a->month - b->month) return d;
  if (int d = a->day - b->day) return d;
  if (int d = a->hour - b->hour) return d;
  if (int d = a->minute - b->minute) return d;
  if (int d = a->second - b->second) return d;
  return qn::clamp_diff(static_cast<int64_t>(a->fraction) - static_cast<int64_t>(b->fraction));
}

}  // extern "C"
