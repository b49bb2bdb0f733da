// Value comparison: two value nodes, or two dm records, ordered with NULLs
// first and the left operand's type deciding how both are read.
#include <cmath>
#include <cstring>

#include "internal/values_impl.h"
#include "qnsupp/calendar.h"
#include "qnsupp/interval.h"
#include "qnsupp/numeric.h"
#include "qnsupp/values.h"

namespace qn {
namespace {

template <typename T>
int order(T x, T y) {
  return (x > y) - (x < y);
}

// One order for doubles, shared by both comparisons: -inf < finite < +inf <
// NaN, every NaN equal to every other, -0 equal to +0. Subtraction is never
// used (inf - inf is NaN), so equal infinities compare equal.
int order_doubles(double x, double y) {
  const bool x_nan = std::isnan(x), y_nan = std::isnan(y);
  if (x_nan || y_nan) return static_cast<int>(x_nan) - static_cast<int>(y_nan);
  return (x > y) - (x < y);
}

int nulls_first(bool a_null, bool b_null) {
  if (a_null && b_null) return 0;
  return a_null ? -1 : 1;
}

const char *text_of(const Value *v) { return v->data.string_value ? v->data.string_value : ""; }
int32_t length_of(const Value *v) { return v->length > 0 ? v->length : 0; }

// strcmp of the two texts with the shorter one extended with blanks to the
// longer one's length. A text that ends early at a null ends there, as
// strcmp would end; nothing past a null is read.
int compare_padded(const Value *a, const Value *b) {
  const unsigned char *x = reinterpret_cast<const unsigned char *>(text_of(a));
  const unsigned char *y = reinterpret_cast<const unsigned char *>(text_of(b));
  int32_t la = length_of(a), lb = length_of(b);
  if (la == lb) return std::strcmp(text_of(a), text_of(b));
  int32_t n = la > lb ? la : lb;
  for (int32_t i = 0; i < n; i++) {
    unsigned char cx = i < la ? x[i] : ' ', cy = i < lb ? y[i] : ' ';
    if (cx != cy) return cx < cy ? -1 : 1;
    if (cx == 0) return 0;
  }
  return 0;
}

// strcmp of a's text with "B'<hex of b's bytes>'", made one character at a
// time so that no buffer of the binary's size is needed.
int compare_with_binary_text(const Value *a, const Value *b) {
  static const char hex[] = "0123456789ABCDEF";
  const unsigned char *x = reinterpret_cast<const unsigned char *>(text_of(a));
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(b->data.string_value);
  int32_t size = bytes != nullptr && b->data_size > 0 ? b->data_size : 0;
  int64_t total = 3 + 2 * static_cast<int64_t>(size);
  for (int64_t i = 0; i < total; i++) {
    unsigned char c;
    if (i < 2)
      c = static_cast<unsigned char>("B'"[i]);
    else if (i == total - 1)
      c = '\'';
    else {
      int64_t k = i - 2;
      unsigned char byte = bytes[k / 2];
      c = static_cast<unsigned char>(hex[(k % 2 == 0) ? byte >> 4 : byte & 0x0F]);
    }
    if (x[i] != c) return x[i] < c ? -1 : 1;
  }
  return x[total] != 0 ? 1 : 0;
}

int compare_text_with_other(const Value *a, const Value *b) {
  if (b->value_type == VT_BINARY) return compare_with_binary_text(a, b);
  // Every other type's text fits a fixed buffer; a type without a text form
  // leaves it empty.
  char text[QN_TEXT_SIZE_FIXED];
  text[0] = '\0';
  return std::strcmp(text_of(a), value_as_text(b, text));
}

// Each value's data_size bytes extended with zero bytes to the length of
// the value with the larger data size, compared as unsigned bytes. A right
// value that holds no bytes (not binary, or binary without data) has none:
// its payload is never read as a pointer.
int compare_binary(const Value *a, const Value *b) {
  bool b_binary = b->value_type == VT_BINARY;
  const unsigned char *x = reinterpret_cast<const unsigned char *>(a->data.string_value);
  const unsigned char *y =
      b_binary ? reinterpret_cast<const unsigned char *>(b->data.string_value) : nullptr;
  int32_t sa = x != nullptr && a->data_size > 0 ? a->data_size : 0;
  int32_t sb = y != nullptr && b->data_size > 0 ? b->data_size : 0;
  if (sa == sb) return sa > 0 ? std::memcmp(x, y, static_cast<size_t>(sa)) : 0;
  int32_t b_size = b_binary ? b->data_size : 0, b_length = b_binary ? b->length : 0;
  int32_t n = a->data_size > b_size ? a->length : b_length;
  for (int32_t i = 0; i < n; i++) {
    unsigned char cx = i < sa ? x[i] : 0, cy = i < sb ? y[i] : 0;
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  return 0;
}

template <typename T>
T payload(const unsigned char *rec) {
  T t;
  std::memcpy(&t, rec + QN_DM_HEADER_SIZE, sizeof t);
  return t;
}

}  // namespace
}  // namespace qn

extern "C" {

QN_API int compare_values(const Value *a, const Value *b) {
  bool a_null = a->null_indicator != 0, b_null = b->null_indicator != 0;
  if (a_null || b_null) return qn::nulls_first(a_null, b_null);
  switch (a->value_type) {
    case VT_CHAR:
      if (b->value_type == VT_CHAR) return qn::compare_padded(a, b);
      return qn::compare_text_with_other(a, b);
    case VT_BINARY:
      return qn::compare_binary(a, b);
    case VT_INTEGER:
    case VT_BIT:
      return qn::order(get_int_from_value(a), get_int_from_value(b));
    case VT_BIGINT:
      return qn::order(get_bigint_from_value(a), get_bigint_from_value(b));
    case VT_DOUBLE:
      return qn::order_doubles(get_double_from_value(a), get_double_from_value(b));
    case VT_NUMERIC:
      if (b->value_type == VT_NUMERIC)
        return numeric_compare(&a->data.numeric_value, &b->data.numeric_value);
      return qn::order_doubles(get_double_from_value(a), get_double_from_value(b));
    case VT_DATE:
      return date_compare(&a->data.date_value, &b->data.date_value);
    case VT_TIME:
      return time_compare(&a->data.time_value, &b->data.time_value);
    case VT_TIMESTAMP:
      return timestamp_compare(&a->data.timestamp_value, &b->data.timestamp_value);
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
      return interval_compare(&a->data.interval_value, &b->data.interval_value);
    default:
      return 0;
  }
}

QN_API int compare_dm(const void *a, const void *b) {
  const auto *x = static_cast<const unsigned char *>(a);
  const auto *y = static_cast<const unsigned char *>(b);
  int32_t la = qn::dm_word(x, 0), lb = qn::dm_word(y, 0);
  if (la < 0 || lb < 0) return qn::nulls_first(la < 0, lb < 0);
  const char *dx = reinterpret_cast<const char *>(x + QN_DM_HEADER_SIZE);
  const char *dy = reinterpret_cast<const char *>(y + QN_DM_HEADER_SIZE);
  switch (qn::dm_word(x, 8)) {
    case VT_CHAR:
      return std::strncmp(dx, dy, static_cast<size_t>(la));
    case VT_BINARY:
      return std::memcmp(dx, dy, static_cast<size_t>(la));
    case VT_INTEGER:
    case VT_BIT:
      return qn::order(qn::payload<int32_t>(x), qn::payload<int32_t>(y));
    case VT_BIGINT:
      return qn::order(qn::payload<int64_t>(x), qn::payload<int64_t>(y));
    case VT_DOUBLE:
      return qn::order_doubles(qn::payload<double>(x), qn::payload<double>(y));
    case VT_NUMERIC: {
      SQL_NUMERIC_STRUCT p = qn::payload<SQL_NUMERIC_STRUCT>(x);
      SQL_NUMERIC_STRUCT q = qn::payload<SQL_NUMERIC_STRUCT>(y);
      return qn::order(numeric_compare(&p, &q), 0);
    }
    case VT_DATE: {
      SQL_DATE_STRUCT p = qn::payload<SQL_DATE_STRUCT>(x), q = qn::payload<SQL_DATE_STRUCT>(y);
      return qn::order(date_compare(&p, &q), 0);
    }
    case VT_TIME: {
      SQL_TIME_STRUCT p = qn::payload<SQL_TIME_STRUCT>(x), q = qn::payload<SQL_TIME_STRUCT>(y);
      return qn::order(time_compare(&p, &q), 0);
    }
    case VT_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT p = qn::payload<SQL_TIMESTAMP_STRUCT>(x);
      SQL_TIMESTAMP_STRUCT q = qn::payload<SQL_TIMESTAMP_STRUCT>(y);
      return qn::order(timestamp_compare(&p, &q), 0);
    }
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS: {
      SQL_INTERVAL_STRUCT p = qn::payload<SQL_INTERVAL_STRUCT>(x);
      SQL_INTERVAL_STRUCT q = qn::payload<SQL_INTERVAL_STRUCT>(y);
      return qn::order(interval_compare(&p, &q), 0);
    }
    default:
      return 0;
  }
}

}  // extern "C"
