// Interval structure operations: reduction to a count of months or seconds,
// writing a count back into the fields of a type, the combined type of two
// intervals, multipliers and comparison; and the datetime steps on wide
// fields that the datetime additions share. Structure-level: no value-node
// conversions are used here.
#include "arith/interval_impl.h"
#include "qnsupp/calendar.h"

namespace qn {
namespace {

// Field f of a class, as the shape table counts them.
constexpr SQLUINTEGER SQL_YEAR_MONTH_STRUCT::*kYearMonthField[2] = {&SQL_YEAR_MONTH_STRUCT::year,
                                                                    &SQL_YEAR_MONTH_STRUCT::month};
constexpr SQLUINTEGER SQL_DAY_SECOND_STRUCT::*kDayTimeField[4] = {
    &SQL_DAY_SECOND_STRUCT::day, &SQL_DAY_SECOND_STRUCT::hour, &SQL_DAY_SECOND_STRUCT::minute,
    &SQL_DAY_SECOND_STRUCT::second};

SQLUINTEGER &field(SQL_INTERVAL_STRUCT &iv, bool year_month, int f) {
  return year_month ? iv.intval.year_month.*kYearMonthField[f]
                    : iv.intval.day_second.*kDayTimeField[f];
}

SQLUINTEGER field(const SQL_INTERVAL_STRUCT &iv, bool year_month, int f) {
  return year_month ? iv.intval.year_month.*kYearMonthField[f]
                    : iv.intval.day_second.*kDayTimeField[f];
}

constexpr int32_t wrap(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

constexpr int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }

bool is_leap(int64_t year) {
  const int64_t astro = year < 0 ? year + 1 : year;
  if (year <= 1752) return astro % 4 == 0;  // the Julian calendar
  return (astro % 4 == 0 && astro % 100 != 0) || astro % 400 == 0;
}

int64_t month_length(int64_t year, int64_t month) {
  static constexpr int64_t kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap(year)) return 29;
  return kLen[month - 1];
}

constexpr int64_t astro_year(int64_t year) { return year < 0 ? year + 1 : year; }
constexpr int64_t historical_year(int64_t astro) { return astro > 0 ? astro : astro - 1; }

// The day numbers of the first and last day the additions can give.
int64_t first_stamp_day() { return ymd_to_jdnl(kFirstStampYear, 1, 1, QN_CALENDAR_AUTO); }
int64_t last_stamp_day() { return ymd_to_jdnl(kLastStampYear, 12, 31, QN_CALENDAR_AUTO); }

// Unsigned sum of the fields of iv in their units, with the nanoseconds.
// No field product reaches 2^64: the largest is 2^32 x 86400.
uint64_t magnitude(const SQL_INTERVAL_STRUCT &iv, uint64_t *nanos) {
  const int32_t code = interval_code(iv);
  const IntervalShape shape = interval_shape(code);
  uint64_t base = 0;
  if (shape.valid)
    for (int f = shape.lead; f <= shape.trail; ++f)
      base += uint64_t{field(iv, shape.year_month, f)} * field_unit(shape.year_month, f);
  *nanos = has_seconds(code) ? iv.intval.day_second.fraction : 0u;
  return base;
}

}  // namespace

int64_t wide_base_value(const SQL_INTERVAL_STRUCT &iv, int64_t *fraction) {
  uint64_t nanos = 0;
  const int64_t base = static_cast<int64_t>(magnitude(iv, &nanos));
  const bool negative = iv.interval_sign == 1;
  if (fraction != nullptr)
    *fraction = negative ? -static_cast<int64_t>(nanos) : static_cast<int64_t>(nanos);
  return negative ? -base : base;
}

int64_t step_clock(Stamp &s, int64_t seconds, int64_t fraction) {
  const int64_t f = s.fraction + fraction;
  s.fraction = floor_mod(f, kNanos);
  const int64_t sec = s.second + seconds + floor_div(f, kNanos);
  s.second = floor_mod(sec, 60);
  const int64_t min = s.minute + floor_div(sec, 60);
  s.minute = floor_mod(min, 60);
  const int64_t hour = s.hour + floor_div(min, 60);
  s.hour = floor_mod(hour, 24);
  return floor_div(hour, 24);
}

