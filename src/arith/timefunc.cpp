// The current local date parts and the field-by-field comparisons of ODBC
// dates, times and timestamps.
#include <climits>
#include <ctime>

#include "qnsupp/calendar.h"

namespace qn {
namespace {

// The current local time broken down; every call reads the clock again.
// localtime_r keeps the breakdown safe to use from several threads.
struct tm local_now() {
  struct tm out = {};
  const time_t now = time(nullptr);
  if (localtime_r(&now, &out) == nullptr) out = tm{};
  return out;
}

// A difference of two 32-bit unsigned fields, kept within int so that its
// sign is always right.
int clamp_diff(int64_t d) {
  if (d > INT_MAX) return INT_MAX;
  if (d < INT_MIN) return INT_MIN;
  return static_cast<int>(d);
}

}  // namespace
}  // namespace qn

extern "C" {

QN_API int current_year(void) { return qn::local_now().tm_year + 1900; }

QN_API int current_month(void) { return qn::local_now().tm_mon + 1; }

QN_API int current_day(void) { return qn::local_now().tm_mday; }

QN_API int date_compare(const SQL_DATE_STRUCT *a, const SQL_DATE_STRUCT *b) {
  if (int d = a->year - b->year) return d;
  if (int d = a->month - b->month) return d;
  return a->day - b->day;
}

QN_API int time_compare(const SQL_TIME_STRUCT *a, const SQL_TIME_STRUCT *b) {
  if (int d = a->hour - b->hour) return d;
  if (int d = a->minute - b->minute) return d;
  return a->second - b->second;
}

QN_API int timestamp_compare(const SQL_TIMESTAMP_STRUCT *a, const SQL_TIMESTAMP_STRUCT *b) {
  if (int d = a->year - b->year) return d;
  if (int d = a->month - b->month) return d;
  if (int d = a->day - b->day) return d;
  if (int d = a->hour - b->hour) return d;
  if (int d = a->minute - b->minute) return d;
  if (int d = a->second - b->second) return d;
  return qn::clamp_diff(static_cast<int64_t>(a->fraction) - static_cast<int64_t>(b->fraction));
}

}  // extern "C"
