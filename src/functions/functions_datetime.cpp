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
// TIMESTAMPADD counts are scaled to their unit on 64 bits and days are
// added as days, so no count wraps; a result outside the dates the
// datetime additions can give (-4713-01-01 to 32767-12-31), like a
// statement clock whose year the 16-bit year cannot hold, takes the
// function error exit with 22008 "Datetime field overflow". TIMESTAMPDIFF
// results that do not fit a 32-bit integer take it with 22003 "Numeric
// value out of range".
#include <cstdint>
#include <cstring>
#include <ctime>

#include "arith/interval_impl.h"
#include "internal/functions_impl.h"
#include "qnsupp/calendar.h"
#include "qnsupp/interval.h"
#include "qnsupp/values.h"

namespace qn {
namespace {

constexpr int kAutomatic = -1;
constexpr int64_t kDay = 86400;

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

[[noreturn]] void datetime_overflow(ExecContext *ctx) {
  exec_distinct_error(ctx, kDatetimeOverflowState, kDatetimeOverflowMessage);
}

// The statement's clock as a timestamp; a clock whose year the 16-bit year
// cannot hold is an error rather than a wrapped year.
SQL_TIMESTAMP_STRUCT statement_timestamp(ExecContext *ctx) {
  const struct tm t = statement_time(ctx);
  const int64_t year = int64_t{t.tm_year} + 1900;
  if (year < INT16_MIN || year > INT16_MAX) datetime_overflow(ctx);
  SQL_TIMESTAMP_STRUCT ts{};
  ts.year = static_cast<SQLSMALLINT>(t.tm_year + 1900);
  ts.month = static_cast<SQLUSMALLINT>(t.tm_mon + 1);
  ts.day = static_cast<SQLUSMALLINT>(t.tm_mday);
  ts.hour = static_cast<SQLUSMALLINT>(t.tm_hour);
  ts.minute = static_cast<SQLUSMALLINT>(t.tm_min);
  ts.second = static_cast<SQLUSMALLINT>(t.tm_sec);
  return ts;
}

SQL_DATE_STRUCT statement_date(ExecContext *ctx) {
  const SQL_TIMESTAMP_STRUCT now = statement_timestamp(ctx);
  return SQL_DATE_STRUCT{now.year, now.month, now.day};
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
SQL_TIMESTAMP_STRUCT as_timestamp(ExecContext *ctx, const Value *v) {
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

// The result of a one-argument function of a date or timestamp: integer,
// NULL when the argument is.
template <typename Compute>
Value *date_part(ExecContext *ctx, int32_t count, Value **args, Compute compute) {
  Value *result = begin_result(ctx, count, args, 1, VT_INTEGER);
  if (!result || is_null(result)) return result;
  return set_int(result, compute(date_of(args[0])));
}

// The same for a time or the time of day of a timestamp.
template <typename Compute>
Value *clock_part(ExecContext *ctx, int32_t count, Value **args, Compute compute) {
  Value *result = begin_result(ctx, count, args, 1, VT_INTEGER);
  if (!result || is_null(result)) return result;
  return set_int(result, compute(clock_of(args[0])));
}

// A name result: a copy of name, or NULL when there is no name.
Value *name_result(ExecContext *ctx, Value *result, const char *name) {
  if (!name) return set_null(result);
  return set_text_copy(ctx, nullptr, result, name, std::strlen(name), kMsgMemory);
}

// The whole interval in the field's unit. The interval's amount is read on
// 64 bits, so no field wraps it; a count that a 32-bit integer cannot hold
// (the seconds of INTERVAL '24856' DAY) is out of range.
int32_t extract_interval(ExecContext *ctx, const Value *source, int32_t field) {
  const int64_t base = wide_base_value(source->data.interval_value, nullptr);
  int64_t count = 0;
  if (source->value_type == VT_INTERVAL_YM) {
    switch (field) {
      case kYear:
        count = base / 12;
        break;
      case kMonth:
        count = base;
        break;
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
  } else {
    switch (field) {
      case kYear:
      case kMonth:
        exec_distinct_error(ctx, kStateGeneral, "Cannot extract YEAR/MONTH from INTERVAL DAY");
      case kDayField:
        count = base / kDay;
        break;
      case kHour:
        count = base / 3600;
        break;
      case kMinute:
        count = base / 60;
        break;
      case kSecond:
        count = base;
        break;
      default:
        return 0;
    }
  }
  if (count < INT32_MIN || count > INT32_MAX) out_of_range(ctx);
  return static_cast<int32_t>(count);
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

// Writes the source of TIMESTAMPADD into result, converted to result's
// value type: a date takes the date of a date or timestamp (the
// statement's date for a time); a time takes the time of a time, the time
// of day of a timestamp, 00:00:00 for a date; a timestamp takes a
// timestamp whole, a date at 00:00:00, a time on the statement's date.
// A source of any other type is read from its payload: as a date for a
// date result, as a time for the others.
void convert_source(ExecContext *ctx, const Value *src, Value *result) {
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

// The amount of count units of TIMESTAMPADD, on 64 bits: no product of a
// 32-bit count with its unit wraps, and days stay days.
struct Amount {
  int64_t months, days, seconds, fraction;
};

Amount amount_of(Unit unit, int32_t count) {
  const int64_t n = count;
  switch (unit) {
    case kFracSecond:
      return {0, 0, 0, n};
    case kSecondUnit:
      return {0, 0, n, 0};
    case kMinuteUnit:
      return {0, 0, n * 60, 0};
    case kHourUnit:
      return {0, 0, n * 3600, 0};
    case kDayUnit:
      return {0, n, 0, 0};
    case kWeek:
      return {0, n * 7, 0, 0};
    case kMonthUnit:
      return {n, 0, 0, 0};
    case kQuarter:
      return {n * 3, 0, 0, 0};
    case kYearUnit:
      return {n * 12, 0, 0, 0};
    case kUnknown:
      break;
  }
  return {0, 0, 0, 0};
}

// Adds count units to the converted source in r, in place. A time keeps
// its time of day only: months and days leave it as it is, whole days of
// seconds wrap at midnight, and of nanoseconds only whole seconds count. A
// date or timestamp whose result would leave the range the datetime
// additions can give (-4713-01-01 to 32767-12-31) is an error.
void add_units(ExecContext *ctx, Value *r, Unit unit, int32_t count) {
  if (unit == kUnknown) return;
  const Amount a = amount_of(unit, count);
  if (r->value_type == VT_TIME) {
    // Whole days of seconds leave a time of day unchanged; what remains
    // fits the 32-bit seconds of time_add.
    time_add(r, r, static_cast<int32_t>(a.seconds % kDay), static_cast<int32_t>(a.fraction));
    return;
  }
  const bool date = r->value_type == VT_DATE;
  Stamp s = date ? stamp_of(r->data.date_value) : stamp_of(r->data.timestamp_value);
  if (!step_stamp(s, a.months, a.days, a.seconds, a.fraction)) datetime_overflow(ctx);
  if (date) {
    SQL_DATE_STRUCT &d = r->data.date_value;
    d.year = static_cast<SQLSMALLINT>(s.year);
    d.month = static_cast<SQLUSMALLINT>(s.month);
    d.day = static_cast<SQLUSMALLINT>(s.day);
    return;
  }
  SQL_TIMESTAMP_STRUCT &t = r->data.timestamp_value;
  t.year = static_cast<SQLSMALLINT>(s.year);
  t.month = static_cast<SQLUSMALLINT>(s.month);
  t.day = static_cast<SQLUSMALLINT>(s.day);
  t.hour = static_cast<SQLUSMALLINT>(s.hour);
  t.minute = static_cast<SQLUSMALLINT>(s.minute);
  t.second = static_cast<SQLUSMALLINT>(s.second);
  t.fraction = static_cast<SQLUINTEGER>(s.fraction);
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
  Value *result = qn::begin_result(ctx, count, args, 1, VT_CHAR);
  if (!result || qn::is_null(result)) return result;
  const int dow = qn::weekday(qn::day_number(qn::date_of(args[0])));
  return qn::name_result(ctx, result, qn::kDayNames[dow]);
}

QN_API Value *func_monthname(ExecContext *ctx, int32_t count, Value **args, int32_t, void *,
                             const FunctionInfo *) {
  Value *result = qn::begin_result(ctx, count, args, 1, VT_CHAR);
  if (!result || qn::is_null(result)) return result;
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
  Value *result = qn::begin_result(ctx, count, args, 2, VT_INTEGER);
  if (!result || qn::is_null(result)) return result;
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
  // units is at most INT64_MAX, so the signed count never overflows; of
  // the negative counts, -2^31 still fits.
  const int64_t signed_units = span.sign * units;
  if (signed_units < INT32_MIN || signed_units > INT32_MAX) qn::out_of_range(ctx);
  return qn::set_int(result, static_cast<int32_t>(signed_units));
}

}  // extern "C"
