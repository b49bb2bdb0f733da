/**
 * \defgroup qnsupp_literal qnsupp/literal.h - value nodes from the literals of a SQL statement.
 *
 * \details Sources: src/parse/literal.cpp, src/parse/literal_interval.cpp.
 *
 * A driver's lexer isolates each literal (numbers, quoted strings, bit and
 * hexadecimal strings, date, time and timestamp literals, interval literals,
 * the keywords USER, CURRENT DATE, CURRENT TIME and CURRENT TIMESTAMP, NULL
 * and the parameter marker) and hands it to one of these constructors, which
 * build the node for it: a Value (kind 154, qnsupp/nodes.h) or a
 * NODE_PARAMETER (kind 155).
 *
 * Rules shared by every call of this family, stated once here:
 *  - Ownership: every node, text and data block comes from the memory handle
 *    passed (required, not null) and goes with it. Every field of a new node
 *    is zero unless the call says it sets it.
 *  - Failure is a null result; nothing is posted. The caller turns a null
 *    into its own syntax error. A node allocated before a refusal stays in
 *    the memory handle until the handle is released. A null result also
 *    means memory was exhausted.
 *  - Texts: a null text reads as the empty text. Literal texts may be
 *    anything: no call reads or writes outside the text it is given or the
 *    node it builds.
 *  - Numbers in texts are read as decimal digits after optional white space
 *    and sign, as atoi, atol and atof read them, except that a number beyond
 *    the target's range gives the largest or smallest value of the target
 *    (the C calls leave that undefined). Dates, times and timestamps are not
 *    range-checked: their parts are stored as read (year as a signed 16-bit
 *    number, the others as unsigned 16-bit numbers, both keeping the low 16
 *    bits).
 *  - Threads: a memory handle is used by one thread at a time.
 * @{
 */
#ifndef QNSUPP_LITERAL_H
#define QNSUPP_LITERAL_H

#include "qnsupp/common.h"
#include "qnsupp/memory.h"
#include "qnsupp/nodes.h"

QN_BEGIN_DECLS

/**
 * Literal classes of MakeLiteral and MakeLiteralWithPrec (the lexer uses the
 * same numbers). Class 9 and classes outside 2 to 12 make nothing.
 */
enum {
  QN_LIT_USER = 2,               /**< VT_USER */
  QN_LIT_CHAR = 3,               /**< quoted character string: VT_CHAR */
  QN_LIT_BIT = 4,                /**< B'0' or B'1': VT_BIT */
  QN_LIT_HEX = 5,                /**< X'..', x'..' or 0x..: VT_BINARY */
  QN_LIT_DATE = 6,               /**< VT_DATE */
  QN_LIT_TIME = 7,               /**< VT_TIME */
  QN_LIT_TIMESTAMP = 8,          /**< VT_TIMESTAMP */
  QN_LIT_CURRENT_TIMESTAMP = 10, /**< VT_CURRENT_TIMESTAMP */
  QN_LIT_CURRENT_TIME = 11,      /**< VT_CURRENT_TIME */
  QN_LIT_CURRENT_DATE = 12       /**< VT_CURRENT_DATE */
};

/**
 * Older spellings of the interval field codes QN_IVF_* (qnsupp/nodes.h),
 * kept so that existing parsers still build.
 */
enum {
  QN_FIELD_YEAR = QN_IVF_YEAR,
  QN_FIELD_MONTH = QN_IVF_MONTH,
  QN_FIELD_DAY = QN_IVF_DAY,
  QN_FIELD_HOUR = QN_IVF_HOUR,
  QN_FIELD_MINUTE = QN_IVF_MINUTE,
  QN_FIELD_SECOND_END = QN_IVF_SECOND,
  QN_FIELD_SECOND = QN_IVF_SECOND_PREC
};

/**
 * The lexer's breakdown of the text of an interval literal, of the shape
 * [D blank] N1 [separator N2] [separator S].
 */
