// Value readers and writers: a value node read as an integer, a double, a
// 64-bit integer or a truth value, and a double or a truth value written
// into one by its type.
#include "qnsupp/values.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "qnsupp/numeric.h"

namespace qn {
namespace {

bool is_null(const Value *v) { return v == nullptr || v->null_indicator != 0; }

const char *text_of(const Value *v) { return v->data.string_value ? v->data.string_value : ""; }

// Truncates toward zero and clamps to [lo, hi]; not-a-number gives 0.
template <typename Int>
Int truncate_double(double d, Int lo, Int hi) {
  if (std::isnan(d)) return 0;
  double t = std::trunc(d);
  // lo is a power of two, so it is exact as a double; hi + 1 is -lo.
  if (t <= static_cast<double>(lo)) return lo;
  if (t >= -static_cast<double>(lo)) return hi;
  return static_cast<Int>(t);
}

// The leading integer of a text as strtoll reads it, leaving errno as it was.
long long leading_integer(const char *text) {
  int saved = errno;
  long long r = std::strtoll(text, nullptr, 10);
  errno = saved;
  return r;
}

}  // namespace
}  // namespace qn

extern "C" {

QN_API int32_t get_int_from_value(const Value *value) {
  if (qn::is_null(value)) return 0;
  switch (value->value_type) {
    case VT_INTEGER:
    case VT_BIT:
      return value->data.int_value;
    case VT_DOUBLE:
      return qn::truncate_double<int32_t>(value->data.double_value, INT32_MIN, INT32_MAX);
    case VT_CHAR: {
      long long r = qn::leading_integer(qn::text_of(value));
      if (r < INT32_MIN) return INT32_MIN;
      if (r > INT32_MAX) return INT32_MAX;
      return static_cast<int32_t>(r);
    }
    case VT_NUMERIC: {
      int32_t r;
      numeric_to_int(&value->data.numeric_value, &r);
      return r;
    }
    case VT_BIGINT:
      return static_cast<int32_t>(static_cast<uint32_t>(value->data.bigint_value));
    default:
      return 0;
  }
}

QN_API double get_double_from_value(const Value *value) {
  if (qn::is_null(value)) return 0.0;
  switch (value->value_type) {
    case VT_INTEGER:
    case VT_BIT:
      return value->data.int_value;
    case VT_DOUBLE:
      return value->data.double_value;
    case VT_CHAR: {
      int saved = errno;
      double r = std::strtod(qn::text_of(value), nullptr);
      errno = saved;
      return r;
    }
    case VT_NUMERIC: {
      double r;
      numeric_to_double(&value->data.numeric_value, &r);
      return r;
    }
    case VT_BIGINT:
      return static_cast<double>(value->data.bigint_value);
    default:
      return 0.0;
  }
}

QN_API int64_t get_bigint_from_value(const Value *value) {
  if (qn::is_null(value)) return 0;
  switch (value->value_type) {
    case VT_INTEGER:
    case VT_BIT:
      return value->data.int_value;
    case VT_DOUBLE:
      return qn::truncate_double<int64_t>(value->data.double_value, INT64_MIN, INT64_MAX);
    case VT_CHAR:
      return qn::leading_integer(qn::text_of(value));
    case VT_NUMERIC: {
      int64_t r;
      numeric_to_bigint(&value->data.numeric_value, &r);
      return r;
    }
    case VT_BIGINT:
      return value->data.bigint_value;
    default:
      return 0;
  }
}

QN_API void set_value_to_double(Value *value, double d) {
  if (value == nullptr) return;
  switch (value->value_type) {
    case VT_INTEGER:
    case VT_BIT:
      value->data.int_value = qn::truncate_double<int32_t>(d, INT32_MIN, INT32_MAX);
      break;
    case VT_DOUBLE:
      value->data.double_value = d;
      break;
    case VT_NUMERIC: {
      SQL_NUMERIC_STRUCT *n = &value->data.numeric_value;
      double_to_numeric(d, n, n->precision, n->scale);
      break;
    }
    case VT_BIGINT:
      value->data.bigint_value = qn::truncate_double<int64_t>(d, INT64_MIN, INT64_MAX);
      break;
    default:
      break;
  }
}

QN_API int get_trivalue_from_value(const Value *value) {
  if (qn::is_null(value)) return QN_UNKNOWN;
  return value->data.int_value != 0 ? QN_TRUE : QN_FALSE;
}

QN_API void set_trivalue_in_value(Value *value, int t) {
  if (value == nullptr) return;
  value->value_type = VT_INTEGER;
  value->null_indicator = 0;
  if (t == QN_UNKNOWN)
    value->null_indicator = SQL_NULL_DATA;
  else
    value->data.int_value = (t == QN_TRUE) ? 1 : 0;
}

}  // extern "C"
