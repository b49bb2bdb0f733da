// Value nodes on the stack for the suites that evaluate, convert, compare
// or render values: every kind the library reads, built with its fields
// zeroed except the ones that make the value.
//
//   Value a = qntest::int_value(12), b = qntest::char_value("12");
//   EXPECT_EQ(compare_values(&b, &a), 0);
//
// Texts and bytes handed in must outlive the value (the value points at
// them); nothing here allocates, so nothing needs releasing.
#ifndef QN_TESTS_SUPPORT_VALUE_MAKE_H
#define QN_TESTS_SUPPORT_VALUE_MAKE_H

#include <cstring>

#include "qnsupp/nodes.h"
#include "qnsupp/numeric.h"

namespace qntest {

inline Value blank(int type) {
  Value v;
  std::memset(&v, 0, sizeof v);
  v.kind = NODE_VALUE;
  v.value_type = type;
  return v;
}

inline Value int_value(int32_t i) {
  Value v = blank(VT_INTEGER);
  v.data.int_value = i;
  return v;
}

inline Value bigint_value(int64_t i) {
  Value v = blank(VT_BIGINT);
  v.data.bigint_value = i;
  return v;
}

inline Value double_value(double d) {
  Value v = blank(VT_DOUBLE);
  v.data.double_value = d;
  return v;
}

// length is the text's byte length.
inline Value char_value(const char *text) {
  Value v = blank(VT_CHAR);
  v.data.string_value = const_cast<char *>(text);
  v.length = static_cast<int32_t>(std::strlen(text));
  return v;
}

// A numeric from decimal text at its own scale.
inline Value numeric_value(const char *text, int precision = 10) {
  Value v = blank(VT_NUMERIC);
  string_to_numeric(text, &v.data.numeric_value, precision, 0);
  v.precision = precision;
  v.scale = v.data.numeric_value.scale;
  return v;
}

inline Value null_value(int type) {
  Value v = blank(type);
  v.null_indicator = SQL_NULL_DATA;
  return v;
}

// length and data size are both size.
inline Value binary(const char *bytes, int32_t size) {
  Value v = blank(VT_BINARY);
  v.data.string_value = const_cast<char *>(bytes);
  v.length = size;
  v.data_size = size;
  return v;
}

inline Value date_value(int y, int m, int d) {
  Value v = blank(VT_DATE);
  v.data.date_value = {static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m),
                       static_cast<SQLUSMALLINT>(d)};
  return v;
}

inline Value time_value(int h, int m, int s) {
  Value v = blank(VT_TIME);
  v.data.time_value = {static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(m),
                       static_cast<SQLUSMALLINT>(s)};
  return v;
}

}  // namespace qntest

#endif  // QN_TESTS_SUPPORT_VALUE_MAKE_H
