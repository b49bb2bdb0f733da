// The date and time scalar functions: the current date and time from the
// statement's clock, the parts and names of dates, times and timestamps,
// EXTRACT over datetimes and intervals, and TIMESTAMPADD and TIMESTAMPDIFF.
//
// Every "current" value comes from the statement's clock broken down with
// localtime_r, so all calls of one statement see one instant and no call
// shares the C library's static breakdown. Day numbers are Julian day
// numbers in automatic calendar mode; days of the week are counted with a
// floored remainder so that they lie in 0..6 for every day number.
//
// Counts that do not fit a 32-bit integer (TIMESTAMPDIFF results,
// TIMESTAMPADD second and month counts) take the function error exit with
// 22003 "Numeric value out of range" instead of wrapping.
#include <cstdint>
#include <cstring>
#include <ctime>

#include "internal/functions_impl.h"
#include "qnsupp/calendar.h"
#include "qnsupp/interval.h"
#include "qnsupp/values.h"

namespace qn {
namespace {

constexpr int kAutomatic = -1;
constexpr int64_t kNanos = 1000000000;
constexpr int64_t kDay = 86400;

constexpr const char *kStateRange = "22003";
constexpr const char *kMsgRange = "Numeric value out of range";

constexpr const char *kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
constexpr const char *kMonthNames[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};

// EXTRACT field codes.
enum Field { kYear = 0, kMonth = 1, kDayField = 2, kHour = 3, kMinute = 4, kSecond = 5 };

// TIMESTAMPADD and TIMESTAMPDIFF units, in the order their keywords are
// tested.
enum Unit {
  kFracSecond,
  kSecondUnit,
  kMinuteUnit,
  kHourUnit,
  kDayUnit,
  kWeek,
  kMonthUnit,
  kQuarter,
  kYearUnit,
  kUnknown
};
constexpr const char *kUnitKeywords[kUnknown] = {
    "SQL_TSI_FRAC_SECOND", "SQL_TSI_SECOND", "SQL_TSI_MINUTE",  "SQL_TSI_HOUR", "SQL_TSI_DAY",
    "SQL_TSI_WEEK",        "SQL_TSI_MONTH",  "SQL_TSI_QUARTER", "SQL_TSI_YEAR"};

[[noreturn]] void out_of_range(ExecContext *ctx) {
  exec_distinct_error(ctx, kStateRange, kMsgRange);
}

int32_t to_int32(ExecContext *ctx, int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) out_of_range(ctx);
  return static_cast<int32_t>(v);
}

constexpr int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr int64_t floor_mod(int64_t a, int64_t b) { return a - floor_div(a, b) * b; }

// The statement's clock broken down into local time. A clock the C
// library cannot break down reads as the epoch in UTC.
struct tm statement_time(const ExecContext *ctx) {
  const time_t clock = ctx->statement ? ctx->statement->clock : 0;
  struct tm out = {};
  if (localtime_r(&clock, &out) == nullptr) {
    const time_t epoch = 0;
    gmtime_r(&epoch, &out);
  }
  return out;
}

SQL_DATE_STRUCT statement_date(const ExecContext *ctx) {
  const struct tm t = statement_time(ctx);
  SQL_DATE_STRUCT d{};
  d.year = static_cast<SQLSMALLINT>(t.tm_year + 1900);
  d.month = static_cast<SQLUSMALLINT>(t.tm_mon + 1);
  d.day = static_cast<SQLUSMALLINT>(t.tm_mday);
  return d;
}

SQL_TIMESTAMP_STRUCT statement_timestamp(const ExecContext *ctx) {
  const struct tm t = statement_time(ctx);
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = static_cast<SQLSMALLINT>(t.tm_year + 1900);
  ts.month = static_cast<SQLUSMALLINT>(t.tm_mon + 1);
  ts.day = static_cast<SQLUSMALLINT>(t.tm_mday);
  ts.hour = static_cast<SQLUSMALLINT>(t.tm_hour);
  ts.minute = static_cast<SQLUSMALLINT>(t.tm_min);
  ts.second = static_cast<SQLUSMALLINT>(t.tm_sec);
  return ts;
}

// The date fields of a date or a timestamp: both begin with year, month
// and day, so any value's payload is read as a date.
const SQL_DATE_STRUCT &date_of(const Value *v) { return v->data.date_value; }

int32_t day_number(const SQL_DATE_STRUCT &d) {
  return ymd_to_jdnl(d.year, d.month, d.day, kAutomatic);
}

// The day of the week of a day number, 0 = Sunday .. 6 = Saturday, for
// every day number (the truncating remainder goes negative before -1).
int weekday(int32_t jdn) { return static_cast<int>(floor_mod(int64_t{jdn} + 1, 7)); }

int32_t new_year_day(const SQL_DATE_STRUCT &d) { return ymd_to_jdnl(d.year, 1, 1, kAutomatic); }

// Hour, minute and second of a time; of a timestamp's time of day for any
// other type.
struct Clock {
  int32_t hour, minute, second;
};

Clock clock_of(const Value *v) {
  if (v->value_type == VT_TIME) {
    const SQL_TIME_STRUCT &t = v->data.time_value;
    return {t.hour, t.minute, t.second};
  }
  const SQL_TIMESTAMP_STRUCT &t = v->data.timestamp_value;
  return {t.hour, t.minute, t.second};
}

// A date, time or timestamp as a timestamp: a date at 00:00:00, a time (or
// any other type) on the statement's date with fraction 0.
SQL_TIMESTAMP_STRUCT as_timestamp(const ExecContext *ctx, const Value *v) {
  if (v->value_type == VT_TIMESTAMP) return v->data.timestamp_value;
  SQL_TIMESTAMP_STRUCT ts{};
  if (v->value_type == VT_DATE) {
    ts.year = v->data.date_value.year;
    ts.month = v->data.date_value.month;
    ts.day = v->data.date_value.day;
    return ts;
  }
  const SQL_DATE_STRUCT today = statement_date(ctx);
  ts.year = today.year;
  ts.month = today.month;
  ts.day = today.day;
  ts.hour = v->data.time_value.hour;
  ts.minute = v->data.time_value.minute;
  ts.second = v->data.time_value.second;
  return ts;
}

// The keyword text of a TIMESTAMPADD or TIMESTAMPDIFF interval argument: a
// NODE_COLUMN_NAME whose column is a NODE_IDENTIFIER. Anything else has no
// keyword.
const char *keyword_text(const void *node) {
  const node_header *n = static_cast<const node_header *>(node);
  if (!n || n->kind != NODE_COLUMN_NAME) return nullptr;
  const node_header *column = reinterpret_cast<const node_column_name *>(n)->column;
  if (!column || column->kind != NODE_IDENTIFIER) return nullptr;
  return reinterpret_cast<const node_identifier *>(column)->text;
}

Unit unit_of(const void *node) {
  const char *text = keyword_text(node);
  if (!text) return kUnknown;
  for (int u = 0; u < kUnknown; u++)
    if (std::strcmp(text, kUnitKeywords[u]) == 0) return static_cast<Unit>(u);
  return kUnknown;
}

// A call that gives fewer arguments than a handler reads has no result.
bool too_few(int32_t count, Value **args, int32_t n) { return count < n || (n > 0 && !args); }

// The result of a one-argument function of a date or timestamp: integer,
// NULL when the argument is.
template <typename Compute>
Value *date_part(ExecContext *ctx, int32_t count, Value **args, Compute compute) {
  if (too_few(count, args, 1)) return nullptr;
  Value *result = new_result(ctx, VT_INTEGER);
  if (!result) return nullptr;
  if (any_null(args, 1)) return set_null(result);
  return set_int(result, compute(date_of(args[0])));
}

template <typename Compute>
Value *clock_part(ExecContext *ctx, int32_t count, Value **args, Compute compute) {
  if (too_few(count, args, 1)) return nullptr;
  Value *result = new_result(ctx, VT_INTEGER);
  if (!result) return nullptr;
  if (any_null(args, 1)) return set_null(result);
  return set_int(result, compute(clock_of(args[0])));
}

// A name result: a copy of name, or NULL when there is no name.
Value *name_result(ExecContext *ctx, Value *result, const char *name) {
  if (!name) return set_null(result);
  const size_t length = std::strlen(name);
  char *text = alloc_text(ctx, nullptr, length, kMsgMemory);
  std::memcpy(text, name, length + 1);
  return set_text(result, text, length);
}

int32_t extract_interval(ExecContext *ctx, const Value *source, int32_t field) {
  int32_t fraction = 0;
  const int32_t base = get_base_value(&source->data.interval_value, &fraction);
  if (source->value_type == VT_INTERVAL_YM) {
    switch (field) {
      case kYear:
        return base / 12;
      case kMonth:
        return base;
      case kDayField:
        exec_distinct_error(ctx, kStateGeneral, "Cannot extract DAY from INTERVAL YEAR/MONTH");
      case kHour:
        exec_distinct_error(ctx, kStateGeneral, "Cannot extract HOUR from INTERVAL YEAR/MONTH");
      case kMinute:
        exec_distinct_error(ctx, kStateGeneral, "Cannot extract MINUTE from INTERVAL YEAR/MONTH");
      case kSecond:
        exec_distinct_error(ctx, kStateGeneral, "Cannot extract SECOND from INTERVAL YEAR/MONTH");
      default:
        return 0;
    }
  }
  switch (field) {
    case kYear:
    case kMonth:
      exec_distinct_error(ctx, kStateGeneral, "Cannot extract YEAR/MONTH from INTERVAL DAY");
    case kDayField:
      return base / 86400;
    case kHour:
      return base / 3600;
    case kMinute:
      return base / 60;
    case kSecond:
      return base;
    default:
      return 0;
  }
}

int32_t extract_datetime(const Value *source, int32_t field) {
  const int type = source->value_type;
  const bool has_date = type == VT_DATE || type == VT_TIMESTAMP;
  const bool has_time = type == VT_TIME || type == VT_TIMESTAMP;
  if (field <= kDayField) {
    if (!has_date) return 0;
    const SQL_DATE_STRUCT &d = date_of(source);
    return field == kYear ? d.year : field == kMonth ? d.month : d.day;
  }
  if (!has_time) return 0;
  const Clock c = clock_of(source);
  return field == kHour ? c.hour : field == kMinute ? c.minute : c.second;
}

// count * factor as the 32-bit amount the datetime additions take.
int32_t scaled(ExecContext *ctx, int32_t count, int64_t factor) {
  return to_int32(ctx, int64_t{count} * factor);
}

// Writes the source of TIMESTAMPADD into result, converted to result's
// value type: a date takes the date of a date or timestamp (the
// statement's date for a time); a time takes the time of a time, the time
// of day of a timestamp, 00:00:00 for a date; a timestamp takes a
// timestamp whole, a date at 00:00:00, a time on the statement's date.
// A source of any other type is read from its payload: as a date for a
// date result, as a time for the others.
void convert_source(const ExecContext *ctx, const Value *src, Value *result) {
  const int type = src->value_type;
  switch (result->value_type) {
    case VT_DATE:
      result->data.date_value = type == VT_TIME ? statement_date(ctx) : date_of(src);
      break;
    case VT_TIME: {
      SQL_TIME_STRUCT t{};
      if (type == VT_TIMESTAMP) {
        t.hour = src->data.timestamp_value.hour;
        t.minute = src->data.timestamp_value.minute;
        t.second = src->data.timestamp_value.second;
      } else if (type != VT_DATE) {
        t = src->data.time_value;
      }
      result->data.time_value = t;
      break;
    }
    default:
      result->data.timestamp_value = as_timestamp(ctx, src);
      break;
  }
}

void add_units(ExecContext *ctx, Value *r, Unit unit, int32_t count) {
  const int type = r->value_type;
  switch (unit) {
    case kFracSecond:
      if (type == VT_TIME)
        time_add(r, r, 0, count);
      else
        timestamp_add(r, r, 0, 0, count);
      return;
    case kSecondUnit:
    case kMinuteUnit:
    case kHourUnit: {
      const int64_t factor = unit == kSecondUnit ? 1 : unit == kMinuteUnit ? 60 : 3600;
      const int32_t seconds = scaled(ctx, count, factor);
      if (type == VT_TIME)
        time_add(r, r, seconds, 0);
      else
        timestamp_add(r, r, 0, seconds, 0);
      return;
    }
    case kDayUnit:
    case kWeek: {
      const int64_t days = unit == kDayUnit ? 1 : 7;
      if (type == VT_DATE)
        date_add(r, r, 0, scaled(ctx, count, days));
      else
        timestamp_add(r, r, 0, scaled(ctx, count, days * kDay), 0);
      return;
    }
    case kMonthUnit:
    case kQuarter:
    case kYearUnit: {
      const int64_t months = unit == kMonthUnit ? 1 : unit == kQuarter ? 3 : 12;
      const int32_t amount = scaled(ctx, count, months);
      if (type == VT_DATE)
        date_add(r, r, amount, 0);
      else
        timestamp_add(r, r, amount, 0, 0);
      return;
    }
    case kUnknown:
      return;
  }
}

// Astronomical year: 1 BC (-1) is year 0.
int64_t astro_year(int64_t year) { return year < 0 ? year + 1 : year; }

// The number of days of a month, through the day numbers of its first day
// and the next month's. September 1752 counts 30: its days 3 to 13 never
// existed, and the month steps move them to the 2nd.
int64_t month_length(int64_t year, int64_t month) {
  if (year == 1752 && month == 9) return 30;
  int64_t next_year = year, next_month = month + 1;
  if (next_month == 13) {
    next_month = 1;
    next_year = year == -1 ? 1 : year + 1;
  }
  return int64_t{ymd_to_jdnl(static_cast<int>(next_year), static_cast<int>(next_month), 1,
                             kAutomatic)} -
         ymd_to_jdnl(static_cast<int>(year), static_cast<int>(month), 1, kAutomatic);
}

// The day of the month that a date with day `day` lands on when moved by
// whole months into year/month, by the month-end rule of the datetime
// additions: the day where the month has it, else the month's last day.
int64_t landing_day(int64_t year, int64_t month, int64_t day) {
  if (month < 1 || month > 12) return day;
  if (year == 1752 && month == 9 && day >= 3 && day <= 13) return 2;
  const int64_t last = month_length(year, month);
  return day > last ? last : day;
}

// Whole months n from a to b (a not later than b) such that a plus n
// months, with the month-end rule, is not later than b.
int64_t whole_months(const SQL_TIMESTAMP_STRUCT &a, const SQL_TIMESTAMP_STRUCT &b) {
  int64_t n = (astro_year(b.year) - astro_year(a.year)) * 12 + (int64_t{b.month} - a.month);
  const int64_t day = landing_day(b.year, b.month, a.day);
  // a + n months lies in b's month: compare what is left, field by field.
  const int64_t lhs[] = {day, a.hour, a.minute, a.second, a.fraction};
  const int64_t rhs[] = {b.day, b.hour, b.minute, b.second, b.fraction};
  for (int i = 0; i < 5; i++) {
    if (lhs[i] == rhs[i]) continue;
    if (lhs[i] > rhs[i]) n--;
    break;
  }
  return n < 0 ? 0 : n;
}

// The elapsed time from start to end, as a sign and a magnitude of whole
// seconds and nanoseconds (0..999,999,999).
struct Span {
  int sign;
  int64_t seconds, nanos;
};

int64_t second_of_day(const SQL_TIMESTAMP_STRUCT &t) {
  return int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second;
}

Span elapsed(const SQL_TIMESTAMP_STRUCT &start, const SQL_TIMESTAMP_STRUCT &end) {
  const SQL_DATE_STRUCT ds{start.year, start.month, start.day};
  const SQL_DATE_STRUCT de{end.year, end.month, end.day};
  int64_t seconds =
      (int64_t{day_number(de)} - day_number(ds)) * kDay + second_of_day(end) - second_of_day(start);
  int64_t nanos = int64_t{end.fraction} - int64_t{start.fraction};
  seconds += floor_div(nanos, kNanos);
  nanos = floor_mod(nanos, kNanos);
  if (seconds >= 0) return {1, seconds, nanos};
  if (nanos == 0) return {-1, -seconds, 0};
  return {-1, -seconds - 1, kNanos - nanos};
}

}  // namespace
}  // namespace qn

