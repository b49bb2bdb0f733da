/**
 * \defgroup qnsupp_numeric qnsupp/numeric.h - exact numerics: the ODBC numeric structure, its conversions to and from integers, doubles and decimal text, and exact arithmetic on it.
 *
 * \details Sources: src/arith/numeric.cpp, src/arith/numeric_arith.cpp.
 *
 * A SQL_NUMERIC_STRUCT (sqltypes.h) holds an unsigned 128-bit magnitude
 * (val, least significant byte first), a sign (1 positive, 0 negative; any
 * non-zero sign is read as positive) and a decimal scale: the value is
 * magnitude x 10^(-scale), and a negative scale means magnitude x
 * 10^|scale|. precision is carried as given and never enforced.
 *
 * Rules shared by every call of this family, stated once here:
 *  - All structures and buffers are the caller's; nothing is allocated and
 *    no state is kept, so every call is safe on any thread at any time.
 *  - Zero: every zero the library produces has sign 1; any zero magnitude
 *    reads as zero whatever its sign (it compares equal to every other
 *    zero, renders as "0" and converts to +0.0).
 *  - precision and scale arguments must fit the structure's fields
 *    (precision 0..255, scale -128..127); a call given one outside that
 *    range returns -1 and leaves the structure unchanged.
 *  - Results: 0 success; 1 truncated text (numeric_to_string) or a double
 *    not representable at a negative scale (double_to_numeric); -1 bad
 *    input (malformed text, a field argument out of range); -2 a result
 *    whose magnitude (or scale) does not fit the structure. A call that
 *    returns -1 or -2 leaves its output structure unchanged unless its
 *    contract says otherwise.
 *  - No call of this family posts a diagnostic record, except div_numeric
 *    on division by zero when given an execution context (see there).
 *
 * Decimal text accepted by string_to_numeric and create_numeric: an optional
 * run of leading spaces, an optional '+' or '-', decimal digits with at most
 * one '.' among them, and an optional run of trailing spaces; nothing else.
 * A text without digits (the empty text, "-", ".") is zero.
 * @{
 */
#ifndef QNSUPP_NUMERIC_H
#define QNSUPP_NUMERIC_H

#include "qnsupp/common.h"

QN_BEGIN_DECLS

/**
 * Results of this family besides QN_OK (0) and QN_TRUNCATED (1, the text of
 * numeric_to_string was cut). The same numbers mean other things elsewhere:
 * -1 is SQL_ERROR where an ODBC return code is answered and
 * QN_CURSOR_TOO_LONG for cursor names; only this header's meaning holds
 * for its calls.
 */
enum {
  QN_NUMERIC_INEXACT = 1,    /**< double_to_numeric: not representable at a negative scale */
  QN_NUMERIC_MALFORMED = -1, /**< bad input: malformed text, a field argument out of range */
  QN_NUMERIC_OVERFLOW = -2   /**< the magnitude (or scale) does not fit the structure */
};

/**
 * The execution context of an evaluation (qnsupp/exec.h); these calls only
 * pass its address on to the error exit.
 */
typedef struct ExecContext ExecContext;

/**
 * \brief Fills num with value at the given scale: the magnitude is |value| x 10^scale, truncated
 * toward zero at a negative scale (12345 at scale -2 has magnitude 123 and reads as 12300).
 *
 * \param[in] value the integer to store.
 * \param[out] num required.
 * \param[in] precision stored as given.
 * \param[in] scale the structure's scale.
 *
 * \retval 0 (QN_OK) num holds the value;
 * \retval -2 (QN_NUMERIC_OVERFLOW) when the scaled magnitude exceeds 2^128 - 1 (num unchanged);
 * \retval -1 (QN_NUMERIC_MALFORMED) for a precision or scale out of range.
 */
QN_API int int_to_numeric(int32_t value, SQL_NUMERIC_STRUCT *num, int precision, int scale);

/**
 * \brief int_to_numeric at scale 0.
 *
 * \param[in] value the integer to store.
 * \param[out] num required.
 * \param[in] precision stored as given.
 *
 * \return as int_to_numeric.
 */
QN_API int int_to_numeric_noscale(int32_t value, SQL_NUMERIC_STRUCT *num, int precision);

/**
 * \brief As int_to_numeric for a 64-bit value; the most negative value has magnitude 2^63.
 *
 * \param[in] value the 64-bit integer to store.
 * \param[out] num required.
 * \param[in] precision stored as given.
 * \param[in] scale the structure's scale.
 *
 * \return as int_to_numeric.
 */
