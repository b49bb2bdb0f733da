// Interval operators on value nodes (interval with interval, datetime with
// interval, number with interval) and the datetime additions: months go
// through the calendar month by month, days through Julian day numbers,
// and times carry second by second with floor division so that negative
// amounts borrow.
#include "arith/eval_impl.h"
#include "arith/interval_impl.h"
#include "internal/exec_error.h"
#include "qnsupp/values.h"

namespace qn {
namespace {

// The subclass origin of the records posted here: datetime field overflow
// is an SQL-standard condition.
constexpr const char *kOrigin = "ISO 9075";

Stamp read_stamp(const Value &v) {
  switch (v.value_type) {
    case VT_DATE:
      return stamp_of(v.data.date_value);
    case VT_TIME:
      return stamp_of(v.data.time_value);
    default:
      return stamp_of(v.data.timestamp_value);
  }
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

// src plus months, seconds and nanoseconds into result by src's type.
// Returns false, with nothing written, when the date would leave the range
// the additions can give.
bool add_timestamp(Value &result, const Value &src, int64_t months, int64_t seconds,
                   int64_t fraction) {
  const int type = src.value_type;
  Stamp s = read_stamp(src);
  if (!step_stamp(s, months, 0, seconds, fraction)) return false;
  take_value(result, src);
  if (type == VT_DATE)
    store_date(result.data.date_value, s);
  else if (type == VT_TIME)
    store_time(result.data.time_value, s);
  else
    store_timestamp(result.data.timestamp_value, s);
  return true;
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

// datetime op interval, with the interval's amount on 64 bits so that no
// count wraps. A result outside the range the additions can give takes the
// evaluation error exit when there is a context, else is NULL.
void datetime_op(const Value &dt, const Value &iv, Value &result, ExecContext *ctx, int sign) {
  int64_t months = 0, seconds = 0, fraction = 0;
  if (interval_class(iv) == VT_INTERVAL_YM)
    months = wide_base_value(iv.data.interval_value, nullptr);
  else
    seconds = wide_base_value(iv.data.interval_value, &fraction);
  if (add_timestamp(result, dt, sign * months, sign * seconds, sign * fraction)) return;
  if (ctx != nullptr)
    eval_error_exit(ctx, kOrigin, kDatetimeOverflowState, "%s", kDatetimeOverflowMessage);
  set_null(result);
}

}  // namespace
}  // namespace qn

extern "C" {

QN_API void interval_operation(const Value *a, const Value *b, Value *result, ExecContext *ctx,
                               int op) {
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
      qn::datetime_op(*b, *a, *result, ctx, 1);  // interval + datetime = datetime + interval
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
    qn::datetime_op(*a, *b, *result, ctx, sign);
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
  if (!qn::add_timestamp(*result, *src, months, seconds, fraction)) qn::set_null(*result);
}

QN_API void timestamp_add_noconvert(Value *result, const Value *src, int32_t months,
                                    int32_t seconds, int32_t fraction) {
  qn::Stamp s = qn::read_stamp(*src);
  if (!qn::step_stamp(s, months, 0, seconds, fraction)) {
    qn::set_null(*result);
    return;
  }
  qn::take_value(*result, *src);
  result->value_type = VT_TIMESTAMP;
  qn::store_timestamp(result->data.timestamp_value, s);
}

QN_API void time_add(Value *result, const Value *src, int32_t seconds, int32_t fraction) {
  qn::Stamp s = qn::read_stamp(*src);
  s.fraction = 0;
  // Only the whole seconds of the fraction count; the day carry is dropped.
  qn::step_clock(s, int64_t{seconds} + fraction / qn::kNanos, 0);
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
  if (!qn::step_stamp(s, months, days, 0, 0)) {
    qn::set_null(*result);
    return;
  }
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
