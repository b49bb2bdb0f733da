/**
 * \defgroup qnsupp_interval qnsupp/interval.h - SQL interval arithmetic and datetime plus or minus interval: interval structures reduced to one count and back, the type of a combined interval, the evaluator entry point for interval operators on value nodes, interval comparison, and the datetime additions behind TIMESTAMPADD and the date and time functions.
 *
 * \details Sources: src/arith/interval.cpp, src/arith/interval_ops.cpp.
 *
 * Interval structure: SQL_INTERVAL_STRUCT (sqltypes.h). interval_type is the
 * ODBC interval code 1..13; interval_sign is 1 for a negative interval and 0
 * for a positive one; the fields hold magnitudes. The fraction is in
 * nanoseconds (0..999,999,999) for intervals and timestamps alike.
 *
 * \verbatim
 *   code type              fields                    base unit  multiplier
 *    1   YEAR              year                      month      12
 *    2   MONTH             month                     month      1
 *    3   DAY               day                       second     86400
 *    4   HOUR              hour                      second     3600
 *    5   MINUTE            minute                    second     60
 *    6   SECOND            second, fraction          second     1
 *    7   YEAR TO MONTH     year, month               month      0
 *    8   DAY TO HOUR       day, hour                 second     0
 *    9   DAY TO MINUTE     day, hour, minute         second     0
 *   10   DAY TO SECOND     day .. second, fraction   second     0
 *   11   HOUR TO MINUTE    hour, minute              second     0
 *   12   HOUR TO SECOND    hour .. second, fraction  second     0
 *   13   MINUTE TO SECOND  minute, second, fraction  second     0
 * \endverbatim
 *
 * Codes 1, 2 and 7 form the year-month class (value type VT_INTERVAL_YM,
 * 13), the others the day-time class (VT_INTERVAL_DS, 14). Any other code
 * has base value 0 and multiplier 0.
 *
 * Base values (get_base_value) and the totals of interval op interval and
 * number op interval are signed 32-bit counts of months or seconds and
 * wrap on overflow (about 68 years of seconds, 178 million years of
 * months). Datetime arithmetic never wraps: an interval's whole amount is
 * added to a date, time or timestamp, days are added as days, and a date
 * result outside -4713-01-01 .. 32767-12-31 is a datetime field overflow
 * (32767 is the last year the 16-bit year holds; -4713-01-01 is day 0 of
 * the day count, below which the calendar conversions do not hold). No
 * input causes undefined behaviour.
 *
 * Datetime steps go through Julian day numbers in automatic calendar mode
 * (qnsupp/calendar.h): the Julian calendar up to 1752-09-02, followed by
 * 1752-09-14 and the Gregorian calendar.
 *
 * Adding months keeps the day of the month where the target month has it;
 * where it does not, the day becomes the last day of that month that exists
 * and is not later than the day asked for: 2024-01-31 plus one month is
 * 2024-02-29, 2023-03-31 minus one month is 2023-02-28, and a day from 3 to
 * 13 in September 1752 (days that never existed) becomes 1752-09-02. Year
 * steps skip the missing year 0: one month before 0001-01-15 is -0001-12-15.
 *
 * Rules shared by every call of this family: result value nodes are the
 * caller's and may be one of the source nodes; nothing is allocated; no
 * diagnostic record is posted except by interval_operation's datetime
 * field overflow; no state is kept, so calls on different nodes are safe
 * on any thread.
 * @{
 */
#ifndef QNSUPP_INTERVAL_H
#define QNSUPP_INTERVAL_H

#include "qnsupp/common.h"
#include "qnsupp/nodes.h"

QN_BEGIN_DECLS

/**
 * What get_base_value and promote_type give for a code or a pair that
 * has none (0 is no SQL_IS_* code).
 */
enum { QN_INTERVAL_NONE = 0 };

/**
 * The execution context of an evaluation (qnsupp/exec.h); interval_operation
 * only passes its address on to the error exit.
 */
typedef struct ExecContext ExecContext;

/**
 * \brief Reduces an interval to its base value: months for the year-month class, seconds for the
 * day-time class, from the fields its type uses (table above), negated when interval_sign is 1.
 *
 * 32-bit arithmetic that wraps.
 *
 * \param[in] iv required.
 * \param[out] fraction null allowed; receives the nanoseconds of a type with seconds (negated
 * with the sign), 0 for the others.
 *
 * \return the base value; 0 for a code outside 1..13.
 */
QN_API int32_t get_base_value(const SQL_INTERVAL_STRUCT *iv, int32_t *fraction);