typedef struct IntervalParts {
  int32_t reserved0;          /**< not read: free for the driver */
  int32_t day_part;           /**< D, written before the blank */
  int32_t number1;            /**< N1 */
  int32_t number2;            /**< N2 */
  const Value *seconds_value; /**< S, a seconds value that may carry a fraction, or null */
  int32_t number_count;       /**< how many of N1 and N2 are present: 0, 1 or 2 */
  int32_t blank_seen;         /**< non-zero: the text had the blank (D present) */
  int32_t dash_seen;          /**< non-zero: N1 and N2 were separated by a dash */
} IntervalParts;

/**
 * \brief Builds the value of a literal of the given class (QN_LIT_*).
 *
 * \param[in] text the literal as written, quotes included:
 * \verbatim
 *   QN_LIT_CHAR: the characters between the first and the last character of
 *     the text, unchanged (a doubled quote stays doubled), in a text inside
 *     the node; a text of one character or none gives the empty text.
 *   QN_LIT_BIT: int_value 1 or 0 from the third character, '1' or '0'; any
 *     other third character (or a text shorter than three) gives null.
 *   QN_LIT_HEX: the hexadecimal digits from the third character up to the
 *     closing quote (X and x forms) or the end (0x form), read in pairs, an
 *     odd count as if a '0' led; a pair with a non-digit second character is
 *     the first digit alone, and a pair starting with a non-digit ends the
 *     data. string_value is a block of data_size = ceil(digits / 2) bytes;
 *     length the bytes converted.
 *   QN_LIT_DATE, QN_LIT_TIME, QN_LIT_TIMESTAMP: read after the first single
 *     quote: year-month-day, hour:minute:second, or year-month-day, blanks,
 *     hour:minute:second (the fraction is not read and stays 0). A missing
 *     separator, or a timestamp without its time part, gives null.
 *   QN_LIT_USER, QN_LIT_CURRENT_*: the keyword value, no data.
 * \endverbatim
 * \param[in] literal_class the class, a QN_LIT_* code.
 * \param[in] memory the memory handle the value comes from (the family's ownership rule).
 *
 * \return the value, or null for another class or a refused text.
 */
QN_API Value *MakeLiteral(int literal_class, const char *text, mem_handle *memory);

/**
 * \brief Builds CURRENT TIMESTAMP (class 10) or CURRENT TIME (class 11) with the fractional
 * seconds precision written in the statement in precision.
 *
 * Any other class gives a value with value_type 0.
 *
 * \param[in] literal_class QN_LIT_CURRENT_TIMESTAMP (10) or QN_LIT_CURRENT_TIME (11).
 * \param[in] text not read.
 * \param[in] precision the fractional seconds precision.
 * \param[in] memory the memory handle the value comes from.
 *
 * \return the value, or null when memory is exhausted.
 */
QN_API Value *MakeLiteralWithPrec(int literal_class, const char *text, int32_t precision,
                                  mem_handle *memory);

/**
 * \brief Builds a number the lexer split at its decimal point; each part is a digit string
 * without sign, null when absent (an empty integer part counts as absent).
 *
 * With I and F the lengths of the parts:
 * \verbatim
 *   both parts, I < 7 and F < 7: VT_DOUBLE, atof of "I.F";
 *   both parts otherwise: VT_NUMERIC, precision I + F + 2, scale F;
 *   integer part only, I < 7: VT_INTEGER; I >= 7: VT_NUMERIC, precision I,
 *   scale 0;
 *   fraction part only, F < 7: VT_DOUBLE, atof of ".F"; F >= 7: VT_NUMERIC,
 *   precision F + 3, scale F;
 *   neither: a value with value_type 0.
 * \endverbatim
 *
 * \param[in] integer_part digits before the point, or null.
 * \param[in] fraction_part digits after the point, or null.
 * \param[in] memory the memory handle the value comes from.
 *
 * \return the value; null when memory is exhausted, or when an exact numeric is asked for and a
 * part is not all digits or the digits do not fit the structure (a magnitude of 2^128 or more, or
 * a precision above 255).
 */