bool step_stamp(Stamp &s, int64_t months, int64_t days, int64_t seconds, int64_t fraction) {
  Stamp t = s;
  const int64_t carry = step_clock(t, seconds, fraction) + days;
  if (t.year > 0) {
    // The day number of a source whose month or day lies outside the
    // calendar may already be out of range; it is checked with the rest.
    const int64_t jdn = int64_t{ymd_to_jdnl(static_cast<int>(t.year), static_cast<int>(t.month),
                                            static_cast<int>(t.day), QN_CALENDAR_AUTO)} +
                        carry;
    if (jdn < first_stamp_day() || jdn > last_stamp_day()) return false;
    int32_t y = 0, m = 0, d = 0;
    jdnl_to_ymd(static_cast<int32_t>(jdn), &y, &m, &d, QN_CALENDAR_AUTO);
    // Month steps on astronomical years (which have a year 0), then back.
    const int64_t m0 = int64_t{m} - 1 + months;
    const int64_t astro = astro_year(y) + floor_div(m0, 12);
    if (astro < astro_year(kFirstStampYear) || astro > kLastStampYear) return false;
    t.year = historical_year(astro);
    t.month = floor_mod(m0, 12) + 1;
    t.day = d;
    if (months != 0) {
      // The day of the month is kept where the target month has it, else
      // it becomes the latest existing day before it.
      const int64_t last = month_length(t.year, t.month);
      if (t.day > last) t.day = last;
      if (t.year == 1752 && t.month == 9 && t.day >= 3 && t.day <= 13) t.day = 2;
    }
  }
  s = t;
  return true;
}

}  // namespace qn

extern "C" {

QN_API int32_t get_base_value(const SQL_INTERVAL_STRUCT *iv, int32_t *fraction) {
  // Unsigned arithmetic: the totals wrap at 32 bits without undefined
  // behaviour.
  uint64_t frac = 0;
  uint64_t base = qn::magnitude(*iv, &frac);
  if (iv->interval_sign == 1) {
    base = 0u - base;
    frac = 0u - frac;
  }
  if (fraction != nullptr) *fraction = qn::wrap(frac);
  return qn::wrap(base);
}

QN_API void normalise_interval(int32_t total, int32_t fraction, Value *result) {
  // Floor division moves whole seconds so that the nanoseconds lie in
  // 0..999,999,999; a negative fraction borrows from the total.
  int64_t whole = total + fraction / qn::kNanos;
  int64_t nanos = fraction % qn::kNanos;
  if (nanos < 0) {
    nanos += qn::kNanos;
    --whole;
  }
  SQL_INTERVAL_STRUCT &iv = result->data.interval_value;
  iv.interval_sign = whole < 0 ? 1 : 0;
  if (whole < 0) {  // magnitude of whole + nanos / 10^9
    whole = -whole;
    if (nanos != 0) {
      --whole;
      nanos = qn::kNanos - nanos;
    }
  }
  // whole is at most 2^31 + 1 here, which the unsigned fields hold.
  const uint32_t t = static_cast<uint32_t>(whole);
  const uint32_t f = static_cast<uint32_t>(nanos);
  const int32_t code = qn::interval_code(iv);
  const qn::IntervalShape shape = qn::interval_shape(code);
  if (!shape.valid) return;
  // The leading field takes the whole count in its unit, each further field
  // the remainder below the field before it.
  qn::field(iv, shape.year_month, shape.lead) = t / qn::field_unit(shape.year_month, shape.lead);
  for (int k = shape.lead + 1; k <= shape.trail; ++k)
    qn::field(iv, shape.year_month, k) =
        t % qn::field_unit(shape.year_month, k - 1) / qn::field_unit(shape.year_month, k);
  if (qn::has_seconds(code)) iv.intval.day_second.fraction = f;
}

QN_API int promote_type(int t1, int t2) {
  if (qn::is_year_month(t1)) {
    if (t1 == t2 && t1 != SQL_IS_YEAR_TO_MONTH) return t1;
    return SQL_IS_YEAR_TO_MONTH;
  }
  if (t1 == SQL_IS_DAY_TO_SECOND) return SQL_IS_DAY_TO_SECOND;
  if (!qn::is_day_time(t1) || !qn::is_day_time(t2)) return QN_INTERVAL_NONE;
  const qn::IntervalShape a = qn::interval_shape(t1), b = qn::interval_shape(t2);
  return qn::day_time_code(a.lead < b.lead ? a.lead : b.lead,
                           a.trail > b.trail ? a.trail : b.trail);
}

QN_API int32_t get_multiplier(const SQL_INTERVAL_STRUCT *iv) {
  // The unit of a single-field type; a type of several fields has none.
  const qn::IntervalShape shape = qn::interval_shape(qn::interval_code(*iv));
  if (!shape.valid || shape.lead != shape.trail) return 0;
  return static_cast<int32_t>(qn::field_unit(shape.year_month, shape.lead));
}

QN_API int interval_compare(const SQL_INTERVAL_STRUCT *a, const SQL_INTERVAL_STRUCT *b) {
  int32_t fa = 0, fb = 0;
  const int32_t ba = get_base_value(a, &fa), bb = get_base_value(b, &fb);
  if (ba != bb) return ba < bb ? -1 : 1;
  if (qn::is_year_month(qn::interval_code(*a)) || fa == fb) return 0;
  return fa < fb ? -1 : 1;
}

QN_API int compare_interval(const Value *a, const Value *b) {
  return interval_compare(&a->data.interval_value, &b->data.interval_value);
}

}  // extern "C"
