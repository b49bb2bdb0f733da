// Value nodes on the stack for the value suites, beside the plain numbers
// and texts of arith/value_make.h: binaries, dates and times.
#ifndef QN_TESTS_VALUES_VALUES_MAKE_H
#define QN_TESTS_VALUES_VALUES_MAKE_H

#include "arith/value_make.h"

namespace valuestest {

// bytes must outlive the value; length and data size are both size.
inline Value binary(const char *bytes, int32_t size) {
  Value v = arithtest::blank(VT_BINARY);
  v.data.string_value = const_cast<char *>(bytes);
  v.length = size;
  v.data_size = size;
  return v;
}

inline Value date_value(int y, int m, int d) {
  Value v = arithtest::blank(VT_DATE);
  v.data.date_value = {static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m),
                       static_cast<SQLUSMALLINT>(d)};
  return v;
}

inline Value time_value(int h, int m, int s) {
  Value v = arithtest::blank(VT_TIME);
  v.data.time_value = {static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(m),
                       static_cast<SQLUSMALLINT>(s)};
  return v;
}

}  // namespace valuestest

#endif  // QN_TESTS_VALUES_VALUES_MAKE_H