/**
 * \brief Writes the signed amount total + fraction / 10^9 (months, or seconds and nanoseconds)
 * into the interval payload of result, by the interval_type already set there.
 *
 * Whole seconds are first moved between fraction and total so that the nanoseconds lie in
 * 0..999,999,999 (a negative fraction borrows a second). interval_sign becomes 1 for a negative
 * amount, else 0; the fields then receive the magnitude: the leading field the whole count in its
 * unit, each further field the remainder below the field before it (e.g. DAY TO MINUTE: day = T /
 * 86400, hour = (T mod 86400) / 3600, minute = (T mod 3600) / 60); types with seconds receive the
 * nanoseconds as fraction. Fields the type does not use are not written; for a code outside 1..13
 * only the sign is written. No other field of the node changes.
 *
 * \param[in] total the whole amount: months, or seconds.
 * \param[in] fraction nanoseconds added to total (any sign).
 * \param[in,out] result required.
 */
QN_API void normalise_interval(int32_t total, int32_t fraction, Value *result);

/**
 * \brief The interval type of a result that combines intervals of types t1 and t2.
 *
 * Year-month class: YEAR with YEAR gives YEAR, MONTH with MONTH gives MONTH, t1 YEAR TO MONTH
 * gives YEAR TO MONTH, and every other pair with t1 YEAR or MONTH gives YEAR TO MONTH. Day-time
 * class: the result runs from the more significant of the two leading fields to the less
 * significant of the two trailing fields (day, hour, minute, second), e.g. DAY TO HOUR with HOUR
 * TO MINUTE gives DAY TO MINUTE; t1 DAY TO SECOND gives DAY TO SECOND whatever t2 is.
 *
 * \param[in] t1 the interval type code (1..13) of the first operand.
 * \param[in] t2 the interval type code (1..13) of the second operand.
 *
 * \return the code, or 0 when the pair has no combined type (another day-time t1 with a t2
 * outside the day-time class, or t1 outside 1..13).
 */
QN_API int promote_type(int t1, int t2);

/**
 * \brief The multiplier of a single-field interval type: 12 for YEAR, 1 for MONTH, 86400 for DAY,
 * 3600 for HOUR, 60 for MINUTE, 1 for SECOND; 0 for the multi-field types and for codes outside
 * 1..13.
 *
 * \param[in] iv required.
 *
 * \return the multiplier, or 0.
 */
QN_API int32_t get_multiplier(const SQL_INTERVAL_STRUCT *iv);

/**
 * \brief Evaluates a op b where at least one side is an interval, into result.
 *
 * - A NULL operand: result's null_indicator becomes -1, nothing else is
 *   written.
 * - op other than 1 or 2: result is not touched.
 * - Interval op interval, both of one class (value types 13 or both 14,
 *   with codes of that class): result gets that value type, the interval
 *   type promote_type(a's, b's), the amount base(a) op base(b) (with the
 *   nanoseconds for day-time) written by normalise_interval, the larger
 *   leading precision and, for day-time, the larger seconds precision.
 * - Date, time or timestamp (value types 7, 8, 9) op interval: b's months
 *   (year-month) or seconds and nanoseconds (day-time) are added, or
 *   subtracted, as timestamp_add adds them but with b's whole amount, on
 *   64 bits (INTERVAL '24856' DAY, more seconds than 32 bits hold, moves a
 *   date 24856 days); the result has a's value type. Interval plus
 *   datetime (add only) gives the same as datetime plus interval. A date
 *   that would leave -4713-01-01 .. 32767-12-31 is a datetime field
 *   overflow: with a ctx, the evaluation error exit (qnsupp/exec.h) posts
 *   SQLSTATE 22008 "Datetime field overflow" (subclass origin "ISO 9075")
 *   on ctx's statement and leaves through its recovery point, result
 *   untouched; without one, result's null_indicator becomes -1 and nothing
 *   else is written.
 * - Any other a (a plain number n, read with get_int_from_value) op
 *   interval b: the amount base(b) + n x multiplier(b) (add) or base(b) -
 *   n x multiplier(b) (subtract), with b's nanoseconds, in b's value type
 *   and interval type with b's precisions. A multi-field b (multiplier 0)
 *   keeps its own amount.
 * - Every other combination (intervals of different classes, an interval
 *   code outside 1..13 or of the wrong class for its value type, b not an
 *   interval) gives a NULL result (null_indicator -1).
 *
 * Every non-NULL result has null_indicator 0.
 *
 * \param[in] a,b a null pointer, a null value (null_indicator not 0) and the NULL literal
 *            (VT_NULL) are NULL operands.
 * \param[out] result required; may be a or b.
 * \param[in,out] ctx null allowed; used only for the error exit of a datetime field overflow
 * (below).
 * \param[in] op 1 add, 2 subtract.
 */
