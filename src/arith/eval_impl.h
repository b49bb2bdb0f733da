// Private helpers shared by the operator evaluators: operator classes and
// the truth of a comparison outcome.
#ifndef QN_ARITH_EVAL_IMPL_H
#define QN_ARITH_EVAL_IMPL_H

#include "qnsupp/common.h"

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

}  // namespace qn

#endif  // QN_ARITH_EVAL_IMPL_H
