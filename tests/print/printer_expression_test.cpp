// Expression printers: operators, connectives, predicates, CASE, NULLIF,
// COALESCE, CAST, scalar and set functions, TRIM.
#include "print_support.h"

namespace {

using qntest::PieceList;
using qntest::print_pieces;
using qntest::Tree;

using Case = qntest::PieceCase;

// Builds small expression trees by hand, prints them and compares the exact sequence of pieces
// handed to the callback, so a change in how text is split fails even when the joined text is the
// same. Each test owns a Tree whose memory handle holds the nodes until the test ends, which lets
// the tables keep plain pointers and share operands between rows. Local lambdas build one kind of
// node with the fields a row varies, and this helper hands the finished table to the comparison.
void check(const std::vector<Case> &cases) { qntest::check_pieces(cases); }

// Unlike Tree::op, which fixes the class at 4, this sets class and pass-through freely, so rows
// can reach NOT (1), AND (2), OR (3) and classes with no printed form. Either operand may be null.
node_expression *expr(Tree &t, intptr_t cls, intptr_t op, const void *left, const void *right,
                      intptr_t pass = 0) {
  auto *e = t.make<node_expression>(NODE_EXPRESSION);
  e->expression_class = cls;
  e->op = op;
  e->left = Tree::h(left);
  e->right = Tree::h(right);
  e->pass_through = pass;
  return e;
}

TEST(PrinterExpression, OperatorsAndConnectives) {
  Tree t;
  auto *a = t.column("a");
  auto *b = t.column("b");
  // The index is the operator code, and slot 0 is only a filler because codes start at 1. The
  // minus sign appears twice, under codes 2 and 6; the one-operand row below uses 6.
  const char *texts[] = {nullptr, "+", "-", "||", "*", "/", "-", "<", ">", ">=", "<=", "=", "<>"};
  // Every code prints as five pieces, with a blank on both sides of the operator: code 3 gives "(
  // ", "a", " || ", "b", " )".
  for (int op = 1; op <= 12; op++)
    EXPECT_EQ(print_pieces(expr(t, 4, op, a, b)),
              (PieceList{"( ", "a", std::string(" ") + texts[op] + " ", "b", " )"}))
        << op;
  auto *sub = t.select_all("t");
  // Pass-through replaces a class 4 expression with a condition that is always true, but only in
  // mode 0; NOT, AND and OR print as usual with it set. A query block gets its own parentheses on
  // the right side only. A missing operand or operator text simply leaves its piece out, and a
  // class outside 1 to 4 prints nothing at all.
  check({
      {"code without text writes no operator piece", expr(t, 4, 13, a, b), {"( ", "a", "b", " )"}},
      {"code 0", expr(t, 4, 0, a, b), {"( ", "a", "b", " )"}},
      {"one operand", expr(t, 4, 6, nullptr, a), {"( ", " - ", "a", " )"}},
      {"query block on the right",
       expr(t, 4, 11, a, sub),
       {"( ", "a", " = ", "( ", " SELECT ", "* ", " FROM ", "t", " )", " )"}},
      {"query block on the left stays bare",
       expr(t, 4, 11, sub, a),
       {"( ", " SELECT ", "* ", " FROM ", "t", " = ", "a", " )"}},
      {"pass-through in mode 0", expr(t, 4, 11, a, b, 1), {" (0=0) "}},
      {"pass-through in mode 1", expr(t, 4, 11, a, b, 1), {"( ", "a", " = ", "b", " )"}, 1},
      {"pass-through in mode 2", expr(t, 4, 11, a, b, 1), {"( ", "a", " = ", "b", " )"}, 2},
      {"NOT reads the right operand only", expr(t, 1, 0, a, b), {"( ", " NOT ", "b", ")"}},
      {"NOT ignores pass-through", expr(t, 1, 0, a, b, 1), {"( ", " NOT ", "b", ")"}},
      {"AND", expr(t, 2, 0, a, b, 1), {"( ", "a", " AND ", "b", ")"}},
      {"OR", expr(t, 3, 0, a, b, 1), {"( ", "a", " OR ", "b", ")"}},
      {"AND without left", expr(t, 2, 0, nullptr, b), {"( ", " AND ", "b", ")"}},
      {"unknown class", expr(t, 5, 11, a, b), {}},
  });
}

TEST(PrinterExpression, Predicates) {
  Tree t;
  auto *a = t.column("a");
  auto *sub = t.select_all("t");
  auto exists = [&](intptr_t neg) {
    auto *p = t.make<node_exists_predicate>(NODE_EXISTS_PREDICATE);
    p->subquery = sub;
    p->negated = neg;
    return p;
  };
  // Without the escape flag the field stays null from the zeroed node, and the ESCAPE part must
  // then be absent.
  auto like = [&](intptr_t neg, bool escape) {
    auto *p = t.make<node_like_predicate>(NODE_LIKE_PREDICATE);
    p->match_value = a;
    p->negated = neg;
    p->pattern = t.text("x%");
    if (escape) p->escape = t.text("!");
    return p;
  };
  auto null_pred = [&](intptr_t neg) {
    auto *p = t.make<node_null_predicate>(NODE_NULL_PREDICATE);
    p->operand = a;
    p->negated = neg;
    return p;
  };
  // The two operand sources are switched separately, so that a row can set both, one or neither.
  auto in = [&](intptr_t neg, bool subquery, bool values) {
    auto *p = t.make<node_in_predicate>(NODE_IN_PREDICATE);
    p->operand = a;
    p->negated = neg;
    if (subquery) p->subquery = sub;
    if (values) p->values = t.list({t.integer(1), t.integer(2)});
    return p;
  };
  // What select_all prints for table t without a condition. It carries no parentheses, so each
  // predicate has to supply its own.
  PieceList select = {" SELECT ", "* ", " FROM ", "t"};
  // Both lists are taken by value, so the head can be extended in place without changing the
  // caller's list.
  auto around = [&](PieceList head, PieceList tail) {
    head.insert(head.end(), select.begin(), select.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // String literals come out one character per piece between an opening "'" and a closing "' ", so
  // the pattern x% takes four pieces. When IN has both a subquery and a value list, the subquery
  // is printed. With neither, the operand is dropped and a constant stands in: nothing is in an
  // empty set, so IN becomes 1 = 0 and NOT IN becomes 1 = 1.
  check({
      {"exists", exists(0), around({" EXISTS ( "}, {" ) "})},
      {"not exists", exists(1), around({" NOT EXISTS ( "}, {" ) "})},
      {"like", like(0, false), {"a", " LIKE ", "'", "x", "%", "' "}},
      {"not like with escape",
       like(1, true),
       {"a", " NOT ", " LIKE ", "'", "x", "%", "' ", " ESCAPE ", "'", "!", "' "}},
      {"is null", null_pred(0), {"a", " IS NULL"}},
      {"is not null", null_pred(1), {"a", " IS NOT NULL"}},
      {"in list", in(0, false, true), {"a", " IN ", " ( ", "1 ", ", ", "2 ", ")"}},
      {"not in subquery", in(1, true, true), around({"a", " NOT ", " IN ", " ( "}, {")"})},
      {"in without operands", in(0, false, false), {" 1 = 0 "}},
      {"not in without operands", in(1, false, false), {" 1 = 1 "}},
  });
}

TEST(PrinterExpression, QuantifiedPredicates) {
  Tree t;
  // The subquery and operand are the same for every row; only operator, quantifier and negation
  // vary.
  auto q = [&](intptr_t op, intptr_t quantifier, intptr_t neg) {
    auto *p = t.make<node_quantified_predicate>(NODE_QUANTIFIED_PREDICATE);
    p->operand = t.column("a");
    p->op = op;
    p->quantifier = quantifier;
    p->negated = neg;
    p->subquery = t.select_all("t");
    return p;
  };
  // Here the parentheses belong to the predicate and are spaced on both sides, unlike the "( " and
  // " )" around a query block operand of an operator.
  PieceList sub = {" ( ", " SELECT ", "* ", " FROM ", "t", " ) "};
  auto pieces = [&](PieceList head, PieceList tail = {}) {
    head.insert(head.end(), sub.begin(), sub.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // Quantifier 1 is ALL and 2 is ANY; 0 and 3 show the fallback to SOME. Operator codes are those
  // of plain expressions, so 11 is "=" and 7 is "<". Code 99 has no text, and the quantifier then
  // follows the operand directly.
  check({
      {"all", q(11, 1, 0), pieces({"a", " = ", " ALL "})},
      {"any", q(7, 2, 0), pieces({"a", " < ", " ANY "})},
      {"some for 0", q(12, 0, 0), pieces({"a", " <> ", " SOME "})},
      {"some for 3", q(9, 3, 0), pieces({"a", " >= ", " SOME "})},
      // Negation wraps the whole predicate so the text is valid SQL.
      {"negated", q(11, 2, 1), pieces({" NOT ( ", "a", " = ", " ANY "}, {" ) "})},
      {"operator without text", q(99, 1, 0), pieces({"a", " ALL "})},
  });
}

TEST(PrinterExpression, ConditionalExpressions) {
  Tree t;
  auto when = [&](const void *cond, const void *result) {
    auto *w = t.make<node_when_clause>(NODE_WHEN_CLAUSE);
    w->condition = Tree::h(cond);
    w->result = Tree::h(result);
    return w;
  };
  // Having an operand makes this the simple form, where each WHEN holds a value to compare with
  // it.
  auto *simple = t.make<node_case_expression>(NODE_CASE_EXPRESSION);
  simple->operand = t.column("a");
  simple->when_clauses =
      t.list({when(t.integer(1), t.text("one")), when(t.integer(2), t.column("x"))});
  simple->else_result = t.column("y");
  // The operand is left null for the searched form, so each WHEN holds a whole condition. With
  // else_result null as well, no ELSE piece may appear.
  auto *searched = t.make<node_case_expression>(NODE_CASE_EXPRESSION);
  searched->when_clauses =
      t.list({when(t.op(QN_OP_GT, t.column("a"), t.integer(0)), t.column("p")),
              when(t.op(QN_OP_LT, t.column("a"), t.integer(0)), t.column("n"))});
  auto *nullif = t.make<node_null_if_expression>(NODE_NULL_IF_EXPRESSION);
  nullif->first = t.column("a");
  nullif->second = t.integer(0);
  auto *coalesce = t.make<node_coalesce_expression>(NODE_COALESCE_EXPRESSION);
  coalesce->operands = t.list({t.column("a"), t.column("b"), t.integer(0)});
  // A null operand is a valid input here: it prints as the keyword NULL, where other expressions
  // leave a missing operand out.
  auto cast = [&](const void *operand) {
    auto *c = t.make<node_cast_expression>(NODE_CAST_EXPRESSION);
    c->operand = Tree::h(operand);
    c->data_type = t.data_type(SQL_INTEGER);
    return c;
  };
  // The simple form writes a separate " " after its operand, which keeps a name apart from what
  // follows; with the blank that opens " WHEN " this makes two blanks in the joined text.
  check({
      {"simple case with else",
       simple,
       {" CASE ", "a", " ", " WHEN ", "1 ", " THEN ", "'", "o", "n", "e", "' ", " WHEN ", "2 ",
        " THEN ", "x", " ELSE ", "y", " END"}},
      {"searched case without else",
       searched,
       {" CASE ", " WHEN ", "( ", "a", " > ", "0 ", " )", " THEN ", "p", " WHEN ", "( ", "a", " < ",
        "0 ", " )", " THEN ", "n", " END"}},
      {"nullif", nullif, {"NULLIF( ", "a", ", ", "0 ", ")"}},
      {"coalesce", coalesce, {"COALESCE( ", "a", ", ", "b", ", ", "0 ", ")"}},
      {"cast", cast(t.column("a")), {" CAST ( ", "a", " AS ", " INTEGER ", ") "}},
      {"cast of null", cast(nullptr), {" CAST ( ", "NULL", " AS ", " INTEGER ", ") "}},
  });
  // The name before END no longer glues on.
  EXPECT_EQ(qntest::print_text(simple), " CASE a  WHEN 1  THEN 'one'  WHEN 2  THEN x ELSE y END");
}

TEST(PrinterExpression, ScalarFunctions) {
  Tree t;
  // Arguments reach a function in two ways: ids from 0 up read the argument list, while the
  // negative ids read the three operand fields. Unused ones stay null. The cast drops const only
  // because the node's field is not const.
  auto fn = [&](intptr_t id, const void *args, const void *o1 = nullptr, const void *o2 = nullptr,
                const void *o3 = nullptr) {
    auto *f = t.make<node_scalar_function>(NODE_SCALAR_FUNCTION);
    f->function_id = id;
    f->arguments = static_cast<node_list *>(const_cast<void *>(args));
    f->operand1 = Tree::h(o1);
    f->operand2 = Tree::h(o2);
    f->operand3 = Tree::h(o3);
    return f;
  };
  // EXTRACT takes its field as an integer value at the head of the argument list: 0 is YEAR, 1
  // MONTH, and 2 to 5 run from DAY to SECOND.
  auto field = [&](int32_t code) { return t.integer(code); };
  auto *s = t.column("s");
  auto *n = t.integer(2);
  // In EXTRACT each list element but the last is followed by " FROM ", even when it names no
  // field. Code 6 therefore adds only the separator, which gives two in a row before "d". Negative
  // ids outside -1 to -6 print nothing, whereas an unknown positive id still prints its
  // parentheses and arguments without a name.
  check({
      {"extract month",
       fn(25, t.list({field(1), t.column("d")})),
       {" EXTRACT( ", " MONTH ", " FROM ", "d", " )"}},
      {"extract every field",
       fn(25, t.list({field(0), field(2), field(3), field(4), field(5), field(6), t.column("d")})),
       {" EXTRACT( ", " YEAR ", " FROM ", " DAY ", " FROM ", " HOUR ", " FROM ", " MINUTE ",
        " FROM ", " SECOND ", " FROM ", " FROM ", "d", " )"}},
      {"extract element that is no value names no field",
       fn(25, t.list({t.column("f"), t.column("d")})),
       {" EXTRACT( ", " FROM ", "d", " )"}},
      {"extract without arguments", fn(25, nullptr), {" EXTRACT( ", " )"}},
      {"position list",
       fn(44, t.list({t.text("b"), s})),
       {" POSITION( ", "'", "b", "' ", " IN ", "s", " )"}},
      {"position of one", fn(44, t.list({s})), {" POSITION( ", "s", " )"}},
      {"bit length", fn(-6, nullptr, s), {" BIT_LENGTH( ", "s", " ) "}},
      {"trim", fn(-5, nullptr, s), {" TRIM( ", "s", " ) "}},
      {"substring for",
       fn(-4, nullptr, s, n, n),
       {" SUBSTRING( ", "s", " FROM ", "2 ", " FOR ", "2 ", " ) "}},
      {"substring without for",
       fn(-4, nullptr, s, n),
       {" SUBSTRING( ", "s", " FROM ", "2 ", " ) "}},
      {"position in",
       fn(-3, nullptr, t.text("b"), s),
       {" POSITION( ", "'", "b", "' ", " IN ", "s", " ) "}},
      {"octet length", fn(-2, nullptr, s), {" OCTET_LENGTH( ", "s", " ) "}},
      {"character length", fn(-1, nullptr, s), {" CHARACTER_LENGTH( ", "s", " ) "}},
      {"id -7 has no form", fn(-7, nullptr, s), {}},
      {"id -8 has no form", fn(-8, nullptr, s), {}},
      {"id -100 has no form", fn(-100, nullptr, s), {}},
      {"named function",
       fn(10, t.list({s, t.text("x")})),
       {"CONCAT", "( ", "s", ", ", "'", "x", "' ", " ) "}},
      {"named function without arguments", fn(0, nullptr), {"ABS", "( ", " ) "}},
      {"unknown id writes no name", fn(100000, t.list({s})), {"( ", "s", " ) "}},
  });
}

TEST(PrinterExpression, SetFunctionsAndTrim) {
  Tree t;
  // The two operand fields hold different columns, d and a, so the printed name shows which of
  // them was read.
  auto set = [&](intptr_t f, intptr_t distinct) {
    auto *s = t.make<node_set_function>(NODE_SET_FUNCTION);
    s->function = f;
    s->distinct = distinct;
    s->distinct_operand = t.column("d");
    s->operand = t.column("a");
    return s;
  };
  // The trim character is optional and stays null when not asked for; " FROM " and the source are
  // expected in either case.
  auto trim = [&](intptr_t side, bool character) {
    auto *e = t.make<node_trim_expression>(NODE_TRIM_EXPRESSION);
    e->trim_spec = side;
    if (character) e->trim_character = t.text("x");
    e->source = t.column("s");
    return e;
  };
  // The distinct flag picks both the keyword and the operand for MAX, MIN, SUM and AVG. Function 1
  // without it prints " COUNT(*)" and ignores column a; function 6 prints the same with a closing
  // blank and ignores the flag. Trim sides 1, 2 and 3 are LEADING, TRAILING and BOTH, and side 0
  // writes no keyword.
  check({
      {"count distinct", set(1, 1), {" COUNT( DISTINCT ", "d", " ) "}},
      {"count ignores its operand", set(1, 0), {" COUNT(*)"}},
      {"max distinct", set(2, 1), {" MAX( DISTINCT ", "d", " ) "}},
      {"max all", set(2, 0), {" MAX( ALL ", "a", " ) "}},
      {"min distinct", set(3, 1), {" MIN( DISTINCT ", "d", " ) "}},
      {"min all", set(3, 0), {" MIN( ALL ", "a", " ) "}},
      {"sum distinct", set(4, 1), {" SUM( DISTINCT ", "d", " ) "}},
      {"sum all", set(4, 0), {" SUM( ALL ", "a", " ) "}},
      {"avg distinct", set(5, 1), {" AVG( DISTINCT ", "d", " ) "}},
      {"avg all", set(5, 0), {" AVG( ALL ", "a", " ) "}},
      {"count star", set(6, 0), {" COUNT(*) "}},
      {"count star distinct", set(6, 1), {" COUNT(*) "}},
      {"unknown function", set(7, 0), {}},
      {"function 0", set(0, 1), {}},
      {"leading", trim(1, true), {"LEADING ", "'", "x", "' ", " FROM ", "s"}},
      {"trailing", trim(2, false), {"TRAILING ", " FROM ", "s"}},
      {"both", trim(3, true), {"BOTH ", "'", "x", "' ", " FROM ", "s"}},
      {"no trim side", trim(0, false), {" FROM ", "s"}},
  });
}

}  // namespace
