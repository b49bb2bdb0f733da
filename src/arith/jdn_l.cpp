// Julian day numbers: date to day count and back in the Julian, proleptic
// Gregorian or automatic (switch in September 1752) calendar, and the day of
// the week.
//
// The formulas are integer formulas whose divisions truncate toward zero.
// They are evaluated on 64-bit intermediates: for every date whose 32-bit
// products fit, the results are the same as with 32-bit arithmetic, and for
// the rest nothing overflows; the result is then reduced to 32 bits.
#include "qnsupp/calendar.h"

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