QN_API int bigint_to_numeric(int64_t value, SQL_NUMERIC_STRUCT *num, int precision, int scale);

/**
 * \brief bigint_to_numeric at scale 0.
 *
 * \param[in] value the 64-bit integer to store.
 * \param[out] num required.
 * \param[in] precision stored as given.
 *
 * \return as int_to_numeric.
 */
QN_API int bigint_to_numeric_noscale(int64_t value, SQL_NUMERIC_STRUCT *num, int precision);

/**
 * \brief Reads the value's integer part (the fraction truncated toward zero, so -12.7 gives -12)
 * as a 32-bit integer; a value outside the 32-bit range gives INT32_MAX or INT32_MIN.
 *
 * \param[in] num required.
 * \param[out] out required.
 *
 * \return 0.
 */
QN_API int numeric_to_int(const SQL_NUMERIC_STRUCT *num, int32_t *out);

/**
 * \brief As numeric_to_int for a 64-bit integer (INT64_MAX / INT64_MIN beyond the range).
 *
 * \param[in] num required.
 * \param[out] out required.
 *
 * \return 0.
 */
QN_API int numeric_to_bigint(const SQL_NUMERIC_STRUCT *num, int64_t *out);

/**
 * \brief Fills num with value at the given scale: value x 10^scale (computed in double precision,
 * the power of ten as pow gives it) rounded to a whole magnitude, halfway cases to even (as
 * printf's "%.0f" rounds).
 *
 * At a negative scale the value must be a whole multiple of 10^|scale|.
 *
 * \param[in] value the double to store.
 * \param[out] num required.
 * \param[in] precision,scale stored as given.
 *
 * \retval 0 (QN_OK) num holds the value;
 * \retval 1 (QN_NUMERIC_INEXACT) when, at a negative scale, value / 10^|scale| has a fraction;
 * \retval -2 (QN_NUMERIC_OVERFLOW) when the rounded magnitude exceeds 2^128 - 1;
 * \retval -1 (QN_NUMERIC_MALFORMED) for an infinite or not-a-number value or a precision or
 *         scale out of range.
 *
 * num is changed only on 0.
 */
QN_API int double_to_numeric(double value, SQL_NUMERIC_STRUCT *num, int precision, int scale);

/**
 * \brief Gives the double nearest to the value's exact decimal value (what strtod gives for its
 * text); a zero magnitude gives +0.0.
 *
 * precision is ignored.
 *
 * \param[in] num required.
 * \param[out] out required.
 *
 * \return 0.
 */
QN_API int numeric_to_double(const SQL_NUMERIC_STRUCT *num, double *out);

/**
 * \brief Renders the value as decimal text: a '-' for a negative non-zero value, the digits, and
 * for a positive scale a '.' and the fraction without its trailing zeros (no '.' when the
 * fraction is all zeros); a negative scale appends |scale| zeros.
 *
 * Zero is "0" at every scale and sign. Examples: magnitude 5 scale 3 "0.005", 1230 scale 2
 * "12.3", 1200 scale 2 "12", 12 scale -2 "1200".
 *
 * The longest text is 168 bytes.
 *
 * \param[in] num required.
 * \param[out] buffer null allowed.
 * \param[in] buffer_length its size in bytes including the terminator.
 * \param[out] full_length null allowed, receives the full text length without the terminator.
 *
 * \retval 0 when the text fitted,
 * \retval 1 when it was cut to buffer_length - 1 bytes (see copy_str_bufferl,
 *         qnsupp/strfunc.h).
 */
QN_API int numeric_to_string(const SQL_NUMERIC_STRUCT *num, char *buffer, int32_t buffer_length,
                             int32_t *full_length);

/**
 * \brief Parses decimal text (see the header comment) into num.
 *
 * Every digit is kept: the result scale is scale plus the number of digits after the '.', so "
 * -0012.50" at scale 0 gives magnitude 1250, scale 2, sign 0.
 *
 * \param[in] text null reads as "".
 * \param[out] num required.
 * \param[in] precision stored as given.
 * \param[in] scale the scale of a text without fraction digits.
 *
 * \retval 0 (QN_OK) num holds the number;
 * \retval -1 (QN_NUMERIC_MALFORMED) for malformed text, a result scale above 127, or a precision
 *         or scale out of range;
 * \retval -2 (QN_NUMERIC_OVERFLOW) when the magnitude exceeds 2^128 - 1 (the text has more than 39
 *         significant digits, or 39 above 340282366920938463463374607431768211455).
 *
 * num is changed only on 0.
 */