extern "C" {

QN_API Value *func_curdate(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                           const FunctionInfo *) {
  Value *result = qn::new_result(ctx, VT_DATE);
  if (!result) return nullptr;
  result->data.date_value = qn::statement_date(ctx);
  return result;
}

QN_API Value *func_curtime(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                           const FunctionInfo *) {
  Value *result = qn::new_result(ctx, VT_TIME);
  if (!result) return nullptr;
  const SQL_TIMESTAMP_STRUCT now = qn::statement_timestamp(ctx);
  result->data.time_value.hour = now.hour;
  result->data.time_value.minute = now.minute;
  result->data.time_value.second = now.second;
  return result;
}

QN_API Value *func_curtstamp(ExecContext *ctx, int32_t, Value **, int32_t, void *,
                             const FunctionInfo *) {
  Value *result = qn::new_result(ctx, VT_TIMESTAMP);
  if (!result) return nullptr;
  result->data.timestamp_value = qn::statement_timestamp(ctx);
  return result;
}

QN_API Value *func_now(ExecContext *ctx, int32_t count, Value **args, int32_t ifnull_only,
                       void *eval_data, const FunctionInfo *info) {
  return func_curtstamp(ctx, count, args, ifnull_only, eval_data, info);
}

QN_API Value *func_year(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                        const FunctionInfo *) {
  return qn::date_part(ctx, count, args,
                       [](const SQL_DATE_STRUCT &d) -> int32_t { return d.year; });
}

QN_API Value *func_month(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                         const FunctionInfo *) {
  return qn::date_part(ctx, count, args,
                       [](const SQL_DATE_STRUCT &d) -> int32_t { return d.month; });
}

QN_API Value *func_dayofmonth(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                              const FunctionInfo *) {
  return qn::date_part(ctx, count, args, [](const SQL_DATE_STRUCT &d) -> int32_t { return d.day; });
}

QN_API Value *func_quarter(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                           const FunctionInfo *) {
  return qn::date_part(ctx, count, args,
                       [](const SQL_DATE_STRUCT &d) -> int32_t { return (d.month - 1) / 3 + 1; });
}

QN_API Value *func_dayofweek(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                             const FunctionInfo *) {
  return qn::date_part(ctx, count, args, [](const SQL_DATE_STRUCT &d) -> int32_t {
    return qn::weekday(qn::day_number(d)) + 1;
  });
}

QN_API Value *func_dayofyear(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                             const FunctionInfo *) {
  return qn::date_part(ctx, count, args, [](const SQL_DATE_STRUCT &d) -> int32_t {
    return qn::day_number(d) - qn::new_year_day(d) + 1;
  });
}

QN_API Value *func_week(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                        const FunctionInfo *) {
  return qn::date_part(ctx, count, args, [](const SQL_DATE_STRUCT &d) -> int32_t {
    const int32_t j1 = qn::new_year_day(d);
    return (qn::day_number(d) - j1 + qn::weekday(j1)) / 7 + 1;
  });
}

QN_API Value *func_dayname(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                           const FunctionInfo *) {
  if (qn::too_few(count, args, 1)) return nullptr;
  Value *result = qn::new_result(ctx, VT_CHAR);
  if (!result) return nullptr;
  if (qn::any_null(args, 1)) return qn::set_null(result);
  const int dow = qn::weekday(qn::day_number(qn::date_of(args[0])));
  return qn::name_result(ctx, result, qn::kDayNames[dow]);
}

QN_API Value *func_monthname(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                             const FunctionInfo *) {
  if (qn::too_few(count, args, 1)) return nullptr;
  Value *result = qn::new_result(ctx, VT_CHAR);
  if (!result) return nullptr;
  if (qn::any_null(args, 1)) return qn::set_null(result);
  const int month = qn::date_of(args[0]).month;
  return qn::name_result(ctx, result,
                         month >= 1 && month <= 12 ? qn::kMonthNames[month - 1] : nullptr);
}

QN_API Value *func_hour(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                        const FunctionInfo *) {
  return qn::clock_part(ctx, count, args, [](const qn::Clock &c) { return c.hour; });
}

QN_API Value *func_minute(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                          const FunctionInfo *) {
  return qn::clock_part(ctx, count, args, [](const qn::Clock &c) { return c.minute; });
}

QN_API Value *func_second(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                          const FunctionInfo *) {
  return qn::clock_part(ctx, count, args, [](const qn::Clock &c) { return c.second; });
}

QN_API Value *func_extract(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                           const FunctionInfo *) {
  if (qn::too_few(count, args, 2)) return nullptr;
  Value *result = qn::new_result(ctx, VT_INTEGER);
  if (!result) return nullptr;
  if (qn::any_null(args, 2)) return qn::set_null(result);
  const int32_t field = qn::arg_int(args[0]);
  const Value *source = args[1];
  int32_t v = 0;
  if (source->value_type == VT_INTERVAL_YM || source->value_type == VT_INTERVAL_DS)
    v = qn::extract_interval(ctx, source, field);
  else if (field >= qn::kYear && field <= qn::kSecond)
    v = qn::extract_datetime(source, field);
  return qn::set_int(result, v);
}

QN_API Value *func_timestampadd(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                                const FunctionInfo *info) {
  if (qn::too_few(count, args, 3)) return nullptr;
  const int32_t sql_type = info ? info->result_sql_type : 0;
  const int32_t type = sql_type == SQL_TYPE_DATE   ? VT_DATE
                       : sql_type == SQL_TYPE_TIME ? VT_TIME
                                                   : VT_TIMESTAMP;
  Value *result = qn::new_result(ctx, type);
  if (!result) return nullptr;
  if (qn::is_null(args[1]) || qn::is_null(args[2])) return qn::set_null(result);
  qn::convert_source(ctx, args[2], result);
  qn::add_units(ctx, result, qn::unit_of(args[0]), qn::arg_int(args[1]));
  return result;
}

QN_API Value *func_timestampdiff(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                                 const FunctionInfo *) {
  if (qn::too_few(count, args, 3)) return nullptr;
  Value *result = qn::new_result(ctx, VT_INTEGER);
  if (!result) return nullptr;
  if (qn::is_null(args[1]) || qn::is_null(args[2])) return qn::set_null(result);
  const SQL_TIMESTAMP_STRUCT start = qn::as_timestamp(ctx, args[1]);
  const SQL_TIMESTAMP_STRUCT end = qn::as_timestamp(ctx, args[2]);
  const qn::Span span = qn::elapsed(start, end);
  int64_t units = 0;
  switch (qn::unit_of(args[0])) {
    case qn::kFracSecond:
      // Past three seconds the count cannot fit; check before multiplying.
      units = span.seconds > 3 ? INT64_MAX : span.seconds * qn::kNanos + span.nanos;
      break;
    case qn::kSecondUnit:
      units = span.seconds;
      break;
    case qn::kMinuteUnit:
      units = span.seconds / 60;
      break;
    case qn::kHourUnit:
      units = span.seconds / 3600;
      break;
    case qn::kDayUnit:
      units = span.seconds / qn::kDay;
      break;
    case qn::kWeek:
      units = span.seconds / qn::kDay / 7;
      break;
    case qn::kMonthUnit:
    case qn::kQuarter:
    case qn::kYearUnit: {
      const int64_t months =
          span.sign > 0 ? qn::whole_months(start, end) : qn::whole_months(end, start);
      const qn::Unit unit = qn::unit_of(args[0]);
      units = unit == qn::kMonthUnit ? months : unit == qn::kQuarter ? months / 3 : months / 12;
      break;
    }
    case qn::kUnknown:
      break;
  }
  if (units > INT32_MAX) qn::out_of_range(ctx);
  return qn::set_int(result, static_cast<int32_t>(span.sign * units));
}

}  // extern "C"
