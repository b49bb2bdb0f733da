/**
 * \defgroup qnsupp_eval qnsupp/eval.h - operator evaluation on value nodes: exact numeric and 64-bit integer operands. (Interval and datetime operands are evaluated by interval_operation, qnsupp/interval.h.)
 *
 * \details Sources: src/arith/numeric_ops.cpp, src/arith/bigint_ops.cpp.
 *
 * A driver's expression evaluator calls these for a binary operator once it
 * has both operand values. Operator codes are the QN_OP_* codes of
 * qnsupp/common.h: QN_OP_PLUS, QN_OP_MINUS, QN_OP_TIMES and QN_OP_DIVIDE
 * give a value of the operation's type; QN_OP_LT, QN_OP_GT, QN_OP_GE,
 * QN_OP_LE, QN_OP_EQ and QN_OP_NE give a truth value (a VT_INTEGER 1 or 0,
 * see set_trivalue_in_value in qnsupp/values.h); any other code leaves the
 * result untouched.
 *
 * Rules shared by both calls, stated once here:
 *  - Operands are read, never changed; the result node may be one of the
 *    operands. Null operands are the caller's concern: null indicators are
 *    not looked at.
 *  - Errors leave through the evaluation error exit of the context (see
 *    qnsupp/exec.h): one record on the statement's error header, both return
 *    codes SQL_ERROR, then a jump to the context's recovery point; the call
 *    does not return. The records: division by zero, SQLSTATE 22012
 *    "Division by zero"; a result or a converted operand that does not fit
 *    the result type, 22003 "Numeric value out of range"; a character
 *    operand of numeric_operation that is not a number, 22018 (the
 *    standard invalid-character-value-for-cast text). The subclass origin is
 *    "ISO 9075" for numeric_operation and "ODBC3.0" for bigint_operation.
 *  - With a null context nothing can be posted: an error instead makes the
 *    result a null value (null_indicator SQL_NULL_DATA) of the result type.
 *  - Nothing is allocated; a result node is used by one thread at a time.
 * @{
 */
#ifndef QNSUPP_EVAL_H
#define QNSUPP_EVAL_H

#include "qnsupp/common.h"
#include "qnsupp/nodes.h"

QN_BEGIN_DECLS

/**
 * The execution context of an evaluation (qnsupp/exec.h); these calls only
 * pass its address on to the error exit.
 */
typedef struct ExecContext ExecContext;

/**
 * \brief Evaluates left op right where at least one operand is VT_NUMERIC.
 *
 * The other operand is first brought into a numeric structure: a VT_DOUBLE at the numeric
 * operand's precision and scale (double_to_numeric; at a negative scale a double with a fraction
 * is taken at scale 0), a VT_INTEGER at precision 15, a VT_BIGINT at precision 20, a VT_CHAR
 * parsed as decimal text (string_to_numeric, precision 20, scale 0), any other type read with
 * get_bigint_from_value at precision 20. Arithmetic: the result becomes a copy of one operand's
 * node (the right operand for + and x when both are numeric or only the right one is, else the
 * left), keeping what belongs to the node itself (the rule of qnsupp/nodes.h: kind, memory,
 * share_count, long_buffer and reserved), and then holds the exact result: + and - at the larger
 * scale, x at the sum of the scales (precision 0), / at the scale of the dividend (rounded half
 * to even); its precision and scale fields are set to those of the numeric result. Comparisons:
 * exact (numeric_compare); a double that does not fit a numeric is compared as a double, and a
 * not-a-number double gives unknown.
 *
 * An operand that cannot be converted takes the exit before the result is touched; division by
 * zero and a result that does not fit take it after the copy, leaving the result holding the
 * copied operand node.
 *
 * \param[in] left,right required; when neither is VT_NUMERIC the result is left untouched.
 * \param[out] result required.
 * \param[in,out] context the evaluation's context, null allowed (see above).
 * \param[in] op QN_OP_* code.
 */
QN_API void numeric_operation(const Value *left, const Value *right, Value *result,
                              ExecContext *context, int op);

/**
 * \brief Evaluates left op right on 64-bit signed integers: both operands are read with
 * get_bigint_from_value.
 *
 * Arithmetic sets the result's value_type to VT_BIGINT and, on success, bigint_value to the exact
 * sum, difference, product or quotient (truncated toward zero) and null_indicator to 0; a result
 * outside the 64-bit range (INT64_MIN / -1 included) takes the exit with 22003, division by zero
 * with 22012, the result keeping its old payload. Comparisons are signed.
 *
 * \param[in] left,right required.
 * \param[out] result required.
 * \param[in,out] context null allowed (see above).
 * \param[in] op QN_OP_* code.
 */
QN_API void bigint_operation(const Value *left, const Value *right, Value *result,
                             ExecContext *context, int op);

QN_END_DECLS

/** @} */

#endif /* QNSUPP_EVAL_H */
