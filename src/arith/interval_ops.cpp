// Interval operators on value nodes (interval with interval, datetime with
// interval, number with interval) and the datetime additions: months go
// through the calendar month by month, days through Julian day numbers,
// and times carry second by second with floor division so that negative
// amounts borrow.
#include "arith/eval_impl.h"
#include "arith/interval_impl.h"
#include "qnsupp/calendar.h"
#include "qnsupp/values.h"

namespace qn {
namespace {

constexpr int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }

// A datetime as wide signed fields: historical year (no year 0), month,
// day, hour, minute, second, nanoseconds.
struct Stamp {
  int64_t year, month, day, hour, minute, second, fraction;
};

Stamp read_stamp(const Value &v) {
  switch (v.value_type) {
    case VT_DATE: {
      const SQL_DATE_STRUCT &d = v.data.date_value;
      return {d.year, d.month, d.day, 0, 0, 0, 0};
    }
    case VT_TIME: {
      const SQL_TIME_STRUCT &t = v.data.time_value;
      return {0, 0, 0, t.hour, t.minute, t.second, 0};
    }
    default: {
      const SQL_TIMESTAMP_STRUCT &t = v.data.timestamp_value;
      return {t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction};
    }
  }
}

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

// Days through the Julian day number, then months; only for a year above 0.
// The day of the month is kept where the target month has it, else it
// becomes the latest existing day before it.
void add_days_months(Stamp &s, int64_t days, int64_t months) {
  if (s.year <= 0) return;
  const int64_t jdn = ymd_to_jdnl(static_cast<int>(s.year), static_cast<int>(s.month),
                                  static_cast<int>(s.day), QN_CALENDAR_AUTO) +
                      days;
  int32_t y = 0, m = 0, d = 0;
  jdnl_to_ymd(static_cast<int32_t>(jdn), &y, &m, &d, QN_CALENDAR_AUTO);
  // Month steps on astronomical years (which have a year 0), then back.
  const int64_t astro = y < 0 ? int64_t{y} + 1 : y;
  const int64_t m0 = int64_t{m} - 1 + months;
  const int64_t new_astro = astro + floor_div(m0, 12);
  s.year = new_astro > 0 ? new_astro : new_astro - 1;
  s.month = floor_mod(m0, 12) + 1;
  s.day = d;
  if (months == 0) return;  // the day number gave a real date already
  const int64_t last = month_length(s.year, s.month);
  if (s.day > last) s.day = last;
  if (s.year == 1752 && s.month == 9 && s.day >= 3 && s.day <= 13) s.day = 2;
}

// Carries nanoseconds and seconds through the clock; returns the day carry.
int64_t add_clock(Stamp &s, int64_t seconds, int64_t fraction) {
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

Stamp add_to_stamp(const Value &src, int64_t months, int64_t seconds, int64_t fraction) {
  Stamp s = read_stamp(src);
  const int64_t days = add_clock(s, seconds, fraction);
  add_days_months(s, days, months);
  return s;
}

void store_date(SQL_DATE_STRUCT &d, const Stamp &s) {
  d.year = static_cast<SQLSMALLINT>(s.year);
  d.month = static_cast<SQLUSMALLINT>(s.month);
  d.day = static_cast<SQLUSMALLINT>(s.day);
}

void store_time(SQL_TIME_STRUCT &t, const Stamp &s) {
  t.hour = static_cast<SQLUSMALLINT>(s.hour);
  t.minute = static_cast<SQLUSMALLINT>(s.minute);
  t.second = static_cast<SQLUSMALLINT>(s.second);
}

void store_timestamp(SQL_TIMESTAMP_STRUCT &t, const Stamp &s) {
  t.year = static_cast<SQLSMALLINT>(s.year);
  t.month = static_cast<SQLUSMALLINT>(s.month);
  t.day = static_cast<SQLUSMALLINT>(s.day);
  t.hour = static_cast<SQLUSMALLINT>(s.hour);
  t.minute = static_cast<SQLUSMALLINT>(s.minute);
  t.second = static_cast<SQLUSMALLINT>(s.second);
  t.fraction = static_cast<SQLUINTEGER>(s.fraction);
}

void add_timestamp(Value &result, const Value &src, int64_t months, int64_t seconds,
                   int64_t fraction) {
  const int type = src.value_type;
  const Stamp s = add_to_stamp(src, months, seconds, fraction);
  take_value(result, src);
  if (type == VT_DATE)
    store_date(result.data.date_value, s);
  else if (type == VT_TIME)
    store_time(result.data.time_value, s);
  else
    store_timestamp(result.data.timestamp_value, s);
}

bool is_datetime(int type) { return type == VT_DATE || type == VT_TIME || type == VT_TIMESTAMP; }

// The interval class of a value: VT_INTERVAL_YM or VT_INTERVAL_DS when the
// value type and the interval code agree, else 0.
int interval_class(const Value &v) {
  const int32_t code = interval_code(v.data.interval_value);
  if (v.value_type == VT_INTERVAL_YM && is_year_month(code)) return VT_INTERVAL_YM;
  if (v.value_type == VT_INTERVAL_DS && is_day_time(code)) return VT_INTERVAL_DS;
  return 0;
}

void set_null(Value &result) { result.null_indicator = SQL_NULL_DATA; }

// Writes an interval amount into result with the given value type, code and
// precisions. The result may be one of the operands: everything is read
// before this is called.
void store_interval(Value &result, int type, int32_t code, int64_t total, int64_t fraction,
                    int32_t lead, int32_t secs) {
  result.value_type = type;
  result.null_indicator = 0;
  set_interval_code(result.data.interval_value, code);
  // 32-bit totals wrap; fractions of valid intervals never do.
  normalise_interval(static_cast<int32_t>(static_cast<uint32_t>(total)),
                     static_cast<int32_t>(static_cast<uint32_t>(fraction)), &result);
  result.leading_precision = lead;
  result.seconds_precision = secs;
}

int32_t larger(int32_t a, int32_t b) { return a > b ? a : b; }

// datetime op interval.
void datetime_op(const Value &dt, const Value &iv, Value &result, int sign) {
  int64_t months = 0, seconds = 0, fraction = 0;
  if (interval_class(iv) == VT_INTERVAL_YM) {
    months = get_base_value(&iv.data.interval_value, nullptr);
  } else {
    int32_t f = 0;
    seconds = get_base_value(&iv.data.interval_value, &f);
    fraction = f;
  }
  add_timestamp(result, dt, sign * months, sign * seconds, sign * fraction);
}

}  // namespace
}  // namespace qn

