// Interval structure operations: reduction to a count of months or seconds,
// writing a count back into the fields of a type, the combined type of two
// intervals, multipliers and comparison. Structure-level: no value-node
// conversions are used here.
#include "arith/interval_impl.h"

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

constexpr int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }

}  // namespace
}  // namespace qn

extern "C" {

QN_API int32_t get_base_value(const SQL_INTERVAL_STRUCT *iv, int32_t *fraction) {
  const int32_t code = qn::interval_code(*iv);
  const qn::IntervalShape shape = qn::interval_shape(code);
  // Unsigned arithmetic: the totals wrap at 32 bits without undefined
  // behaviour.
  uint32_t base = 0;
  if (shape.valid)
    for (int f = shape.lead; f <= shape.trail; ++f)
      base += qn::field(*iv, shape.year_month, f) * qn::field_unit(shape.year_month, f);
  uint32_t frac = qn::has_seconds(code) ? iv->intval.day_second.fraction : 0u;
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
