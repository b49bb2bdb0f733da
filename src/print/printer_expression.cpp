// Expression printers: operator expressions and connectives, predicates,
// CASE, NULLIF, COALESCE, CAST, scalar and set function calls, TRIM.
//
// Every operator expression and connective is fully parenthesised, so the
// text never depends on the reader's operator precedence.
#include "internal/printer_impl.h"
#include "qnsupp/functions.h"

namespace qn {

// Both macros pick up callback and ctx by name, so a function that uses them needs parameters
// spelled exactly that way. The argument callbacks below hold these values in a PrintState instead
// and call the print functions directly.
#define CHILD(x) print_parse_tree((x), callback, ctx)
#define TEXT(s) emit_text(callback, ctx, (s))

namespace {

// EXTRACT's field codes, the int_value of every argument but the last.
constexpr int32_t kExtractYear = 0;
constexpr int32_t kExtractSecond = 5;

// The operator piece " %s " for each operator code; null for a code without
// text, which writes nothing.
const char *oper_piece(intptr_t op) {
  // The operator code is the index, so the order here has to follow the QN_OP_* values. Slot 0 is
  // null, slot 3 gives " || " and slot 12 gives " <> ".
  static constexpr const char *kPiece[] = {nullptr, " + ", " - ",  " || ", " * ", " / ", " - ",
                                           " < ",   " > ", " >= ", " <= ", " = ", " <> "};
  // The range test has to come before the lookup, which would otherwise read outside the table.
  if (op < QN_OP_PLUS || op > QN_OP_NE) return nullptr;
  return kPiece[op];
}

void oper(intptr_t op, PrintCallback callback, const PrintContext *ctx) {
  const char *piece = oper_piece(op);
  if (piece != nullptr) TEXT(piece);
}

// Runs once per argument, with last set on the final one. A value node holding 3 followed by a
// column gives " HOUR ", then " FROM ", then the column, because field code 3 is the fourth name
// in kFields.
int print_extract_arg(void *element, void *state, int last) {
  auto *s = static_cast<const PrintState *>(state);
  if (last) {
    print_parse_tree(element, s->callback, s->ctx);
    return 0;
  }
  // By field code, kExtractYear to kExtractSecond.
  static constexpr const char *kFields[] = {" YEAR ", " MONTH ",  " DAY ",
                                            " HOUR ", " MINUTE ", " SECOND "};
  // Only a value node carries a field number; any other element names none.
  if (kind_of(element) == NODE_VALUE) {
    int32_t field = static_cast<const Value *>(element)->data.int_value;
    if (field >= kExtractYear && field <= kExtractSecond)
      emit_text(s->callback, s->ctx, kFields[field]);
  }
  // FROM is written even when the element named no field, so the source that follows keeps its
  // keyword.
  emit_text(s->callback, s->ctx, " FROM ");
  return 0;
}

// Puts IN after every argument but the last, so arguments a and b come out as a IN b where an
// ordinary call would have a comma.
int print_position_arg(void *element, void *state, int last) {
  auto *s = static_cast<const PrintState *>(state);
  print_parse_tree(element, s->callback, s->ctx);
  if (!last) emit_text(s->callback, s->ctx, " IN ");
  return 0;
}

}  // namespace

// Writes one operator node and recurses into its operands through print_parse_tree. Nested nodes
// each add their own parentheses, so the sum of a and b, multiplied by c, comes out as ( ( a + b )
// * c ) and keeps its grouping. A class not listed writes nothing.
void print_expression(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_expression *>(node);
  switch (n->expression_class) {
    case QN_EXPR_OPERATOR:
      // In SQL-92 mode a pass-through node becomes a condition that is always true, and neither
      // its operands nor its operator are printed. In the other modes it prints like any operator
      // expression.
      if (n->pass_through && ctx->mode == QN_PRINT_SQL92) {
        TEXT(" (0=0) ");
        return;
      }
      TEXT("( ");
      CHILD(n->left);
      oper(n->op, callback, ctx);
      // A query on the right needs parentheses of its own to be read as a subquery, in addition to
      // the pair around the whole expression.
      if (kind_of(n->right) == NODE_QUERY_SPECIFICATION) {
        TEXT("( ");
        CHILD(n->right);
        TEXT(" )");
      } else {
        CHILD(n->right);
      }
      TEXT(" )");
      return;
    case QN_EXPR_NOT:
      TEXT("( ");
      TEXT(" NOT ");
      // NOT has a single operand, and it is held in right; left is not looked at.
      CHILD(n->right);
      TEXT(")");
      return;
    case QN_EXPR_AND:
      TEXT("( ");
      CHILD(n->left);
      TEXT(" AND ");
      CHILD(n->right);
      TEXT(")");
      return;
    case QN_EXPR_OR:
      TEXT("( ");
      CHILD(n->left);
      TEXT(" OR ");
      CHILD(n->right);
      TEXT(")");
      return;
    default:
      return;
  }
}

void print_exists_predicate(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_exists_predicate *>(node);
  TEXT(n->negated ? " NOT EXISTS ( " : " EXISTS ( ");
  CHILD(n->subquery);
  TEXT(" ) ");
}

void print_like_predicate(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_like_predicate *>(node);
  CHILD(n->match_value);
  if (n->negated) TEXT(" NOT ");
  TEXT(" LIKE ");
  CHILD(n->pattern);
  // The escape character is introduced by its keyword, so any node (a
  // character value, a parameter) can carry it.
  if (n->escape != nullptr) {
    TEXT(" ESCAPE ");
    CHILD(n->escape);
  }
}

void print_null_predicate(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_null_predicate *>(node);
  CHILD(n->operand);
  TEXT(n->negated ? " IS NOT NULL" : " IS NULL");
}

// Prints membership in a subquery or, when there is none, in the value list. If both are set the
// subquery wins.
void print_in_predicate(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_in_predicate *>(node);
  // SQL has no empty IN list, so a constant condition takes its place. Nothing is a member of an
  // empty set, which makes IN false (1 = 0) and NOT IN true (1 = 1). The operand is not printed in
  // this case.
  if (n->subquery == nullptr && n->values == nullptr) {
    TEXT(n->negated ? " 1 = 1 " : " 1 = 0 ");
    return;
  }
  CHILD(n->operand);
  if (n->negated) TEXT(" NOT ");
  TEXT(" IN ");
  TEXT(" ( ");
  if (n->subquery != nullptr)
    CHILD(n->subquery);
  else
    CHILD(n->values);
  TEXT(")");
}

void print_quantified_predicate(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_quantified_predicate *>(node);
  // A negated comparison is written as NOT around the whole predicate:
  // "a NOT = ANY (...)" is not SQL.
  if (n->negated) TEXT(" NOT ( ");
  CHILD(n->operand);
  oper(n->op, callback, ctx);
  // ANY and SOME mean the same in SQL, so writing SOME for the remaining codes does not change the
  // meaning of an ANY.
  TEXT(n->quantifier == QN_QUANT_ALL   ? " ALL "
       : n->quantifier == QN_QUANT_ANY ? " ANY "
                                       : " SOME ");
  TEXT(" ( ");
  CHILD(n->subquery);
  TEXT(" ) ");
  // Closes the parenthesis opened after NOT, so both tests must stay on the same flag.
  if (n->negated) TEXT(" ) ");
}

// Covers both SQL forms: with an operand it is compared to each WHEN value, without one each WHEN
// holds a condition of its own.
void print_case_expression(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_case_expression *>(node);
  TEXT(" CASE ");
  if (n->operand != nullptr) {
    CHILD(n->operand);
    TEXT(" ");
  }
  // The clauses go through print_list_with because SQL puts no comma between them; each one starts
  // with a blank before WHEN, which keeps them apart.
  print_list_with(n->when_clauses, nullptr, callback, ctx);
  if (n->else_result != nullptr) {
    TEXT(" ELSE ");
    CHILD(n->else_result);
  }
  // The blank keeps END apart from a name or number that ends the last
  // result.
  TEXT(" END");
}

void print_when_clause(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_when_clause *>(node);
  TEXT(" WHEN ");
  CHILD(n->condition);
  TEXT(" THEN ");
  CHILD(n->result);
}

void print_null_if_expression(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_null_if_expression *>(node);
  TEXT("NULLIF( ");
  CHILD(n->first);
  TEXT(", ");
  CHILD(n->second);
  TEXT(")");
}

void print_coalesce_expression(const void *node, PrintCallback callback, const PrintContext *ctx) {
  TEXT("COALESCE( ");
  CHILD(static_cast<const node_coalesce_expression *>(node)->operands);
  TEXT(")");
}

void print_cast_expression(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_cast_expression *>(node);
  TEXT(" CAST ( ");
  // A missing operand stands for the NULL keyword, giving CAST ( NULL AS type).
  if (n->operand != nullptr)
    CHILD(n->operand);
  else
    TEXT("NULL");
  TEXT(" AS ");
  CHILD(n->data_type);
  TEXT(") ");
}

namespace {

// The call form under a dialect's name: NAME( arguments ) with ", " between
// them; a negative id's operands are its arguments.
void print_named_call(const node_scalar_function *n, PrintCallback callback,
                      const PrintContext *ctx) {
  TEXT("( ");
  if (n->function_id >= 0) {
    CHILD(n->arguments);
  } else {
    // Absent operands are skipped and the comma is written only before a later one, so operand1
    // and operand3 alone give ( a, c ) with no gap.
    const node_header *operands[] = {n->operand1, n->operand2, n->operand3};
    bool first = true;
    for (const node_header *operand : operands) {
      if (operand == nullptr) continue;
      if (!first) TEXT(", ");
      CHILD(operand);
      first = false;
    }
  }
  TEXT(" ) ");
}

}  // namespace

// Tries the dialect's function name first, then the forms with keywords between their arguments,
// then the plain NAME( arguments ) call. Negative ids keep their arguments in operand1 to
// operand3, the others in the arguments list.
void print_scalar_function(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_scalar_function *>(node);
  // A true result means the name has already been written, so print_named_call starts at the
  // parenthesis. TRIM is kept out because its operand prints as LEADING x FROM y, which is not a
  // comma-separated argument list.
  if (ctx->dialect != nullptr && n->function_id != QN_FN_SQL92_TRIM &&
      dialect_function_name(n->function_id, callback, ctx)) {
    print_named_call(n, callback, ctx);
    return;
  }
  switch (n->function_id) {
    case QN_FN_EXTRACT:
      TEXT(" EXTRACT( ");
      print_each(n->arguments, print_extract_arg, callback, ctx);
      TEXT(" )");
      return;
    case QN_FN_POSITION:
      TEXT(" POSITION( ");
      print_each(n->arguments, print_position_arg, callback, ctx);
      TEXT(" )");
      return;
    case QN_FN_SQL92_BIT_LENGTH:
      TEXT(" BIT_LENGTH( ");
      CHILD(n->operand1);
      TEXT(" ) ");
      return;
    case QN_FN_SQL92_TRIM:
      TEXT(" TRIM( ");
      CHILD(n->operand1);
      TEXT(" ) ");
      return;
    case QN_FN_SQL92_SUBSTRING:
      TEXT(" SUBSTRING( ");
      CHILD(n->operand1);
      TEXT(" FROM ");
      CHILD(n->operand2);
      // The length is optional: SUBSTRING( s FROM 2 ) runs to the end of the string, and FOR is
      // added only when operand3 exists.
      if (n->operand3 != nullptr) {
        TEXT(" FOR ");
        CHILD(n->operand3);
      }
      TEXT(" ) ");
      return;
    case QN_FN_SQL92_POSITION:
      TEXT(" POSITION( ");
      CHILD(n->operand1);
      TEXT(" IN ");
      CHILD(n->operand2);
      TEXT(" ) ");
      return;
    case QN_FN_SQL92_OCTET_LENGTH:
      TEXT(" OCTET_LENGTH( ");
      CHILD(n->operand1);
      TEXT(" ) ");
      return;
    case QN_FN_SQL92_CHARACTER_LENGTH:
      TEXT(" CHARACTER_LENGTH( ");
      CHILD(n->operand1);
      TEXT(" ) ");
      return;
    default:
      break;
  }
  // The id is wider than int, so the upper bound is checked before the cast; otherwise a large id
  // could be cut down to that of another function.
  if (n->function_id < 0 || n->function_id > INT32_MAX) return;  // no printed form
  // An id the catalogue does not know has no name: the name piece is left out.
  const char *name = sql92_get_function_name(static_cast<int>(n->function_id));
  if (name != nullptr) TEXT(name);
  TEXT("( ");
  CHILD(n->arguments);
  TEXT(" ) ");
}

void print_set_function(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_set_function *>(node);
  // By QN_SETFN_* code.
  static constexpr const char *kDistinct[] = {nullptr,           " COUNT( DISTINCT ",
                                              " MAX( DISTINCT ", " MIN( DISTINCT ",
                                              " SUM( DISTINCT ", " AVG( DISTINCT "};
  static constexpr const char *kAll[] = {nullptr,      nullptr,      " MAX( ALL ",
                                         " MIN( ALL ", " SUM( ALL ", " AVG( ALL "};
  // COUNT_STAR has no entry in the tables, so it is dealt with before the range test that guards
  // the lookups.
  if (n->function == QN_SETFN_COUNT_STAR) {
    TEXT(" COUNT(*) ");
    return;
  }
  if (n->function < QN_SETFN_COUNT || n->function > QN_SETFN_AVG) return;
  // The two forms keep their argument in different fields: distinct_operand here, operand in the
  // ALL form. The null COUNT slot of kAll is never read, as the branch between them takes that
  // code.
  if (n->distinct) {
    TEXT(kDistinct[n->function]);
    CHILD(n->distinct_operand);
    TEXT(" ) ");
  } else if (n->function == QN_SETFN_COUNT) {
    TEXT(" COUNT(*)");
  } else {
    TEXT(kAll[n->function]);
    CHILD(n->operand);
    TEXT(" ) ");
  }
}

// Writes only the inside of TRIM, such as LEADING x FROM y; print_scalar_function adds the keyword
// and the parentheses around it.
void print_trim_expression(const void *node, PrintCallback callback, const PrintContext *ctx) {
  auto *n = static_cast<const node_trim_expression *>(node);
  if (n->trim_spec == QN_TRIM_LEADING)
    TEXT("LEADING ");
  else if (n->trim_spec == QN_TRIM_TRAILING)
    TEXT("TRAILING ");
  else if (n->trim_spec == QN_TRIM_BOTH)
    TEXT("BOTH ");
  CHILD(n->trim_character);
  TEXT(" FROM ");
  CHILD(n->source);
}

#undef CHILD
#undef TEXT

}  // namespace qn