QN_API Value *MakeNumeric(const char *integer_part, const char *fraction_part, mem_handle *memory);

/**
 * \brief Builds an integer literal: fewer than 7 characters give VT_INTEGER (atoi of the digits),
 * longer ones MakeNumeric(digits, null).
 *
 * \param[in] digits the digit string.
 * \param[in] memory the memory handle the value comes from.
 *
 * \return as MakeNumeric.
 */
QN_API Value *MakeInteger(const char *digits, mem_handle *memory);

/**
 * \brief Builds VT_DOUBLE with atof of the text (out of range: plus or minus HUGE_VAL, or 0 for
 * an underflow, as strtod gives).
 *
 * \param[in] text the number as written.
 * \param[in] memory the memory handle the value comes from.
 *
 * \return the value, or null when memory is exhausted.
 */
QN_API Value *MakeFloat(const char *text, mem_handle *memory);

/**
 * \brief Builds the NULL literal: a value of type VT_NULL.
 *
 * \param[in] memory the memory handle the value comes from.
 *
 * \return the value, or null when memory is exhausted.
 */
QN_API Value *MakeNull(mem_handle *memory);

/**
 * \brief Builds a parameter marker: a NODE_PARAMETER whose number is the given parameter number.
 *
 * \param[in] number the parameter number.
 * \param[in] memory the memory handle the node comes from.
 *
 * \return the node, or null when memory is exhausted.
 */
QN_API node_parameter *MakeDynamic(int32_t number, mem_handle *memory);

/**
 * \brief Builds an interval literal from the lexer's parts and its qualifier.
 *
 * The combinations accepted are the SQL-92 qualifiers: YEAR, MONTH, DAY, HOUR, MINUTE, SECOND
 * (QN_IVF_SECOND_PREC) alone; YEAR TO MONTH; DAY TO HOUR, MINUTE or SECOND; HOUR TO MINUTE or
 * SECOND; MINUTE TO SECOND (a field also "to" itself). Any other qualifier - a single
 * QN_IVF_SECOND, a start field other than QN_IVF_YEAR to QN_IVF_MINUTE, an end field of
 * QN_IVF_SECOND_PREC or outside the codes, a missing field, a node of another kind - is refused.
 *
 * \param[in] sign '-' makes a negative interval (interval_sign 1); the fields are the magnitudes.
 * \param[in] parts required.
 * \param[in] qualifier a NODE_INTERVAL_QUALIFIER whose fields are NODE_INTERVAL_FIELD nodes (a
 * single field, or a start and an end field). leading_precision defaults to 2 and
 * seconds_precision to 6; the qualifier's precisions replace them.
 * \param[in] memory the memory handle the value comes from.
 *
 * \return the value (VT_INTERVAL_YM or VT_INTERVAL_DS), or null when the qualifier is refused,
 * the parts have a shape the type does not take, a component is out of range (a month of 12 or
 * more after a year; an hour of 24, a minute or second of 60 or more after a larger field; a
 * negative or not-a-number seconds value, or one of 2^32 or more), the leading field has more
 * digits than the leading precision, the fraction more significant digits than the seconds
 * precision, or memory is exhausted.
 */
QN_API Value *MakeInterval(int sign, const IntervalParts *parts,
                           const node_interval_qualifier *qualifier, mem_handle *memory);

/**
 * \brief The digits text as a long integer, as atol reads it (beyond the range of long: LONG_MAX
 * or LONG_MIN).
 *
 * \param[in] digits null reads as "".
 *
 * \return the number, LONG_MAX or LONG_MIN beyond the range of long.
 */
QN_API long ConvertToInteger(const char *digits);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_LITERAL_H */