QN_API void interval_operation(const Value *a, const Value *b, Value *result, ExecContext *ctx,
                               int op);

/**
 * \brief Compares two intervals by base value and, for the day-time class (by a's code), then by
 * nanoseconds.
 *
 * \param[in] a,b required; b's class is not checked.
 *
 * \return -1, 0 or 1 as a is smaller, equal or larger.
 */
QN_API int interval_compare(const SQL_INTERVAL_STRUCT *a, const SQL_INTERVAL_STRUCT *b);

/**
 * \brief interval_compare of the interval payloads of two value nodes.
 *
 * \param[in] a,b required; their null indicators are not consulted.
 *
 * \return as interval_compare: -1, 0 or 1 as a is smaller, equal or larger.
 */
QN_API int compare_interval(const Value *a, const Value *b);

/**
 * \brief Adds months, seconds and nanoseconds to a date, time or timestamp.
 *
 * The nanoseconds carry into the seconds, the seconds into minutes, hours and days (negative
 * amounts borrow). When the year is above 0, the days are added through the Julian day number and
 * then the months (the day of the month kept or moved to the month's last day, see above); a year
 * of 0 or less leaves the date as it is. When the date would leave -4713-01-01 .. 32767-12-31,
 * result's null_indicator becomes -1 and nothing else is written. Otherwise the result receives
 * src's value (the rule of qnsupp/nodes.h): every field of src except the result's own kind,
 * memory, share_count, long_buffer and reserved words; then the fields of src's type: a date its
 * year, month and day; a time its hour, minute and second (the day carry is lost); otherwise all
 * seven fields.
 *
 * \param[out] result required; may be src.
 * \param[in] src required: a date (7) reads as that day at 00:00:00, a time (8) as that time with
 * year 0, any other type as a timestamp.
 * \param[in] months months to add (any sign).
 * \param[in] seconds seconds to add (any sign).
 * \param[in] fraction nanoseconds to add (any sign).
 */
QN_API void timestamp_add(Value *result, const Value *src, int32_t months, int32_t seconds,
                          int32_t fraction);

/**
 * \brief As timestamp_add, but the result is always a timestamp (value type 9) with all seven
 * fields stored: a date source gains its time of day, a time source keeps year, month and day 0.
 *
 * A date outside -4713-01-01 .. 32767-12-31 gives null_indicator -1 as for timestamp_add.
 *
 * \param[out] result required; may be src.
 * \param[in] src required, read as by timestamp_add.
 * \param[in] months months to add (any sign).
 * \param[in] seconds seconds to add (any sign).
 * \param[in] fraction nanoseconds to add (any sign).
 */
QN_API void timestamp_add_noconvert(Value *result, const Value *src, int32_t months,
                                    int32_t seconds, int32_t fraction);

/**
 * \brief Adds seconds to the time of day of src, wrapping at midnight (the day carry is dropped).
 *
 * Stored by result's value type: a time receives hour, minute and second; any other type receives
 * them in its timestamp time-of-day fields, with fraction 0 and the date kept. No other field of
 * result changes.
 *
 * \param[in,out] result required; may be src.
 * \param[in] src required: the time of a time (8), 00:00:00 for a date (7), the time of day of
 * any other type as a timestamp.
 * \param[in] seconds signed.
 * \param[in] fraction nanoseconds; only its whole seconds (truncated toward zero) count.
 */
QN_API void time_add(Value *result, const Value *src, int32_t seconds, int32_t fraction);

/**
 * \brief Adds days and then months to the date part of src.
 *
 * When the year is above 0 the days are added through the Julian day number and then the months
 * (as timestamp_add); otherwise the date is left as read. A date that would leave -4713-01-01 ..
 * 32767-12-31 gives result null_indicator -1, and nothing else is written.
 *
 * Stored by result's value type: a date receives year, month and day; otherwise, for a time
 * source, the result's first three 16-bit fields (hour, minute, second of a time) become 0;
 * otherwise the result's timestamp fields receive the date with time of day 00:00:00 and fraction
 * 0. No other field of result changes.
 *
 * \param[in,out] result required; may be src.
 * \param[in] src required: a date (7) or the date of a timestamp (other types); a time (8) reads
 * as year 0.
 * \param[in] months months to add (any sign).
 * \param[in] days days to add (any sign).
 */
QN_API void date_add(Value *result, const Value *src, int32_t months, int32_t days);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_INTERVAL_H */
