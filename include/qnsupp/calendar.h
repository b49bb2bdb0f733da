/**
 * \defgroup qnsupp_calendar qnsupp/calendar.h - Julian day numbers, days of the week, the current local date, and field-by-field comparison of ODBC dates, times and timestamps.
 *
 * \details Sources: src/arith/calendar.cpp.
 *
 * Date arithmetic in the library turns a date into a day count, adds or
 * subtracts days and turns the count back into a date. A Julian day number
 * is a signed 32-bit count of days: day 0 is 1 January 4713 BC of the
 * Julian calendar (written year -4713), and 1 January 2000 (Gregorian) is
 * day 2451545.
 *
 * Years: there is no year 0. Year -1 is 1 BC, year 1 is AD 1. Months run
 * 1..12, days 1..31. The conversions do not validate month or day:
 * out-of-range fields give whatever the formulas give.
 *
 * Calendar flag (an argument of both conversions):
 * \verbatim
 *   0         proleptic Gregorian calendar;
 *   positive  Julian calendar;
 *   negative  automatic: the Julian calendar up to 2 September 1752, the
 *             Gregorian from 14 September 1752 (the day after 2 September).
 *             A date is Julian when (year x 100 + month) x 100 + day is
 *             below 17520903, a day number when it is below 2361222. Dates
 *             inside the gap (3 to 13 September 1752) are thus read as
 *             Gregorian and name days before the switch.
 * \endverbatim
 * Every caller inside the library passes the automatic flag (-1).
 *
 * All divisions of the conversions truncate toward zero. Day numbers and
 * years far outside -4713..9999 do not crash and cause no undefined
 * behaviour; their results are computed with wide intermediates and then
 * reduced to 32 bits.
 *
 * Rules shared by every call of this family: nothing is allocated, no
 * diagnostic record is posted, and no state is kept. The conversions and
 * comparisons are pure; the current-date calls read the clock and the local
 * time zone through a thread-safe breakdown, so every call is safe on any
 * thread.
 * @{
 */
#ifndef QNSUPP_CALENDAR_H
#define QNSUPP_CALENDAR_H

#include "qnsupp/common.h"

QN_BEGIN_DECLS

/**
 * The calendar flag of the day-number conversions (any positive value reads
 * as Julian, any negative one as automatic).
 */
enum {
  QN_CALENDAR_GREGORIAN = 0, /**< proleptic Gregorian */
  QN_CALENDAR_JULIAN = 1,    /**< Julian */
  QN_CALENDAR_AUTO = -1      /**< Julian up to 1752-09-02, Gregorian from 1752-09-14 */
};

/**
 * \brief Converts a date to its Julian day number.
 *
 * Year 0, which this numbering lacks, gives the same day as year -1.
 *
 * \param[in] year,month,day a negative year is BC (-1 is the year before 1).
 * \param[in] flag calendar flag as above.
 *
 * \return the day number.
 */
QN_API int32_t ymd_to_jdnl(int year, int month, int day, int flag);

/**
 * \brief Converts a Julian day number to a date.
 *
 * Writes a year that is never 0: the year before 1 is -1.
 *
 * \param[in] jdn the Julian day number.
 * \param[out] year,month,day each required.
 * \param[in] flag calendar flag as above.
 */
QN_API void jdnl_to_ymd(int32_t jdn, int32_t *year, int32_t *month, int32_t *day, int flag);

/**
 * \brief The day of the week of a Julian day number: 0 Sunday, 1 Monday ... 6 Saturday, computed
 * as (jdn + 1) mod 7 with the remainder of truncating division, so day numbers below -1 give 0 or
 * negative results (-2 gives -1).
 *
 * \param[in] jdn the Julian day number.
 *
 * \return the day of the week, 0 (Sunday) .. 6 (Saturday), or 0 or negative below day -1.
 */
QN_API int jdnl_to_dow(int32_t jdn);

/**
 * \brief The current local year (the full year number, e.g. 2024).
 *
 * Reads the clock at each call.
 *
 * \return the current local year.
 */
QN_API int current_year(void);

/**
 * \brief The current local month, 1..12.
 *
 * Reads the clock at each call.
 *
 * \return the current local month, 1..12.
 */
QN_API int current_month(void);

/**
 * \brief The current local day of the month, 1..31.
 *
 * Reads the clock at each call.
 *
 * \return the current local day of the month, 1..31.
 */
QN_API int current_day(void);

/**
 * \brief Compares two dates field by field: year (as signed 16-bit), month, day.
 *
 * The size of the result is the raw field difference, not limited to -1..1.
 *
 * \param[in] a,b required.
 *
 * \return the difference a - b of the first field pair that differs, or 0 when all are equal:
 * negative when a is earlier, positive when later.
 */
QN_API int date_compare(const SQL_DATE_STRUCT *a, const SQL_DATE_STRUCT *b);

/**
 * \brief Compares two times field by field: hour, minute, second.
 *
 * \param[in] a,b required.
 *
 * \return the difference of the first field pair that differs, or 0.
 */
QN_API int time_compare(const SQL_TIME_STRUCT *a, const SQL_TIME_STRUCT *b);

/**
 * \brief Compares two timestamps field by field: year (signed 16-bit), month, day, hour, minute,
 * second, fraction.
 *
 * A fraction difference beyond the range of int (possible only for fractions above 999,999,999)
 * is limited to INT_MIN or INT_MAX so that its sign stays right.
 *
 * \param[in] a,b required.
 *
 * \return the difference of the first field pair that differs, or 0.
 */
QN_API int timestamp_compare(const SQL_TIMESTAMP_STRUCT *a, const SQL_TIMESTAMP_STRUCT *b);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_CALENDAR_H */