QN_API int string_to_numeric(const char *text, SQL_NUMERIC_STRUCT *num, int precision, int scale);

/**
 * \brief Parses decimal text into num at exactly the given scale: fraction digits beyond scale
 * are cut off (no rounding), missing ones are zeros, so "3.14159" at scale 2 gives magnitude 314
 * and "7" at scale 3 gives 7000.
 *
 * \param[in] text null reads as "".
 * \param[out] num required.
 * \param[in] precision stored as given.
 * \param[in] scale 0..127.
 *
 * \return as string_to_numeric (-1 also for a negative scale and for a fraction of more than 127
 * digits). num is changed only on 0.
 */
QN_API int create_numeric(const char *text, SQL_NUMERIC_STRUCT *num, int precision, int scale);

/**
 * \brief Tells whether all 16 magnitude bytes are zero (sign and scale ignored).
 *
 * \param[in] num required.
 *
 * \return 1 when all 16 magnitude bytes are zero, else 0.
 */
QN_API int numeric_is_zero(const SQL_NUMERIC_STRUCT *num);

/**
 * \brief Compares the values of a and b, aligning their scales exactly.
 *
 * \param[in] a,b required.
 *
 * \return -1, 0 or 1 as a <, =, > b; every zero magnitude equals every other zero, whatever the
 * signs and scales.
 */
QN_API int numeric_compare(const SQL_NUMERIC_STRUCT *a, const SQL_NUMERIC_STRUCT *b);

/**
 * \brief a <- a + b, exactly.
 *
 * The result has the larger of the two scales and a's precision, and the sign of the exact sum (1
 * when it is zero).
 *
 * \param[in,out] a required.
 * \param[in] b required (may be a).
 *
 * \retval 0 (QN_OK) a holds the exact sum;
 * \retval -2 (QN_NUMERIC_OVERFLOW) when the exact magnitude exceeds 2^128 - 1: a then holds its
 * low 128 bits with
 * the sign, scale and precision above, except when the operand of smaller scale cannot be brought
 * to the larger scale within 128 bits, where a is left unchanged.
 */
QN_API int add_numeric(SQL_NUMERIC_STRUCT *a, const SQL_NUMERIC_STRUCT *b);

/**
 * \brief a <- a - b, as add_numeric with b's sign flipped.
 *
 * \param[in,out] a required.
 * \param[in] b required (may be a).
 *
 * \return as add_numeric.
 */
QN_API int subtract_numeric(SQL_NUMERIC_STRUCT *a, const SQL_NUMERIC_STRUCT *b);

/**
 * \brief a <- a x b, exactly.
 *
 * The result scale is the sum of the scales, the precision 0, the sign 1 when the signs agree (or
 * the product is zero), else 0.
 *
 * \param[in,out] a required.
 * \param[in] b required (may be a).
 *
 * \retval 0 (QN_OK) a holds the product;
 * \retval -2 (QN_NUMERIC_OVERFLOW) when the product exceeds 2^128 - 1 (a holds its low 128 bits
 *         with the sign, scale and precision above); -2 with a unchanged when the sum of the
 *         scales lies outside -128..127.
 */
QN_API int mult_numeric(SQL_NUMERIC_STRUCT *a, const SQL_NUMERIC_STRUCT *b);

/**
 * \brief a <- a / b at a's scale: the exact quotient rounded half to even to a's scale (a
 * negative scale rounds to a multiple of 10^|scale|), keeping a's precision and scale.
 *
 * So 1.000 / 3 gives 0.333, 2.000 / 3 gives 0.667 and 1 / 3 at scale 0 gives 0.
 *
 * When b is zero: with a context, the evaluation error exit is taken (SQLSTATE 22012 "Division by
 * zero", subclass origin "ISO 9075", posted on the statement's error header, both return codes
 * -1, a unchanged) and the call does not return; without one, a becomes zero at its own precision
 * and scale and 0 is returned.
 *
 * \param[in,out] a required.
 * \param[in] b required (may be a).
 * \param[in,out] context the evaluation's execution context, null allowed.
 *
 * \retval 0 (QN_OK) a holds the quotient;
 * \retval -2 (QN_NUMERIC_OVERFLOW) with a unchanged when the rounded quotient exceeds 2^128 - 1.
 */
QN_API int div_numeric(SQL_NUMERIC_STRUCT *a, const SQL_NUMERIC_STRUCT *b, ExecContext *context);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_NUMERIC_H */
