/*
 * qnsupp/values.h - reading and writing the typed SQL value held in a value
 * node (Value, qnsupp/nodes.h).
 *
 * The readers give a value as a 32-bit integer, a double, a 64-bit integer
 * or a truth value, whatever its type; the writers store a double or a truth
 * value into a value node by its current type.
 *
 * Rules shared by every call of this family, stated once here:
 *  - The readers never fail: a null value (null_indicator not 0), a null
 *    pointer and a value of a type the reader does not handle read as 0,
 *    0.0 or unknown, as each call says. A VT_CHAR value whose string_value
 *    is null reads as the empty text.
 *  - Conversions to an integer truncate toward zero and clamp at the
 *    target's range: a double, a text or a numeric beyond the range gives the
 *    largest or smallest integer of the target, and a not-a-number double
 *    gives 0. (A VT_BIGINT read as a 32-bit integer is the exception: it
 *    gives its low 32 bits.)
 *  - The writers leave null_indicator alone unless they say otherwise; a
 *    null pointer is ignored.
 *  - Nothing is allocated and no diagnostic record is posted; a value node
 *    is used by one thread at a time.
 */
#ifndef QNSUPP_VALUES_H
#define QNSUPP_VALUES_H

#include "qnsupp/common.h"
#include "qnsupp/nodes.h"

QN_BEGIN_DECLS

/* Reads the value as a 32-bit integer.
 * value: in, null allowed.
 * Returns, by value_type: VT_INTEGER, VT_BIT the integer; VT_DOUBLE the
 * double truncated toward zero; VT_CHAR the leading integer of the text as
 * atoi reads it (leading white space, an optional sign, digits); VT_NUMERIC
 * numeric_to_int (qnsupp/numeric.h); VT_BIGINT its low 32 bits; 0 for a null
 * value and for any other type. */
QN_API int32_t get_int_from_value(const Value *value);

/* Reads the value as a double.
 * value: in, null allowed.
 * Returns, by value_type: VT_INTEGER, VT_BIT the integer exactly; VT_DOUBLE
 * the double; VT_CHAR the text as atof reads it; VT_NUMERIC
 * numeric_to_double; VT_BIGINT the nearest double; 0.0 for a null value and
 * for any other type. */
QN_API double get_double_from_value(const Value *value);

/* Reads the value as a 64-bit integer.
 * value: in, null allowed.
 * Returns, by value_type: VT_INTEGER, VT_BIT the integer sign-extended;
 * VT_DOUBLE the double truncated toward zero; VT_CHAR the leading integer of
 * the text as atoll reads it; VT_NUMERIC numeric_to_bigint; VT_BIGINT the
 * integer; 0 for a null value and for any other type. */
QN_API int64_t get_bigint_from_value(const Value *value);

/* Stores d into the value by its current type: VT_INTEGER, VT_BIT d
 * truncated toward zero into int_value; VT_DOUBLE d; VT_NUMERIC d converted
 * with double_to_numeric at the precision and scale held in numeric_value
 * (left unchanged when the conversion fails); VT_BIGINT d truncated toward
 * zero. Any other type is left unchanged; null_indicator is not touched.
 * value: in/out, null allowed (nothing happens). */
QN_API void set_value_to_double(Value *value, double d);

/* Reads the value as a truth value.
 * value: in, null allowed (reads as unknown).
 * Returns QN_UNKNOWN (2) when null_indicator is not 0, else QN_TRUE (1) when
 * int_value is not 0, else QN_FALSE (0). */
QN_API int get_trivalue_from_value(const Value *value);

/* Makes the value a truth value: value_type VT_INTEGER, and for t = 2 a null
 * (null_indicator -1, int_value left as it was), for t = 1 int_value 1 and
 * null_indicator 0, for any other t int_value 0 and null_indicator 0.
 * value: out, null allowed (nothing happens). */
QN_API void set_trivalue_in_value(Value *value, int t);

QN_END_DECLS

#endif /* QNSUPP_VALUES_H */
