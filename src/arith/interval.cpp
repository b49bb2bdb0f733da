// Interval structure operations: reduction to a count of months or seconds,
// writing a count back into the fields of a type, the combined type of two
// intervals, multipliers and comparison. Structure-level: no value-node
// conversions are used here.
#include "arith/interval_impl.h"

namespace qn {
namespace {

constexpr int64_t kNanos = 1000000000;

// Leading and trailing field of each day-time type, counted day 0, hour 1,
// minute 2, second 3; a combination runs from the smaller leading to the
// larger trailing field.
struct Span {
  int lead, trail;
};

constexpr Span day_time_span(int32_t code) {
  switch (code) {
    case SQL_IS_DAY:
      return {0, 0};
    case SQL_IS_HOUR:
      return {1, 1};
    case SQL_IS_MINUTE:
      return {2, 2};
    case SQL_IS_SECOND:
      return {3, 3};
    case SQL_IS_DAY_TO_HOUR:
      return {0, 1};
    case SQL_IS_DAY_TO_MINUTE:
      return {0, 2};
    case SQL_IS_DAY_TO_SECOND:
      return {0, 3};
    case SQL_IS_HOUR_TO_MINUTE:
      return {1, 2};
    case SQL_IS_HOUR_TO_SECOND:
      return {1, 3};
    default:
      return {2, 3};  // SQL_IS_MINUTE_TO_SECOND
  }
}

constexpr int32_t day_time_code(Span s) {
  constexpr int32_t kCodes[4][4] = {
      {SQL_IS_DAY, SQL_IS_DAY_TO_HOUR, SQL_IS_DAY_TO_MINUTE, SQL_IS_DAY_TO_SECOND},
      {0, SQL_IS_HOUR, SQL_IS_HOUR_TO_MINUTE, SQL_IS_HOUR_TO_SECOND},
      {0, 0, SQL_IS_MINUTE, SQL_IS_MINUTE_TO_SECOND},
      {0, 0, 0, SQL_IS_SECOND},
  };
  return kCodes[s.lead][s.trail];
}

constexpr bool has_seconds(int32_t code) {
  return code == SQL_IS_SECOND || code == SQL_IS_DAY_TO_SECOND || code == SQL_IS_HOUR_TO_SECOND ||
         code == SQL_IS_MINUTE_TO_SECOND;
}

constexpr int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }

}  // namespace
}  // namespace qn

extern "C" {

QN_API int32_t get_base_value(const SQL_INTERVAL_STRUCT *iv, int32_t *fraction) {
  const int32_t code = qn::interval_code(*iv);
  const SQL_YEAR_MONTH_STRUCT &ym = iv->intval.year_month;
  const SQL_DAY_SECOND_STRUCT &ds = iv->intval.day_second;
  // Unsigned arithmetic: the totals wrap at 32 bits without undefined
  // behaviour.
  uint32_t base = 0;
  switch (code) {
    case SQL_IS_YEAR:
      base = ym.year * 12u;
      break;
    case SQL_IS_MONTH:
      base = ym.month;
      break;
    case SQL_IS_YEAR_TO_MONTH:
      base = ym.year * 12u + ym.month;
      break;
    case SQL_IS_DAY:
      base = ds.day * 86400u;
      break;
    case SQL_IS_HOUR:
      base = ds.hour * 3600u;
      break;
    case SQL_IS_MINUTE:
      base = ds.minute * 60u;
      break;
    case SQL_IS_SECOND:
      base = ds.second;
      break;
    case SQL_IS_DAY_TO_HOUR:
      base = ds.day * 86400u + ds.hour * 3600u;
      break;
    case SQL_IS_DAY_TO_MINUTE:
      base = ds.day * 86400u + ds.hour * 3600u + ds.minute * 60u;
      break;
    case SQL_IS_DAY_TO_SECOND:
      base = ds.day * 86400u + ds.hour * 3600u + ds.minute * 60u + ds.second;
      break;
    case SQL_IS_HOUR_TO_MINUTE:
      base = ds.hour * 3600u + ds.minute * 60u;
      break;
    case SQL_IS_HOUR_TO_SECOND:
      base = ds.hour * 3600u + ds.minute * 60u + ds.second;
      break;
    case SQL_IS_MINUTE_TO_SECOND:
      base = ds.minute * 60u + ds.second;
      break;
    default:
      break;
  }
  uint32_t frac = qn::has_seconds(code) ? ds.fraction : 0u;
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
  SQL_YEAR_MONTH_STRUCT &ym = iv.intval.year_month;
  SQL_DAY_SECOND_STRUCT &ds = iv.intval.day_second;
  switch (qn::interval_code(iv)) {
    case SQL_IS_YEAR:
      ym.year = t / 12;
      break;
    case SQL_IS_MONTH:
      ym.month = t;
      break;
    case SQL_IS_YEAR_TO_MONTH:
      ym.year = t / 12;
      ym.month = t % 12;
      break;
    case SQL_IS_DAY:
      ds.day = t / 86400;
      break;
    case SQL_IS_HOUR:
      ds.hour = t / 3600;
      break;
    case SQL_IS_MINUTE:
      ds.minute = t / 60;
      break;
    case SQL_IS_SECOND:
      ds.second = t;
      ds.fraction = f;
      break;
    case SQL_IS_DAY_TO_HOUR:
      ds.day = t / 86400;
      ds.hour = t % 86400 / 3600;
      break;
    case SQL_IS_DAY_TO_MINUTE:
      ds.day = t / 86400;
      ds.hour = t % 86400 / 3600;
      ds.minute = t % 3600 / 60;
      break;
    case SQL_IS_DAY_TO_SECOND:
      ds.day = t / 86400;
      ds.hour = t % 86400 / 3600;
      ds.minute = t % 3600 / 60;
      ds.second = t % 60;
      ds.fraction = f;
      break;
    case SQL_IS_HOUR_TO_MINUTE:
      ds.hour = t / 3600;
      ds.minute = t % 3600 / 60;
      break;
    case SQL_IS_HOUR_TO_SECOND:
      ds.hour = t / 3600;
      ds.minute = t % 3600 / 60;
      ds.second = t % 60;
      ds.fraction = f;
      break;
    case SQL_IS_MINUTE_TO_SECOND:
      ds.minute = t / 60;
      ds.second = t % 60;
      ds.fraction = f;
      break;
    default:
      break;
  }
}

QN_API int promote_type(int t1, int t2) {
  if (qn::is_year_month(t1)) {
    if (t1 == t2 && t1 != SQL_IS_YEAR_TO_MONTH) return t1;
    return SQL_IS_YEAR_TO_MONTH;
  }
  if (t1 == SQL_IS_DAY_TO_SECOND) return SQL_IS_DAY_TO_SECOND;
  if (!qn::is_day_time(t1) || !qn::is_day_time(t2)) return 0;
  const qn::Span a = qn::day_time_span(t1), b = qn::day_time_span(t2);
  return qn::day_time_code(
      {a.lead < b.lead ? a.lead : b.lead, a.trail > b.trail ? a.trail : b.trail});
}

QN_API int32_t get_multiplier(const SQL_INTERVAL_STRUCT *iv) {
  switch (qn::interval_code(*iv)) {
    case SQL_IS_YEAR:
      return 12;
    case SQL_IS_MONTH:
      return 1;
    case SQL_IS_DAY:
      return 86400;
    case SQL_IS_HOUR:
      return 3600;
    case SQL_IS_MINUTE:
      return 60;
    case SQL_IS_SECOND:
      return 1;
    default:
      return 0;
  }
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
