// Private helpers shared by the operator evaluators (numeric, 64-bit and
// interval): operator classes, the truth of a comparison outcome, and the
// one rule by which a result node takes an operand's value.
#ifndef QN_ARITH_EVAL_IMPL_H
#define QN_ARITH_EVAL_IMPL_H

#include "qnsupp/common.h"
#include "qnsupp/nodes.h"

namespace qn {

inline bool is_arithmetic_op(int op) {
  return op == QN_OP_PLUS || op == QN_OP_MINUS || op == QN_OP_TIMES || op == QN_OP_DIVIDE;
}

inline bool is_comparison_op(int op) { return op >= QN_OP_LT && op <= QN_OP_NE; }

// QN_TRUE or QN_FALSE for comparison operator op given c < 0, c == 0 or
// c > 0 as the left operand is below, equal to or above the right one.
inline int comparison_truth(int op, int c) {
  bool t;
  switch (op) {
    case QN_OP_LT:
      t = c < 0;
      break;
    case QN_OP_GT:
      t = c > 0;
      break;
    case QN_OP_GE:
      t = c >= 0;
      break;
    case QN_OP_LE:
      t = c <= 0;
      break;
    case QN_OP_EQ:
      t = c == 0;
      break;
    default:  // QN_OP_NE
      t = c != 0;
      break;
  }
  return t ? QN_TRUE : QN_FALSE;
}

// An operand that is NULL to an operator: a missing operand, a null value
// and the NULL literal alike.
inline bool is_null_operand(const Value *v) {
  return v == nullptr || v->null_indicator != 0 || v->value_type == VT_NULL;
}

// Gives result the value of src. What belongs to the node rather than to
// its value stays the result's own: its kind, the handle it was allocated
// from, its count of extra holders, its long buffer and the words reserved
// for the driver. Taking any of these from the operand would leave two
// nodes claiming one handle slot, one set of holders or one long buffer,
// and the second release would free what the first already freed. src may
// be result itself.
inline void take_value(Value &result, const Value &src) {
  if (&result == &src) return;
  const Value keep = result;
  result = src;
  result.kind = keep.kind;
  result.memory = keep.memory;
  result.share_count = keep.share_count;
  result.long_buffer = keep.long_buffer;
  for (int i = 0; i < 4; ++i) result.reserved[i] = keep.reserved[i];
}

}  // namespace qn

#endif  // QN_ARITH_EVAL_IMPL_H