extern "C" {

QN_API void interval_operation(const Value *a, const Value *b, Value *result, ExecContext *ctx,
                               int op) {
  (void)ctx;
  if (result == nullptr) return;
  if (qn::is_null_operand(a) || qn::is_null_operand(b)) {
    qn::set_null(*result);
    return;
  }
  if (op != QN_OP_PLUS && op != QN_OP_MINUS) return;
  const int sign = op == QN_OP_PLUS ? 1 : -1;
  const int b_class = qn::interval_class(*b);
  const SQL_INTERVAL_STRUCT &ivb = b->data.interval_value;

  if (a->value_type == VT_INTERVAL_YM || a->value_type == VT_INTERVAL_DS) {
    const int a_class = qn::interval_class(*a);
    if (a_class != 0 && qn::is_datetime(b->value_type) && op == QN_OP_PLUS) {
      qn::datetime_op(*b, *a, *result, 1);  // interval + datetime = datetime + interval
      return;
    }
    if (a_class == 0 || a_class != b_class) {
      qn::set_null(*result);
      return;
    }
    const SQL_INTERVAL_STRUCT &iva = a->data.interval_value;
    int32_t fa = 0, fb = 0;
    const int64_t ba = get_base_value(&iva, &fa), bb = get_base_value(&ivb, &fb);
    const int32_t code = promote_type(qn::interval_code(iva), qn::interval_code(ivb));
    const int32_t lead = qn::larger(a->leading_precision, b->leading_precision);
    if (a_class == VT_INTERVAL_YM)
      qn::store_interval(*result, VT_INTERVAL_YM, code, ba + sign * bb, 0, lead,
                         result->seconds_precision);
    else
      qn::store_interval(*result, VT_INTERVAL_DS, code, ba + sign * bb, int64_t{fa} + sign * fb,
                         lead, qn::larger(a->seconds_precision, b->seconds_precision));
    return;
  }
  if (b_class == 0) {
    qn::set_null(*result);
    return;
  }
  if (qn::is_datetime(a->value_type)) {
    qn::datetime_op(*a, *b, *result, sign);
    return;
  }
  // A plain number counts units of a single-field interval.
  const int64_t n = get_int_from_value(a);
  int32_t fb = 0;
  const int64_t bb = get_base_value(&ivb, &fb);
  const int64_t step = n * get_multiplier(&ivb);
  qn::store_interval(*result, b_class, qn::interval_code(ivb), bb + sign * step, fb,
                     b->leading_precision, b->seconds_precision);
}

QN_API void timestamp_add(Value *result, const Value *src, int32_t months, int32_t seconds,
                          int32_t fraction) {
  qn::add_timestamp(*result, *src, months, seconds, fraction);
}

QN_API void timestamp_add_noconvert(Value *result, const Value *src, int32_t months,
                                    int32_t seconds, int32_t fraction) {
  const qn::Stamp s = qn::add_to_stamp(*src, months, seconds, fraction);
  qn::take_value(*result, *src);
  result->value_type = VT_TIMESTAMP;
  qn::store_timestamp(result->data.timestamp_value, s);
}

QN_API void time_add(Value *result, const Value *src, int32_t seconds, int32_t fraction) {
  qn::Stamp s = qn::read_stamp(*src);
  s.fraction = 0;
  // Only the whole seconds of the fraction count; the day carry is dropped.
  qn::add_clock(s, int64_t{seconds} + fraction / qn::kNanos, 0);
  if (result->value_type == VT_TIME) {
    qn::store_time(result->data.time_value, s);
    return;
  }
  SQL_TIMESTAMP_STRUCT &t = result->data.timestamp_value;
  t.hour = static_cast<SQLUSMALLINT>(s.hour);
  t.minute = static_cast<SQLUSMALLINT>(s.minute);
  t.second = static_cast<SQLUSMALLINT>(s.second);
  t.fraction = 0;
}

QN_API void date_add(Value *result, const Value *src, int32_t months, int32_t days) {
  const int src_type = src->value_type;
  qn::Stamp s = qn::read_stamp(*src);  // a time reads as year 0
  qn::add_days_months(s, days, months);
  if (result->value_type == VT_DATE) {
    qn::store_date(result->data.date_value, s);
  } else if (src_type == VT_TIME) {
    qn::Stamp zero{};
    qn::store_time(result->data.time_value, zero);
  } else {
    s.hour = s.minute = s.second = s.fraction = 0;
    qn::store_timestamp(result->data.timestamp_value, s);
  }
}

}  // extern "C"
