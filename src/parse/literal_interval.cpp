// Interval literals: the interval type from the qualifier, the fields from
// the lexer's parts, and the range and digit checks.
#include <cmath>

#include "qnsupp/literal.h"
#include "qnsupp/values.h"

namespace qn {

namespace {

// MakeInterval stores these before the qualifier is read, so a qualifier without precisions keeps
// them. Under a leading precision of 2, '100' DAY is refused for its three digits.
constexpr int kDefaultLeading = 2;
constexpr int kDefaultSeconds = 6;

// The interval type (SQL_IS_*) of a start and end field; 0 when SQL-92 has
// no such qualifier.
int range_type(intptr_t start, intptr_t end) {
  // DAY to DAY gives the single type SQL_IS_DAY, while an end that comes before its start, such as
  // HOUR to DAY, gives 0. SECOND has no case as a start, so it gives 0 too.
  switch (start) {
    case QN_IVF_YEAR:
      return end == QN_IVF_YEAR ? SQL_IS_YEAR : end == QN_IVF_MONTH ? SQL_IS_YEAR_TO_MONTH : 0;
    case QN_IVF_MONTH:
      return end == QN_IVF_MONTH ? SQL_IS_MONTH : 0;
    case QN_IVF_DAY:
      switch (end) {
        case QN_IVF_DAY:
          return SQL_IS_DAY;
        case QN_IVF_HOUR:
          return SQL_IS_DAY_TO_HOUR;
        case QN_IVF_MINUTE:
          return SQL_IS_DAY_TO_MINUTE;
        case QN_IVF_SECOND:
          return SQL_IS_DAY_TO_SECOND;
        default:
          return 0;
      }
    case QN_IVF_HOUR:
      switch (end) {
        case QN_IVF_HOUR:
          return SQL_IS_HOUR;
        case QN_IVF_MINUTE:
          return SQL_IS_HOUR_TO_MINUTE;
        case QN_IVF_SECOND:
          return SQL_IS_HOUR_TO_SECOND;
        default:
          return 0;
      }
    case QN_IVF_MINUTE:
      return end == QN_IVF_MINUTE   ? SQL_IS_MINUTE
             : end == QN_IVF_SECOND ? SQL_IS_MINUTE_TO_SECOND
                                    : 0;
    default:
      return 0;
  }
}

const node_interval_field *as_field(const node_header *node) {
  if (node == nullptr || node->kind != NODE_INTERVAL_FIELD) return nullptr;
  return reinterpret_cast<const node_interval_field *>(node);
}

// Sets the interval type and the precisions from the qualifier; false when
// the qualifier is refused.
bool apply_qualifier(const node_interval_qualifier *q, Value *v) {
  if (q == nullptr || q->kind != NODE_INTERVAL_QUALIFIER) return false;
  int type = 0;
  if (q->single_field != nullptr) {
    const node_interval_field *f = as_field(q->single_field);
    if (f == nullptr) return false;
    if (f->leading_precision != 0)
      v->leading_precision = static_cast<int32_t>(f->leading_precision);
    switch (f->field) {
      case QN_IVF_YEAR:
        type = SQL_IS_YEAR;
        break;
      case QN_IVF_MONTH:
        type = SQL_IS_MONTH;
        break;
      case QN_IVF_DAY:
        type = SQL_IS_DAY;
        break;
      case QN_IVF_HOUR:
        type = SQL_IS_HOUR;
        break;
      case QN_IVF_MINUTE:
        type = SQL_IS_MINUTE;
        break;
      // A lone SECOND can carry both precisions in a node of their own: precision bounds the whole
      // seconds and scale the fraction digits. A zero in either keeps the value already set.
      case QN_IVF_SECOND_PREC: {
        type = SQL_IS_SECOND;
        const node_header *p = f->precision_node;
        if (p != nullptr && p->kind == NODE_PRECISION_SCALE) {
          auto *ps = reinterpret_cast<const node_precision_scale *>(p);
          if (ps->precision != 0) v->leading_precision = static_cast<int32_t>(ps->precision);
          if (ps->scale != 0) v->seconds_precision = static_cast<int32_t>(ps->scale);
        }
        break;
      }
      default:
        return false;  // SECOND as an end field alone, or no field at all
    }
  } else {
    const node_interval_field *start = as_field(q->start_field);
    const node_interval_field *end = as_field(q->end_field);
    if (start == nullptr || end == nullptr) return false;
    if (start->leading_precision != 0)
      v->leading_precision = static_cast<int32_t>(start->leading_precision);
    type = range_type(start->field, end->field);
    if (type == 0) return false;
    // With SECOND as the end field, its leading_precision holds the number of fraction digits.
    if (end->field == QN_IVF_SECOND && end->leading_precision != 0)
      v->seconds_precision = static_cast<int32_t>(end->leading_precision);
  }
  v->data.interval_value.interval_type = static_cast<SQLINTERVAL>(type);
  if (type == SQL_IS_YEAR || type == SQL_IS_MONTH || type == SQL_IS_YEAR_TO_MONTH)
    v->value_type = VT_INTERVAL_YM;
  return true;
}

// Seconds and nanoseconds of the seconds component; false for a value that
// is negative, not a number, or too large for the field.
bool seconds_of(const Value *s, SQL_DAY_SECOND_STRUCT *ds) {
  double d = get_double_from_value(s);
  // The negated comparison also refuses NaN, for which d >= 0.0 is false. The upper limit is 2^32,
  // so the whole part fits in 32 bits and the casts below are defined.
  if (!(d >= 0.0) || d >= 4294967296.0) return false;
  // For 5.3 the remainder is a little under 0.3 in binary, so its product is just under
  // 3000000000. Rounding that up and dividing by 10 gives 300000000, where truncating a product
  // with 1000000000 would give 299999999.
  double whole = std::trunc(d);
  // Rounding the product up to a whole number before the last division
  // keeps binary representation error from losing a nanosecond.
  double nanos = std::trunc(std::ceil((d - whole) * 10000000000.0) / 10.0);
  auto second = static_cast<uint64_t>(whole);
  auto fraction = static_cast<uint64_t>(nanos);
  // 59.99999999999 gives a fraction of 1000000000, which carries to 60 seconds and 0 nanoseconds;
  // check_interval then decides whether 60 is allowed.
  if (fraction >= 1000000000) {  // a fraction that rounded up to a whole second
    fraction -= 1000000000;
    second++;
  }
  if (second > UINT32_MAX) return false;
  ds->second = static_cast<SQLUINTEGER>(second);
  ds->fraction = static_cast<SQLUINTEGER>(fraction);
  return true;
}

// Matches the literal's separators, its count of whole numbers and its separate seconds value
// against the type. Ranges accept shorter forms, and the fields that these leave out are not
// written here.
bool extract_interval(const IntervalParts *p, SQL_INTERVAL_STRUCT *iv) {
  int type = iv->interval_type;
  // A dash fits only YEAR TO MONTH and MONTH, as in '1-6' YEAR TO MONTH, and a blank only the
  // ranges that start with DAY.
  if (p->dash_seen) {
    if (type != SQL_IS_YEAR_TO_MONTH && type != SQL_IS_MONTH) return false;
  } else if (p->blank_seen) {
    if (type != SQL_IS_DAY_TO_HOUR && type != SQL_IS_DAY_TO_MINUTE && type != SQL_IS_DAY_TO_SECOND)
      return false;
  }
  // The count covers number1 and number2 only. '3 04:05:06.5' is read as n = 2, with 3 in
  // day_part, 4 and 5 as the numbers and 6.5 in seconds_value.
  int n = p->number_count;
  bool s = p->seconds_value != nullptr;
  bool blank = p->blank_seen != 0;
  auto u = [](int32_t x) { return static_cast<SQLUINTEGER>(x); };
  SQL_YEAR_MONTH_STRUCT &ym = iv->intval.year_month;
  SQL_DAY_SECOND_STRUCT &ds = iv->intval.day_second;
  switch (type) {
    case SQL_IS_YEAR:
      if (n != 1 || s) return false;
      ym.year = u(p->number1);
      return true;
    case SQL_IS_MONTH:
      if (n != 1 || s) return false;
      ym.month = u(p->number1);
      return true;
    case SQL_IS_DAY:
    case SQL_IS_HOUR:
    case SQL_IS_MINUTE:
      if (n != 1 || s) return false;
      (type == SQL_IS_DAY ? ds.day : type == SQL_IS_HOUR ? ds.hour : ds.minute) = u(p->number1);
      return true;
    case SQL_IS_SECOND:
      // Whole seconds can arrive as number1, which sets no fraction; otherwise the seconds value
      // must stand alone, with no number before it.
      if (n == 1 && !s) {
        ds.second = u(p->number1);
        return true;
      }
      return n == 0 && s && seconds_of(p->seconds_value, &ds);
    case SQL_IS_YEAR_TO_MONTH:
      if (s) return false;
      if (n == 1) {
        ym.year = u(p->number1);
        return true;
      }
      if (n == 2 && p->dash_seen) {
        ym.year = u(p->number1);
        ym.month = u(p->number2);
        return true;
      }
      return false;
    case SQL_IS_DAY_TO_HOUR:
    case SQL_IS_DAY_TO_MINUTE:
    case SQL_IS_DAY_TO_SECOND:
      // One number means hours if a blank came before it, and days if not: '3 4' is 3 days and 4
      // hours, '3' is 3 days.
      if (n == 1 && !s) {
        if (blank) {
          ds.day = u(p->day_part);
          ds.hour = u(p->number1);
        } else {
          ds.day = u(p->number1);
        }
        return true;
      }
      if (type == SQL_IS_DAY_TO_HOUR || n != 2 || !blank) return false;
      ds.day = u(p->day_part);
      ds.hour = u(p->number1);
      ds.minute = u(p->number2);
      if (!s) return true;
      return type == SQL_IS_DAY_TO_SECOND && seconds_of(p->seconds_value, &ds);
    case SQL_IS_HOUR_TO_MINUTE:
    case SQL_IS_HOUR_TO_SECOND:
      if (n == 1 && !s) {
        ds.hour = u(p->number1);
        return true;
      }
      if (n != 2) return false;
      ds.hour = u(p->number1);
      ds.minute = u(p->number2);
      if (!s) return true;
      return type == SQL_IS_HOUR_TO_SECOND && seconds_of(p->seconds_value, &ds);
    case SQL_IS_MINUTE_TO_SECOND:
      if (n == 1 && !s) {
        ds.minute = u(p->number1);
        return true;
      }
      // Two whole numbers are minutes and seconds, as in '5:06'. When the seconds come in
      // seconds_value instead, only the minutes are counted, so n is 1.
      if (n == 2 && !s) {
        ds.minute = u(p->number1);
        ds.second = u(p->number2);
        return true;
      }
      if (n == 1 && s) {
        ds.minute = u(p->number1);
        return seconds_of(p->seconds_value, &ds);
      }
      return false;
    default:
      return true;
  }
}

bool check_interval(const SQL_INTERVAL_STRUCT *iv) {
  int type = iv->interval_type;
  // Twelve months make a year, so '1-12' is refused and '1-11' passes. A plain MONTH interval has
  // no such limit, and 18 passes.
  if (type == SQL_IS_YEAR || type == SQL_IS_YEAR_TO_MONTH) return iv->intval.year_month.month < 12;
  if (type == SQL_IS_MONTH) return true;
  const SQL_DAY_SECOND_STRUCT &ds = iv->intval.day_second;
  // The first non-zero field is left unbounded, whatever the type.
  bool small_seconds = ds.second < 60 && ds.fraction < 1000000000;
  // With a day of 1, 30 hours are refused; with a day of 0 the hour is the first non-zero field
  // and 30 passes.
  if (ds.day != 0) return ds.hour < 24 && ds.minute < 60 && small_seconds;
  if (ds.hour != 0) return ds.minute < 60 && small_seconds;
  if (ds.minute != 0) return small_seconds;
  return true;
}

// Decimal digits of v (1 for 0).
int get_prec_len(uint32_t v) {
  int digits = 1;
  while (v >= 10) {
    v /= 10;
    digits++;
  }
  return digits;
}

// Digits of a fraction written as nine digits, up to its last non-zero one.
int get_sec_prec_len(uint32_t fraction) {
  // Zero needs its own answer, as the loop below would never end on it. For 120000000 the loop
  // drops seven zeros and gives 2; 1000 stands for the digits 000001000 and gives 6.
  if (fraction == 0) return 0;
  int digits = 9;
  while (fraction % 10 == 0) {
    fraction /= 10;
    digits--;
  }
  return digits;
}

// The leading field here is the first one of the type, even if it is 0, unlike the first non-zero
// field that check_interval goes by. The fraction is looked at only for types that end in SECOND.
bool check_interval_precision(const Value *v) {
  const SQL_INTERVAL_STRUCT &iv = v->data.interval_value;
  const SQL_DAY_SECOND_STRUCT &ds = iv.intval.day_second;
  uint32_t leading;
  bool fraction = false;
  switch (iv.interval_type) {
    case SQL_IS_YEAR:
    case SQL_IS_YEAR_TO_MONTH:
      leading = iv.intval.year_month.year;
      break;
    case SQL_IS_MONTH:
      leading = iv.intval.year_month.month;
      break;
    case SQL_IS_DAY:
    case SQL_IS_DAY_TO_HOUR:
    case SQL_IS_DAY_TO_MINUTE:
      leading = ds.day;
      break;
    case SQL_IS_DAY_TO_SECOND:
      leading = ds.day;
      fraction = true;
      break;
    case SQL_IS_HOUR:
    case SQL_IS_HOUR_TO_MINUTE:
      leading = ds.hour;
      break;
    case SQL_IS_HOUR_TO_SECOND:
      leading = ds.hour;
      fraction = true;
      break;
    case SQL_IS_MINUTE:
      leading = ds.minute;
      break;
    case SQL_IS_MINUTE_TO_SECOND:
      leading = ds.minute;
      fraction = true;
      break;
    case SQL_IS_SECOND:
      leading = ds.second;
      fraction = true;
      break;
    default:
      return true;
  }
  // Under the defaults 99 days pass and 100 fail, and a fraction of 123456700 has seven digits and
  // fails against six.
  if (get_prec_len(leading) > v->leading_precision) return false;
  return !fraction || get_sec_prec_len(ds.fraction) <= v->seconds_precision;
}

}  // namespace

}  // namespace qn

extern "C" {

// Null stands alike for missing parts, a failed allocation and a refused literal. The steps must
// keep their order: the qualifier gives the type, the type says which fields to fill, and the
// checks read those fields.
QN_API Value *MakeInterval(int sign, const IntervalParts *parts,
                           const node_interval_qualifier *qualifier, mem_handle *memory) {
  if (parts == nullptr) return nullptr;
  auto *v = static_cast<Value *>(newNode(sizeof(Value), NODE_VALUE, memory));
  if (v == nullptr) return nullptr;
  v->value_type = VT_INTERVAL_DS;
  v->data.interval_value.interval_sign = sign == '-' ? SQL_TRUE : SQL_FALSE;
  v->leading_precision = qn::kDefaultLeading;
  v->seconds_precision = qn::kDefaultSeconds;
  if (!qn::apply_qualifier(qualifier, v)) return nullptr;
  if (!qn::extract_interval(parts, &v->data.interval_value)) return nullptr;
  if (!qn::check_interval(&v->data.interval_value)) return nullptr;
  if (!qn::check_interval_precision(v)) return nullptr;
  return v;
}

}  // extern "C"
