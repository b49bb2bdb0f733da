// Private helpers shared by the interval structure operations and the
// interval evaluator: reading an interval code without trusting it, and the
// two interval classes.
#ifndef QNSUPP_ARITH_INTERVAL_IMPL_H
#define QNSUPP_ARITH_INTERVAL_IMPL_H

#include <cstring>

#include "qnsupp/interval.h"

namespace qn {

// interval_type is an enumeration holding 1..13; callers may store any
// 32-bit code there, so it is read as plain bytes rather than loaded as the
// enumeration (a load outside its range is undefined).
inline int32_t interval_code(const SQL_INTERVAL_STRUCT &iv) {
  static_assert(sizeof(iv.interval_type) == sizeof(int32_t));
  int32_t code;
  std::memcpy(&code, &iv.interval_type, sizeof code);
  return code;
}

inline void set_interval_code(SQL_INTERVAL_STRUCT &iv, int32_t code) {
  std::memcpy(&iv.interval_type, &code, sizeof code);
}

constexpr bool is_year_month(int32_t code) {
  return code == SQL_IS_YEAR || code == SQL_IS_MONTH || code == SQL_IS_YEAR_TO_MONTH;
}

constexpr bool is_day_time(int32_t code) {
  return code >= SQL_IS_DAY && code <= SQL_IS_MINUTE_TO_SECOND && !is_year_month(code);
}

}  // namespace qn

#endif  // QNSUPP_ARITH_INTERVAL_IMPL_H
