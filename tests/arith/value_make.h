// Value nodes on the stack for the evaluator tests.
#ifndef QN_TESTS_ARITH_VALUE_MAKE_H
#define QN_TESTS_ARITH_VALUE_MAKE_H

#include <cstring>

#include "qnsupp/nodes.h"
#include "qnsupp/numeric.h"

namespace arithtest {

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

// text must outlive the value.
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

}  // namespace arithtest

#endif  // QN_TESTS_ARITH_VALUE_MAKE_H
