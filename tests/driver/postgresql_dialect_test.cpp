// How the driver writes statements for PostgreSQL: every catalogue function
// printed through the dialect with literal arguments and run on a private
// PostgreSQL server gives what execute_function gives on the same values
// (each accepted difference listed with its reason); literals, types, names
// and refused functions print as PostgreSQL reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "print/pg_server.h"
#include "print/print_support.h"
#include "support/exec_fixture.h"

extern "C" {
#include "postgresql_dialect.h"
}

namespace {

using qntest::Pieces;
using qntest::Tree;

// ---- printing ---------------------------------------------------------------

struct Printed {
  // Zero when the whole node was printed. The tests also look here for QN_PG_PRINT_UNSUPPORTED and
  // QN_PG_PRINT_EVALUATION_FAILED, which stop the print.
  int rc = 0;
  // The printed pieces put together. After a non-zero rc it holds what was written before the
  // stop, so it must not be run as a statement.
  std::string text;
};

// Prints one node through the PostgreSQL dialect and gathers the pieces in a local Pieces. The
// text is copied out before the Pieces goes out of scope, so a Printed may outlive both the print
// and the tree.
Printed pg_print(const void *node) {
  Pieces p;
  qn_print_dialect d{};
  // user_data and size are filled in before qn_pg_dialect, which is handed the struct to complete.
  // Pieces::record is passed as a plain function, so the collector has to travel through the
  // dialect.
  d.user_data = &p;
  d.size = sizeof d;
  qn_pg_dialect(&d);
  Printed r;
  r.rc = sql92_print_expression_ex(node, Pieces::record, &d, QN_PRINT_DIALECT | QN_PRINT_PASS);
  r.text = p.joined();
  return r;
}

// ---- arguments --------------------------------------------------------------

// An argument node, made in the case's tree; the same node is printed and
// handed to execute_function.
using Arg = std::function<node_header *(Tree &)>;

// The argument makers return closures and build nothing themselves. The tables of cases can
// therefore be static and shared between tests, while each test builds fresh nodes in its own Tree
// by calling the closure with it.
Arg I(int32_t i) {
  return [i](Tree &t) { return t.integer(i); };
}
Arg Big(int64_t i) {
  return [i](Tree &t) {
    Value *v = t.value(VT_BIGINT);
    v->data.bigint_value = i;
    return Tree::h(v);
  };
}
Arg D(double x) {
  return [x](Tree &t) {
    Value *v = t.value(VT_DOUBLE);
    v->data.double_value = x;
    return Tree::h(v);
  };
}
// The closure keeps the pointer and not a copy of the digits, so the text must live as long as the
// case. Precision and scale go both to create_numeric and onto the Value: N("-2.50", 10, 2) is a
// NUMERIC(10,2) holding -2.50.
Arg N(const char *text, int p, int s) {
  return [=](Tree &t) {
    Value *v = t.value(VT_NUMERIC);
    // An EXPECT and not an ASSERT: the lambda returns a node, and the fatal assertions of
    // googletest work only in functions that return void.
    EXPECT_EQ(create_numeric(text, &v->data.numeric_value, p, s), 0);
    v->precision = p;
    v->scale = s;
    return Tree::h(v);
  };
}
Arg T(const char *text) {
  return [text](Tree &t) { return t.text(text); };
}
Arg Dt(int y, int m, int d) {
  return [=](Tree &t) {
    Value *v = t.value(VT_DATE);
    v->data.date_value = {(SQLSMALLINT)y, (SQLUSMALLINT)m, (SQLUSMALLINT)d};
    return Tree::h(v);
  };
}
Arg Tm(int h, int mi, int s) {
  return [=](Tree &t) {
    Value *v = t.value(VT_TIME);
    v->data.time_value = {(SQLUSMALLINT)h, (SQLUSMALLINT)mi, (SQLUSMALLINT)s};
    return Tree::h(v);
  };
}
// The fraction is in billionths of a second, as in SQL_TIMESTAMP_STRUCT: 750000000 is three
// quarters of a second and 1500 is one and a half microseconds.
Arg Ts(int y, int m, int d, int h, int mi, int s, unsigned fraction = 0) {
  return [=](Tree &t) {
    Value *v = t.value(VT_TIMESTAMP);
    v->data.timestamp_value = {(SQLSMALLINT)y,   (SQLUSMALLINT)m, (SQLUSMALLINT)d, (SQLUSMALLINT)h,
                               (SQLUSMALLINT)mi, (SQLUSMALLINT)s, fraction};
    return Tree::h(v);
  };
}
Arg Null() {
  return [](Tree &t) {
    // Both marks of a null are set, the type and the indicator. run_in_library accepts either of
    // them on a result.
    Value *v = t.value(VT_NULL);
    v->null_indicator = SQL_NULL_DATA;
    return Tree::h(v);
  };
}
// A year-month interval of the given months (negative: a negative interval).
Arg Ym(int years, int months, bool negative) {
  return [=](Tree &t) {
    Value *v = t.value(VT_INTERVAL_YM);
    // Years and months are given as magnitudes and the sign stands apart, for the interval as a
    // whole. Ym(1, 2, true) is minus fourteen months, which the server reads back as "-1 years -2
    // mons".
    v->data.interval_value.interval_type = SQL_IS_YEAR_TO_MONTH;
    v->data.interval_value.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
    v->data.interval_value.intval.year_month.year = (SQLUINTEGER)years;
    v->data.interval_value.intval.year_month.month = (SQLUINTEGER)months;
    return Tree::h(v);
  };
}
Arg Ds(int days, int hours, int minutes, int seconds, bool negative) {
  return [=](Tree &t) {
    Value *v = t.value(VT_INTERVAL_DS);
    // As in Ym, the fields are unsigned magnitudes and the one sign covers all of them: Ds(3, 4,
    // 5, 6, true) reads back as "-3 days -04:05:06". A negative count must not be passed in a
    // field.
    v->data.interval_value.interval_type = SQL_IS_DAY_TO_SECOND;
    v->data.interval_value.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
    v->data.interval_value.intval.day_second.day = (SQLUINTEGER)days;
    v->data.interval_value.intval.day_second.hour = (SQLUINTEGER)hours;
    v->data.interval_value.intval.day_second.minute = (SQLUINTEGER)minutes;
    v->data.interval_value.intval.day_second.second = (SQLUINTEGER)seconds;
    return Tree::h(v);
  };
}
// The TIMESTAMPADD / TIMESTAMPDIFF keyword, as the parser makes it.
Arg Kw(const char *keyword) {
  // This is the same column node that Column makes. The separate name marks the arguments that
  // must stay a keyword, which their cases also exclude from the NULL variants through
  // fixed_leading.
  return [keyword](Tree &t) { return t.column(keyword); };
}
Arg Column(const char *name) {
  return [name](Tree &t) { return t.column(name); };
}
// A parameter marker, printed as a question mark. It is no Value, so a case holding one may be
// printed but must not be given to run_in_library, which casts its nodes to Value.
Arg Param(int number) {
  return [number](Tree &t) {
    auto *p = t.make<node_parameter>(NODE_PARAMETER);
    p->number = number;
    return Tree::h(p);
  };
}

// One call of a catalogue function. It is plain data that can be copied and altered, which is how
// the NULL variants are made.
struct Case {
  const char *name;
  // Non-zero takes the name from the SQL-92 catalogue and puts the arguments in the operand fields
  // of the node; zero takes the ODBC catalogue and an argument list. Some names, such as POSITION,
  // are in both.
  int sql92;
  std::vector<Arg> args;
  // Arguments that stay as they are in the NULL variants (keywords, fields).
  int fixed_leading = 0;
};

// Builds the function node in t and, when out is given, hands back the argument nodes in order.
// Tests pass those same nodes to run_in_library, so both sides work from one set of values. The
// nodes belong to t and must not be used after it.
node_header *call(Tree &t, const Case &c, std::vector<node_header *> *out = nullptr) {
  auto *f = t.make<node_scalar_function>(NODE_SCALAR_FUNCTION);
  f->function_id = sql92_get_function_id(c.name, c.sql92);
  // A name missing from the catalogue is reported here and the node is still built, so the failure
  // names the function even when a later check fails too.
  EXPECT_NE(f->function_id, QN_FUNCTION_UNKNOWN) << c.name;
  std::vector<node_header *> nodes;
  for (const Arg &a : c.args) nodes.push_back(a(t));
  if (c.sql92) {
    // A SQL-92 node has three operand fields. Arguments left out leave their field as make set it,
    // so SUBSTRING with two arguments has no third operand; a fourth argument would be dropped.
    node_header **operand[] = {&f->operand1, &f->operand2, &f->operand3};
    for (size_t i = 0; i < nodes.size() && i < 3; i++) *operand[i] = nodes[i];
  } else {
    // The list node is made even without arguments, so PI and USER carry an empty list and not a
    // missing one. ListAppend returns the list to keep, hence the assignment back on each turn.
    f->arguments = t.make<node_list>(NODE_LIST);
    for (node_header *n : nodes) f->arguments->list = ListAppend(n, f->arguments->list, t.memory());
  }
  if (out != nullptr) *out = nodes;
  return Tree::h(f);
}

// ---- the two sides ------------------------------------------------------------

qntest::PgServer *server = nullptr;

// The engine's answer as text: the value, "NULL", or "ERROR: message".
std::string run_on_server(const std::string &expression) {
  // The expression is put after SELECT as it stands, so a caller may add a FROM clause of its own,
  // as the name and type tests do. The answer is read from the first column of the first row.
  PGresult *res = PQexec(server->conn(), ("SELECT " + expression).c_str());
  std::string r;
  // A statement the server refuses is an answer too, not a test failure: many cases expect an
  // error. same_answer and the table of differences recognise it by the leading "ERROR".
  if (PQresultStatus(res) != PGRES_TUPLES_OK)
    r = std::string("ERROR: ") + PQresultErrorMessage(res);
  else
    r = PQgetisnull(res, 0, 0) ? "NULL" : PQgetvalue(res, 0, 0);
  // The value and the message belong to the result, so they are copied into the string before it
  // is freed.
  PQclear(res);
  return r;
}

// Runs a statement without rows: "" when it succeeded, else the error.
std::string run_command(const std::string &sql) {
  // Several statements may be given in one string. PQexec stops at the first that fails and
  // returns the last result, so an empty answer means that all of them ran.
  PGresult *res = PQexec(server->conn(), sql.c_str());
  std::string r = PQresultStatus(res) == PGRES_COMMAND_OK ? "" : PQresultErrorMessage(res);
  PQclear(res);
  return r;
}

// Stands in for the evaluator: the arguments are literals already, so the node itself is the
// value. This holds for Value nodes; a keyword made by Kw is a column node that merely travels
// under the same pointer type.
Value *passed_through(void *node, ExecContext *, intptr_t, void *, intptr_t) {
  return static_cast<Value *>(node);
}

// The library's answer written as PostgreSQL writes the value ("ERROR" for an
// error exit); *is_double tells the caller to compare as numbers.
std::string run_in_library(const Case &c, const std::vector<node_header *> &nodes,
                           bool *is_double) {
  // The environment is made anew for each call, so no error or memory carries over from one case
  // to the next. The result is turned into a string while it still exists.
  qntest::ExecEnv env;
  // The clock is set to the present moment so that CURDATE, NOW and the like can be compared with
  // the server's own clock.
  env.statement.clock = time(nullptr);
  // The DATABASE and USER cases compare with what the server says, so this name and the UID below
  // must be the database and the user of the server's connection.
  env.connection.database_name = const_cast<char *>("postgres");
  EXPECT_EQ(
      parse_connection_string(&env.connection.connect_attributes, env.memory, "UID=qn", SQL_NTS, 0),
      QN_OK);
  env.ctx.evaluate = passed_through;
  std::vector<Value *> args;
  // Works on the very nodes that were printed. The cast undoes what Tree::h did to the Value, so
  // the array has the type execute_function takes.
  for (node_header *n : nodes) args.push_back(reinterpret_cast<Value *>(n));
  const FunctionInfo *info = sql92_get_function_info(sql92_get_function_id(c.name, c.sql92));
  Value *r = nullptr;
  // Runs the call under a guard, since an error in the library leaves by a jump and not by a
  // return. A non-zero result means that it jumped and that r was not assigned.
  int jumped = env.run_guarded(
      [&] { r = execute_function(info, &env.ctx, (int32_t)args.size(), args.data(), 0, nullptr); });
  *is_double = false;
  // Tested before r is looked at: after a jump r says nothing about the outcome. A plain return
  // without a value is kept apart as "<no result>", which matches no expected answer.
  if (jumped != 0) return "ERROR";
  if (r == nullptr) return "<no result>";
  if (r->null_indicator != 0 || r->value_type == VT_NULL) return "NULL";
  char b[160];
  switch (r->value_type) {
    case VT_INTEGER:
    case VT_BIT:
      return std::to_string(r->data.int_value);
    case VT_BIGINT:
      return std::to_string(r->data.bigint_value);
    case VT_DOUBLE:
      *is_double = true;
      // Seventeen significant digits are enough to bring back any double exactly, so same_answer
      // gets the same number from strtod as the library computed.
      snprintf(b, sizeof b, "%.17g", r->data.double_value);
      return b;
    case VT_CHAR:
      // The text ends at its first NUL or at length, whichever comes first. A negative length
      // turns into a huge limit by the cast, and then the NUL alone ends it.
      return std::string(r->data.string_value, strnlen(r->data.string_value, (size_t)r->length));
    case VT_NUMERIC:
      // Numerics are compared as text and not as numbers, so the digits after the point count: 2.5
      // and 2.50 are different answers.
      numeric_to_string(&r->data.numeric_value, b, sizeof b, nullptr);
      return b;
    case VT_DATE:
      snprintf(b, sizeof b, "%04d-%02u-%02u", r->data.date_value.year, r->data.date_value.month,
               r->data.date_value.day);
      return b;
    case VT_TIME:
      snprintf(b, sizeof b, "%02u:%02u:%02u", r->data.time_value.hour, r->data.time_value.minute,
               r->data.time_value.second);
      return b;
    case VT_TIMESTAMP: {
      const SQL_TIMESTAMP_STRUCT &t = r->data.timestamp_value;
      snprintf(b, sizeof b, "%04d-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
               t.minute, t.second);
      std::string s = b;
      // The fraction is padded to nine digits first, so its leading zeros are kept, and then loses
      // its trailing ones: 500000000 gives ".5" and 1500 gives ".0000015". The loop stops before
      // the point because a non-zero fraction has a non-zero digit.
      if (t.fraction != 0) {  // as PostgreSQL writes a fraction
        snprintf(b, sizeof b, ".%09u", (unsigned)t.fraction);
        std::string f = b;
        while (f.back() == '0') f.pop_back();
        s += f;
      }
      return s;
    }
    default:
      // A result type not handled above shows its number in the failure message, so the missing
      // case is easy to find.
      return "?" + std::to_string(r->value_type);
  }
}

bool same_answer(const std::string &library, bool is_double, const std::string &engine) {
  // Two errors count as the same answer whatever their messages say, as the library and the server
  // word them differently.
  if (library == "ERROR") return engine.rfind("ERROR", 0) == 0;
  // Nulls, errors and values that are not doubles must match as text. A double against "NULL" or
  // an error also ends here and comes out unequal, which keeps strtod from reading such a word as
  // zero.
  if (!is_double || engine == "NULL" || engine.rfind("ERROR", 0) == 0) return library == engine;
  double a = std::strtod(library.c_str(), nullptr), b = std::strtod(engine.c_str(), nullptr);
  // Doubles must be equal to the last bit, with no tolerance. NaN needs its own test because it is
  // unequal to itself; SIGN of NaN is among the cases.
  return a == b || (std::isnan(a) && std::isnan(b));
}

// ---- the cases ------------------------------------------------------------------

const std::vector<Case> &cases() {
  // A case belongs here when both sides agree; one that differs goes into differences() with its
  // reason. Functions whose first argument is a keyword or field number end with a 1 for
  // fixed_leading. Some texts are written in two pieces because a hex escape takes every hex digit
  // that follows: "\xc3\x84B" in one piece would draw the B into the escape.
  static const std::vector<Case> all = {
      {"ABS", 0, {I(-5)}},
      {"ABS", 0, {N("-2.50", 10, 2)}},
      {"ABS", 0, {D(-0.25)}},
      {"ABS", 0, {Big(-5000000000)}},
      {"ACOS", 0, {D(0.5)}},
      {"ACOS", 0, {D(2)}},
      {"ASCII", 0, {T("A")}},
      {"ASCII", 0, {T("")}},
      {"ASCII", 0, {T("\xc3\xa9")}},
      {"ASIN", 0, {D(0.5)}},
      {"ATAN", 0, {D(1)}},
      {"ATAN2", 0, {D(1), D(2)}},
      {"BIT_LENGTH", 0, {T("abc ")}},
      {"BIT_LENGTH", 0, {T("\xc3\xa9")}},
      {"CEILING", 0, {D(2.1)}},
      {"CEILING", 0, {N("-2.5", 10, 1)}},
      {"CEILING", 0, {I(7)}},
      {"CEILING", 0, {D(1e10)}},
      {"CHAR", 0, {I(65)}},
      {"CHAR", 0, {I(0)}},
      {"CHAR", 0, {I(321)}},
      {"CHAR", 0, {D(66.9)}},
      {"CHARACTER_LENGTH", 0, {T("abc  ")}},
      {"CHAR_LENGTH", 0, {T("\xc3\xa9")}},
      {"CONCAT", 0, {T("ab  "), T("cd")}},
      {"CONCAT", 0, {T("ab"), T("")}},
      {"COS", 0, {D(1)}},
      {"COT", 0, {D(1)}},
      {"COT", 0, {D(0)}},
      {"DATABASE", 0, {}},
      {"DAYNAME", 0, {Dt(2024, 6, 1)}},
      {"DAYNAME", 0, {Ts(2024, 2, 29, 23, 59, 59)}},
      {"DAYOFMONTH", 0, {Ts(2024, 6, 17, 1, 2, 3)}},
      {"DAYOFWEEK", 0, {Dt(2024, 6, 1)}},
      {"DAYOFWEEK", 0, {Dt(2024, 6, 2)}},
      {"DAYOFYEAR", 0, {Dt(2000, 12, 31)}},
      {"DAYOFYEAR", 0, {Dt(2024, 2, 29)}},
      {"DEGREES", 0, {D(1)}},
      {"DEGREES", 0, {I(-3)}},
      {"DIFFERENCE", 0, {T("Smith"), T("Smyth")}},
      {"DIFFERENCE", 0, {T("Lloyd"), T("")}},
      {"EXP", 0, {D(1)}},
      {"EXTRACT", 0, {I(0), Ts(2024, 6, 17, 1, 2, 3)}, 1},
      {"EXTRACT", 0, {I(1), Dt(2024, 2, 29)}, 1},
      {"EXTRACT", 0, {I(4), Tm(10, 20, 30)}, 1},
      {"EXTRACT", 0, {I(5), Ts(2024, 6, 17, 1, 2, 3, 750000000)}, 1},
      {"EXTRACT", 0, {I(1), Ym(1, 2, false)}, 1},
      {"EXTRACT", 0, {I(3), Ds(3, 4, 5, 6, true)}, 1},
      {"FLOOR", 0, {D(-2.5)}},
      {"FLOOR", 0, {N("2.5", 10, 1)}},
      {"HOUR", 0, {Tm(10, 20, 30)}},
      {"HOUR", 0, {Ts(2024, 6, 17, 21, 2, 3)}},
      {"HOUR", 0, {Dt(2024, 6, 1)}},
      {"IFNULL", 0, {Null(), I(3)}},
      {"IFNULL", 0, {I(1), I(3)}},
      {"INSERT", 0, {T("abcdef"), I(3), I(2), T("XY")}},
      {"INSERT", 0, {T("abcdef  "), I(0), I(1), T("XY ")}},
      {"INSERT", 0, {T("abc"), I(10), I(2), T("XY")}},
      {"INSERT", 0, {T("abc"), I(-1), I(2), T("XY")}},
      {"INSERT", 0, {T("abcdef"), I(2), I(-3), T("XY")}},
      {"LCASE", 0, {T("AbC")}},
      {"LCASE",
       0,
       {T("\xc3\x84"
          "B")}},
      {"LEFT", 0, {T("abcdef"), I(2)}},
      {"LEFT", 0, {T("ab  "), I(10)}},
      {"LEFT", 0, {T("abc"), I(-1)}},
      {"LEFT", 0, {T("abc"), I(0)}},
      {"LENGTH", 0, {T("ab  ")}},
      {"LENGTH", 0, {T("   ")}},
      {"LENGTH", 0, {T("\xc3\xa9 ")}},
      {"LOCATE", 0, {T("b"), T("abcb"), I(3)}},
      {"LOCATE", 0, {T("b"), T("abcb")}},
      {"LOCATE", 0, {T("b"), T("abcb"), I(0)}},
      {"LOCATE", 0, {T("b"), T("abcb"), I(5)}},
      {"LOCATE", 0, {T(""), T("abc"), I(2)}},
      {"LOCATE", 0, {T(""), T("abc"), I(3)}},
      {"LOCATE",
       0,
       {T("b"), T("\xc3\xa9"
                  "b")}},
      {"LOCATE", 0, {T("x"), T("abc")}},
      {"LOG", 0, {D(2)}},
      {"LOG", 0, {D(0)}},
      {"LOG10", 0, {D(1000)}},
      {"LOG10", 0, {D(-1)}},
      {"LTRIM", 0, {T("  a ")}},
      {"MINUTE", 0, {Ts(2024, 6, 17, 1, 2, 3)}},
      {"MOD", 0, {I(-7), I(3)}},
      {"MOD", 0, {I(7), I(-3)}},
      {"MOD", 0, {I(5), I(0)}},
      {"MOD", 0, {Big(10000000007), I(10)}},
      {"MONTH", 0, {Dt(2024, 6, 1)}},
      {"MONTHNAME", 0, {Dt(2024, 2, 1)}},
      {"OCTET_LENGTH", 0, {T("abc")}},
      {"PI", 0, {}},
      {"POSITION", 0, {T("c"), T("abc")}},
      {"POSITION", 0, {T("b  "), T("abc")}},
      {"POSITION", 0, {T(" "), T("")}},
      {"POWER", 0, {D(2), I(10)}},
      {"POWER", 0, {D(2), D(0.5)}},
      {"POWER", 0, {D(-2), I(3)}},
      {"QUARTER", 0, {Dt(2024, 11, 1)}},
      {"RADIANS", 0, {D(180)}},
      {"RAND", 0, {I(7)}},
      {"REPEAT", 0, {T("ab "), I(3)}},
      {"REPEAT", 0, {T("ab"), I(-1)}},
      {"REPLACE", 0, {T("aXbX"), T("X"), T("yy")}},
      {"REPLACE", 0, {T("abc "), T(" "), T("x")}},
      {"RIGHT", 0, {T("abcdef  "), I(2)}},
      {"RIGHT", 0, {T("abc"), I(-1)}},
      {"ROUND", 0, {N("2.675", 10, 3), I(2)}},
      {"ROUND", 0, {D(-2.5), I(0)}},
      {"ROUND", 0, {I(1250), I(-2)}},
      {"RTRIM", 0, {T(" a  ")}},
      {"SECOND", 0, {Ts(2024, 6, 17, 1, 2, 3, 900000000)}},
      {"SECOND", 0, {Tm(1, 2, 59)}},
      {"SIGN", 0, {D(-3)}},
      {"SIGN", 0, {D(0)}},
      {"SIGN", 0, {D(NAN)}},
      {"SIGN", 0, {I(4)}},
      {"SIN", 0, {D(1)}},
      {"SOUNDEX", 0, {T("Lloyd")}},
      {"SOUNDEX", 0, {T("1abc")}},
      {"SPACE", 0, {I(3)}},
      {"SPACE", 0, {I(-2)}},
      {"SQRT", 0, {D(2)}},
      {"SQRT", 0, {D(-1)}},
      {"SUBSTR", 0, {T("abcdef"), I(2), I(3)}},
      {"SUBSTRING", 0, {T("abcdef"), I(3), I(0)}},
      {"SUBSTRING", 0, {T("abcdef"), I(5), I(10)}},
      {"SUBSTRING", 0, {T("abcdef"), I(0), I(2)}},
      {"SUBSTRING", 0, {T("abcdef"), I(-1), I(2)}},
      {"SUBSTRING", 0, {T("abcdef"), I(2), I(-1)}},
      {"SUBSTRING", 0, {T("abc  "), I(2)}},
      {"SUBSTRING", 0, {T("abc"), I(0)}},
      {"SUBSTRING", 0, {T("abc"), I(4)}},
      {"TAN", 0, {D(1)}},
      {"TIMESTAMPADD", 0, {Kw("SQL_TSI_MONTH"), I(1), Ts(2024, 1, 31, 12, 0, 0)}, 1},
      {"TIMESTAMPADD", 0, {Kw("SQL_TSI_DAY"), I(-1), Dt(2024, 3, 1)}, 1},
      {"TIMESTAMPADD", 0, {Kw("SQL_TSI_YEAR"), I(1), Dt(2024, 2, 29)}, 1},
      {"TIMESTAMPADD", 0, {Kw("SQL_TSI_QUARTER"), I(-1), Dt(2024, 5, 31)}, 1},
      {"TIMESTAMPADD", 0, {Kw("SQL_TSI_WEEK"), I(2), Dt(2024, 2, 20)}, 1},
      {"TIMESTAMPADD", 0, {Kw("SQL_TSI_HOUR"), I(25), Ts(2024, 2, 28, 0, 0, 0)}, 1},
      {"TIMESTAMPADD", 0, {Kw("SQL_TSI_MINUTE"), I(-61), Ts(2024, 3, 1, 0, 0, 0)}, 1},
      {"TIMESTAMPADD", 0, {Kw("SQL_TSI_SECOND"), I(90), Ts(2024, 12, 31, 23, 59, 0)}, 1},
      {"TIMESTAMPADD", 0, {Kw("SQL_TSI_FRAC_SECOND"), I(1500000000), Ts(2024, 1, 1, 0, 0, 0)}, 1},
      {"TIMESTAMPDIFF", 0, {Kw("SQL_TSI_DAY"), Dt(2024, 1, 1), Dt(2024, 3, 1)}, 1},
      {"TIMESTAMPDIFF",
       0,
       {Kw("SQL_TSI_DAY"), Ts(2024, 1, 1, 12, 0, 0), Ts(2024, 1, 2, 11, 59, 59)},
       1},
      {"TIMESTAMPDIFF", 0, {Kw("SQL_TSI_MONTH"), Ts(2024, 1, 31, 0, 0, 0), Dt(2024, 2, 29)}, 1},
      {"TIMESTAMPDIFF", 0, {Kw("SQL_TSI_MONTH"), Dt(2024, 1, 31), Dt(2024, 2, 28)}, 1},
      {"TIMESTAMPDIFF", 0, {Kw("SQL_TSI_MONTH"), Dt(2024, 3, 31), Dt(2024, 2, 29)}, 1},
      {"TIMESTAMPDIFF", 0, {Kw("SQL_TSI_YEAR"), Dt(2024, 2, 29), Dt(2025, 2, 28)}, 1},
      {"TIMESTAMPDIFF", 0, {Kw("SQL_TSI_QUARTER"), Dt(2025, 1, 1), Dt(2024, 3, 1)}, 1},
      {"TIMESTAMPDIFF",
       0,
       {Kw("SQL_TSI_SECOND"), Ts(2024, 1, 1, 0, 0, 1, 500000000), Ts(2024, 1, 1, 0, 0, 0)},
       1},
      {"TIMESTAMPDIFF",
       0,
       {Kw("SQL_TSI_MINUTE"), Ts(2024, 1, 1, 0, 0, 0), Ts(2024, 1, 1, 1, 30, 59)},
       1},
      {"TIMESTAMPDIFF", 0, {Kw("SQL_TSI_HOUR"), Dt(2024, 3, 2), Dt(2024, 3, 1)}, 1},
      {"TIMESTAMPDIFF", 0, {Kw("SQL_TSI_WEEK"), Dt(2024, 1, 1), Dt(2024, 1, 14)}, 1},
      {"TIMESTAMPDIFF",
       0,
       {Kw("SQL_TSI_FRAC_SECOND"), Ts(2024, 1, 1, 0, 0, 0), Ts(2024, 1, 1, 0, 0, 1, 250000000)},
       1},
      {"TRUNCATE", 0, {N("1234.567", 10, 3), I(-2)}},
      {"TRUNCATE", 0, {D(-2.7), I(0)}},
      {"UCASE", 0, {T("abc")}},
      {"UCASE",
       0,
       {T("\xc3\xa4"
          "b")}},
      {"USER", 0, {}},
      {"WEEK", 0, {Dt(2024, 6, 1)}},
      {"WEEK", 0, {Dt(2024, 1, 1)}},
      {"WEEK", 0, {Dt(2023, 12, 31)}},
      {"WEEK", 0, {Dt(2022, 1, 8)}},
      {"YEAR", 0, {Ts(1999, 12, 31, 23, 59, 59)}},
      {"BIT_LENGTH", 1, {T("ab")}},
      {"CHARACTER_LENGTH", 1, {T("ab ")}},
      {"CHAR_LENGTH", 1, {T("abc")}},
      {"LOWER", 1, {T("AbC")}},
      {"OCTET_LENGTH", 1, {T("abcd")}},
      {"POSITION", 1, {T("b "), T("abc")}},
      {"SUBSTRING", 1, {T("abcdef"), I(2), I(2)}},
      {"SUBSTRING", 1, {T("abcdef"), I(3)}},
      {"UPPER", 1, {T("abc")}},
  };
  return all;
}

// The functions that read the clock: the engine's clock and the driver's
// agree to within the time the statement takes (compared in ClockFunctions).
const char *const kClockFunctions[] = {"CURDATE",      "CURRENT_DATE",      "CURTIME",
                                       "CURRENT_TIME", "CURRENT_TIMESTAMP", "NOW"};

// Accepted differences, each with the answer PostgreSQL gives and why
// (docs/driver-postgresql-functions.md lists the same).
struct Difference {
  Case c;
  const char *engine_answer;  // the start of PostgreSQL's answer
  // Shown in the failure message when the difference changes or disappears, so it should make
  // sense on its own.
  const char *reason;
};

const std::vector<Difference> &differences() {
  // Some of the numbers behind the entries: 1700 is a leap year in the Julian calendar and not in
  // the Gregorian, so 1 March is day 31 + 28 + 1 = 60 in PostgreSQL and day 61 in the library.
  // 1500 billionths are 1.5 microseconds, which round to .000002. The double written 2.675 lies
  // just below that value, so rounding its exact value gives 2.67.
  static const std::vector<Difference> all = {
      {{"CHAR", 0, {I(200)}},
       "\xc3\x88",
       "a code of 128 to 255 gives the character of that code point: a PostgreSQL text holds "
       "only whole UTF-8 characters, where the library gives the lone byte"},
      {{"LEFT",
        0,
        {T("\xc3\xa9"
           "a"),
         I(1)}},
       "\xc3\xa9",
       "LEFT, RIGHT, SUBSTRING and INSERT count characters in PostgreSQL, bytes in the library "
       "(the same for texts of single-byte characters)"},
      {{"ROUND", 0, {D(2.675), I(2)}},
       "2.68",
       "a double is rounded at its 15-digit decimal form in PostgreSQL, at its exact binary "
       "value in the library"},
      {{"EXP", 0, {D(1000)}},
       "ERROR",
       "a result past the double range is an error in PostgreSQL, an infinity in the library"},
      {{"POWER", 0, {D(0), I(-1)}},
       "ERROR",
       "zero to a negative power is an error in PostgreSQL, an infinity in the library"},
      {{"DAYOFYEAR", 0, {Dt(1700, 3, 1)}},
       "60",
       "PostgreSQL's calendar is Gregorian for every date, the library's Julian before "
       "1752-09-14"},
      {{"EXTRACT", 0, {I(0), Tm(10, 20, 30)}, 1},
       "ERROR",
       "PostgreSQL has no date fields for a time (nor time-of-day fields for a date)"},
      {{"EXTRACT", 0, {I(3), Dt(2024, 6, 1)}, 1},
       "ERROR",
       "PostgreSQL has no date fields for a time (nor time-of-day fields for a date)"},
      {{"TIMESTAMPDIFF", 0, {Kw("SQL_TSI_SECOND"), Tm(10, 0, 0), Tm(11, 0, 0)}, 1},
       "ERROR",
       "a time is not made a timestamp on the statement's date: PostgreSQL refuses the cast"},
      {{"TIMESTAMPADD", 0, {Kw("SQL_TSI_FRAC_SECOND"), I(1500), Ts(2024, 1, 1, 0, 0, 0)}, 1},
       "2024-01-01 00:00:00.000002",
       "PostgreSQL keeps microseconds: billionths are rounded to them"},
      {{"IFNULL", 0, {T("x"), I(3)}},
       "ERROR",
       "both arguments of coalesce must have one type in PostgreSQL"},
  };
  return all;
}

// Shares one server and one connection among all its tests. Tables made by one test remain for the
// others, so each test needs table names of its own. Tests that need no server use TEST with
// another suite name and run everywhere.
class PgDialect : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without server programs nothing is started and nothing fails here; SetUp then skips each
    // test.
    if (qntest::PgServer::find_bindir().empty()) return;
    server = new qntest::PgServer();
    if (!server->start()) {
      // The message is read before the object is deleted. Clearing the pointer afterwards makes
      // SetUp fail each test and keeps TearDownTestSuite from stopping the server a second time.
      ADD_FAILURE() << server->error();
      server->stop();
      delete server;
      server = nullptr;
      return;
    }
    // The library's clock functions break the clock down in the process's
    // zone: the server works in the same one.
    setenv("TZ", "UTC", 1);
    // Setting TZ alone need not reach the time functions; tzset makes the C library read it again.
    tzset();
    PQclear(PQexec(server->conn(), "SET TimeZone = 'UTC'"));
  }
  static void TearDownTestSuite() {
    // The check guards the call of stop. It is null when the programs are missing or the start
    // failed, and deleting a null pointer does nothing.
    if (server != nullptr) server->stop();
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    // Looks for the programs again to tell two cases apart: a machine without PostgreSQL skips the
    // tests, while one whose server did not start fails them below.
    if (qntest::PgServer::find_bindir().empty())
      GTEST_SKIP() << "no PostgreSQL server programs under /usr/lib/postgresql/*/bin";
    // A fatal failure in SetUp keeps the test body from running, so the tests may use server
    // without checking it.
    ASSERT_NE(server, nullptr);
  }
};

TEST_F(PgDialect, EveryCatalogueFunctionHasACase) {
  std::set<std::string> covered;
  // The SQL-92 names get a prefix because some names are in both catalogues: a case for the ODBC
  // CHAR_LENGTH must not count as one for the SQL-92 CHAR_LENGTH.
  for (const Case &c : cases()) covered.insert(std::string(c.sql92 ? "92:" : "") + c.name);
  for (const char *name : kClockFunctions) covered.insert(name);
  covered.insert("CONVERT");  // ConvertIsACast
// The catalogue lists are macros that apply the given macro to each row, so a function added to a
// catalogue without a case fails here under its name.
#define QN_EXPECT_ROW(name, id) EXPECT_TRUE(covered.count(#name)) << #name;
#define QN_EXPECT_ROW92(name, id) EXPECT_TRUE(covered.count("92:" #name)) << #name;
  QN_FUNCTION_ROWS(QN_EXPECT_ROW)
  QN_SQL92_FUNCTION_ROWS(QN_EXPECT_ROW92)
#undef QN_EXPECT_ROW
#undef QN_EXPECT_ROW92
}

// Each case runs as given and once more with each argument in turn the NULL
// literal (keywords and fields excepted).
TEST_F(PgDialect, FunctionsOnLiteralsGiveWhatExecuteFunctionGives) {
  // One argument is null at a time. LOCATE with three arguments becomes four variants, and
  // TIMESTAMPADD becomes three because its keyword stays.
  std::vector<Case> variants;
  for (const Case &c : cases()) {
    variants.push_back(c);
    // Starts after the fixed arguments: a NULL in place of a keyword or field number would be
    // another call altogether and not a null value. A function without arguments adds no variant.
    for (size_t i = (size_t)c.fixed_leading; i < c.args.size(); i++) {
      Case v = c;
      v.args[i] = Null();
      variants.push_back(v);
    }
  }
  for (const Case &c : variants) {
    // A tree for each variant, since the nodes made for one call are used for its print and its
    // library call and then no longer.
    Tree t;
    std::vector<node_header *> nodes;
    node_header *f = call(t, c, &nodes);
    Printed p = pg_print(f);
    // A failed print ends the test, as there is no statement to run. Differing answers below are
    // gathered with EXPECT, so one run lists them all.
    ASSERT_EQ(p.rc, 0) << c.name << ": " << p.text;
    std::string engine = run_on_server(p.text);
    bool is_double = false;
    std::string library = run_in_library(c, nodes, &is_double);
    EXPECT_TRUE(same_answer(library, is_double, engine))
        << c.name << " printed as" << p.text << "\n  library: " << library
        << "\n  engine:  " << engine;
  }
}

TEST_F(PgDialect, AcceptedDifferencesAreTheDocumentedOnes) {
  // Each entry is held to both of its claims: the server still answers as listed, and the library
  // still disagrees. An entry that fails the second has become an ordinary case and belongs in
  // cases().
  for (const Difference &d : differences()) {
    Tree t;
    std::vector<node_header *> nodes;
    node_header *f = call(t, d.c, &nodes);
    Printed p = pg_print(f);
    ASSERT_EQ(p.rc, 0) << d.c.name;
    std::string engine = run_on_server(p.text);
    bool is_double = false;
    std::string library = run_in_library(d.c, nodes, &is_double);
    // A search backwards from position 0 can match only at the start, so this tests a prefix.
    // "ERROR" thus stands for an error of any wording.
    EXPECT_EQ(engine.rfind(d.engine_answer, 0), 0u)
        << d.c.name << " printed as" << p.text << ": " << engine << " (" << d.reason << ")";
    // For an entry that lists "ERROR" this also requires that the library gives a value, since two
    // errors would count as agreement.
    EXPECT_FALSE(same_answer(library, is_double, engine))
        << d.c.name << " no longer differs: " << library << " (" << d.reason << ")";
  }
}

TEST_F(PgDialect, ClockFunctionsReadTheEnginesClock) {
  for (const char *name : kClockFunctions) {
    Tree t;
    Case c{name, 0, {}};
    std::vector<node_header *> nodes;
    Printed p = pg_print(call(t, c, &nodes));
    ASSERT_EQ(p.rc, 0) << name;
    std::string engine = run_on_server(p.text);
    bool is_double = false;
    std::string library = run_in_library(c, nodes, &is_double);
    // Equal lengths are checked first because the length picks the format below: 10 characters for
    // a date, 8 for a time, otherwise a timestamp. A fraction or a zone offset in the server's
    // text would make it longer and fail here.
    ASSERT_EQ(engine.size(), library.size()) << name << ": " << engine << " / " << library;
    // The same form; the two clocks are read a moment apart, so the value
    // is compared to the minute (a date to the day).
    struct tm a {
    }, b{};
    const char *format = library.size() == 10  ? "%Y-%m-%d"
                         : library.size() == 8 ? "%H:%M:%S"
                                               : "%Y-%m-%d %H:%M:%S";
    ASSERT_NE(strptime(engine.c_str(), format, &a), nullptr) << engine;
    ASSERT_NE(strptime(library.c_str(), format, &b), nullptr) << library;
    // Both structs start out zeroed, so for a time alone the date fields are the same on both
    // sides and the difference is that of the times. timegm reads both as UTC and leaves the
    // process's zone out of it.
    double apart = std::fabs(difftime(timegm(&a), timegm(&b)));
    // One clock may be read just before midnight and the other just after: 23:59:59 and 00:00:01
    // are 86398 seconds apart as written, and 2 after this line.
    if (library.size() == 8) apart = std::fmin(apart, 86400 - apart);  // times wrap at midnight
    // Two dates may be one day apart, for a midnight between the two readings. Times and
    // timestamps may differ by up to 120 seconds.
    EXPECT_LE(apart, library.size() == 10 ? 86400 : 120)
        << name << ": " << engine << " / " << library;
  }
}

TEST_F(PgDialect, ConvertIsACast) {
  // CONVERT is checked against fixed texts and not against execute_function, because its second
  // argument is a type name and not a value. The expected texts are the server's own output, such
  // as "t" for a true boolean.
  struct Conversion {
    Arg value;
    const char *type, *expected;
  } conversions[] = {
      {I(5), "SQL_VARCHAR", "5"},
      {T("12"), "SQL_INTEGER", "12"},
      {N("2.50", 10, 2), "SQL_NUMERIC", "2.5"},
      {I(7), "SQL_DOUBLE", "7"},
      {Ts(2024, 1, 31, 10, 0, 0), "SQL_DATE", "2024-01-31"},
      {Dt(2024, 1, 31), "SQL_TIMESTAMP", "2024-01-31 00:00:00"},
      {T("2024-01-31 10:20:30"), "SQL_TYPE_TIME", "10:20:30"},
      {Null(), "SQL_INTEGER", "NULL"},
      {I(1), "SQL_BIT", "t"},
  };
  for (const Conversion &c : conversions) {
    Tree t;
    Printed p = pg_print(call(t, {"CONVERT", 0, {c.value, Column(c.type)}}));
    ASSERT_EQ(p.rc, 0) << c.type;
    EXPECT_EQ(run_on_server(p.text), c.expected) << p.text;
  }
  Tree t;
  // An unknown type name is refused while printing, before any statement reaches the server.
  EXPECT_EQ(pg_print(call(t, {"CONVERT", 0, {I(1), Column("SQL_NOSUCHTYPE")}})).rc,
            QN_PG_PRINT_UNSUPPORTED);
}

// Literals of each kind print as PostgreSQL reads the same value back.
TEST_F(PgDialect, LiteralsReadBackAsTheirValues) {
  Tree t;
  Value *bin = t.value(VT_BINARY);
  // A NUL, a byte above 127, a quote and a backslash: the first would cut the value short if it
  // were read as a C string, and the last two would break a literal that did not write them in
  // hex. Static because the node keeps a pointer to the bytes.
  static char bytes[] = {'\x00', '\xab', '\'', '\\'};
  bin->data.string_value = bytes;
  bin->length = bin->data_size = 4;
  // No bytes and no length are set, to show that an empty value still prints as a binary literal
  // and not as NULL.
  Value *empty = t.value(VT_BINARY);
  struct Literal {
    node_header *node;
    const char *expected;
  } literals[] = {
      {Dt(2024, 2, 29)(t), "2024-02-29"},
      {Tm(23, 59, 58)(t), "23:59:58"},
      {Ts(2024, 1, 31, 10, 20, 30, 500000000)(t), "2024-01-31 10:20:30.5"},
      {Tree::h(bin), "\\x00ab275c"},
      {Tree::h(empty), "\\x"},
      {Ym(1, 2, false)(t), "1 year 2 mons"},
      {Ym(1, 2, true)(t), "-1 years -2 mons"},
      {Ds(3, 4, 5, 6, false)(t), "3 days 04:05:06"},
      {Ds(3, 4, 5, 6, true)(t), "-3 days -04:05:06"},
      {D(0.1)(t), "0.1"},
      {D(-1e300)(t), "-1e+300"},
      {D(INFINITY)(t), "Infinity"},
      {T("O'Brien \\ \xc3\xa9")(t), "O'Brien \\ \xc3\xa9"},
  };
  for (const Literal &l : literals) {
    Printed p = pg_print(l.node);
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(run_on_server(p.text), l.expected) << p.text;
  }
  // A double keeps its type.
  EXPECT_EQ(run_on_server("pg_typeof(" + pg_print(D(2.5)(t)).text + ")"), "double precision");
}

TEST_F(PgDialect, DataTypesAreTheEnginesNames) {
  // The columns show which modifiers are kept. A length is dropped where bytea takes none, a
  // precision of 9 becomes 6, the most PostgreSQL has, and an interval keeps the precision of its
  // seconds and loses that of its leading field.
  struct TypeCase {
    intptr_t sql_type, length, seconds;
    const char *expected;
  } types[] = {
      {SQL_DOUBLE, 0, 0, "double precision"},
      {SQL_FLOAT, 0, 0, "double precision"},
      {SQL_LONGVARCHAR, 0, 0, "text"},
      {SQL_LONGVARBINARY, 0, 0, "bytea"},
      {SQL_VARBINARY, 16, 0, "bytea"},
      {SQL_BINARY, 4, 0, "bytea"},
      {SQL_BIT, 0, 0, "boolean"},
      {SQL_TINYINT, 0, 0, "smallint"},
      {SQL_TYPE_TIMESTAMP, 0, 0, "timestamp without time zone"},
      {SQL_TIMESTAMP, 3, 0, "timestamp(3) without time zone"},
      {SQL_TYPE_TIME, 9, 0, "time(6) without time zone"},
      {SQL_VARCHAR, 10, 0, "character varying(10)"},
      {SQL_INTERVAL_YEAR_TO_MONTH, 2, 0, "interval year to month"},
      {SQL_INTERVAL_DAY_TO_SECOND, 3, 2, "interval day to second(2)"},
  };
  // Declared in a table, where PostgreSQL keeps each type's modifiers.
  Tree t;
  std::string columns;
  int n = 0;
  for (const TypeCase &c : types) {
    Printed p = pg_print(t.data_type(c.sql_type, c.length, c.seconds));
    ASSERT_EQ(p.rc, 0);
    // Builds "c0 type, c1 type, ..." with the printed type as it comes; its text brings the blank
    // that parts it from the column name. The number in the name is the index in types, which the
    // queries below rely on.
    columns += (n ? ", c" : "c") + std::to_string(n) + p.text;
    n++;
  }
  // The check is fatal because each query below reads this table.
  ASSERT_EQ(run_command("CREATE TABLE types_t (" + columns + ")"), "");
  for (size_t i = 0; i < sizeof types / sizeof types[0]; i++)
    EXPECT_EQ(run_on_server("format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = "
                            "'types_t'::regclass AND attname = 'c" +
                            std::to_string(i) + "'"),
              types[i].expected)
        << columns;
  // NUMERIC(p,s) is kept as written.
  auto *cast = t.make<node_cast_expression>(NODE_CAST_EXPRESSION);
  // The operand is a text, so 1.005 reaches numeric(10,2) as an exact decimal and its half rounds
  // up to 1.01. Were the precision and scale lost in print, the answer would be 1.005.
  cast->operand = T("1.005")(t);
  auto *type = reinterpret_cast<node_data_type *>(t.data_type(SQL_NUMERIC));
  type->precision_scale = t.precision_scale(10, 2);
  cast->data_type = Tree::h(type);
  EXPECT_EQ(run_on_server(pg_print(cast).text), "1.01");
}

// Names print as PostgreSQL reads them: unquoted ones fold to lower case, a
// reserved one is quoted in lower case, a quoted one keeps its case.
TEST_F(PgDialect, NamesKeepTheirMeaning) {
  // Each column holds a different number, so the value read tells which column the printed name
  // reached. Without its quotes, user would be PostgreSQL's expression for the current user and
  // give a name and not 1.
  ASSERT_EQ(run_command("CREATE TABLE names_t (\"user\" integer, \"Mixed\" integer, plain "
                        "integer); INSERT INTO names_t VALUES (1, 2, 3)"),
            "");
  Tree t;
  struct NameCase {
    node_header *id;
    const char *printed, *value;
  } names[] = {
      {t.id("USER"), "\"user\"", "1"},
      {t.id("Mixed", true), "\"Mixed\"", "2"},
      {t.id("PLAIN"), "PLAIN", "3"},
  };
  for (const NameCase &n : names) {
    auto *c = t.make<node_column_name>(NODE_COLUMN_NAME);
    c->column = n.id;
    Printed p = pg_print(c);
    // Looked for inside the text, so blanks printed around the name do not matter; the query below
    // proves that the whole text works.
    EXPECT_NE(p.text.find(n.printed), std::string::npos) << p.text;
    EXPECT_EQ(run_on_server(p.text + " FROM names_t"), n.value) << p.text;
  }
}

// A function PostgreSQL has no expression for is computed by the driver
// when its arguments are literals, and refused otherwise; a computation
// that fails stops the print with its own code.
TEST(PgDialectPrint, FunctionsWithoutAnExpressionNeedLiterals) {
  // Two ways to stop. A call with an argument known only to the server is unsupported, and so is
  // an unknown keyword. EXTRACT here has literals alone, so the driver computes it, and the
  // failure of that computation gives the other code.
  struct Refusal {
    Case c;
    int rc;
  } refusals[] = {
      {{"SOUNDEX", 0, {Column("name")}}, QN_PG_PRINT_UNSUPPORTED},
      {{"DIFFERENCE", 0, {T("Smith"), Param(1)}}, QN_PG_PRINT_UNSUPPORTED},
      {{"RAND", 0, {Column("seed")}}, QN_PG_PRINT_UNSUPPORTED},
      {{"TIMESTAMPADD", 0, {Kw("SQL_TSI_CENTURY"), I(1), Column("d")}}, QN_PG_PRINT_UNSUPPORTED},
      {{"EXTRACT", 0, {I(2), Ym(1, 2, false)}}, QN_PG_PRINT_EVALUATION_FAILED},
      {{"CURTIME", 0, {Param(1)}}, QN_PG_PRINT_UNSUPPORTED},
  };
  for (const Refusal &r : refusals) {
    Tree t;
    EXPECT_EQ(pg_print(call(t, r.c)).rc, r.rc) << r.c.name;
  }
  // The stop code leaves the rest of the statement unprinted.
  Tree t;
  // The integer 1 stands after the refused call, so a 1 in the text would show that printing went
  // on past the stop.
  node_header *sum = t.op(QN_OP_PLUS, call(t, {"SOUNDEX", 0, {Column("name")}}), t.integer(1));
  Printed p = pg_print(sum);
  EXPECT_EQ(p.rc, QN_PG_PRINT_UNSUPPORTED);
  EXPECT_EQ(p.text.find('1'), std::string::npos) << p.text;
  // Computed: a typed literal in the text, no call.
  EXPECT_EQ(pg_print(call(t, {"SOUNDEX", 0, {T("Lloyd")}})).text, " CAST( 'L430' AS text) ");
  EXPECT_EQ(pg_print(call(t, {"DIFFERENCE", 0, {T("Smith"), T("Smyth")}})).text,
            " CAST( 0 AS integer) ");
  // A null literal can be computed as well. The result keeps its type through the cast, so the
  // statement around it sees a text and not an untyped NULL.
  EXPECT_EQ(pg_print(call(t, {"SOUNDEX", 0, {Null()}})).text, " CAST( NULL AS text) ");
}

// Literals and types without a server: the exact texts.
TEST(PgDialectPrint, LiteralsAndTypesAsPostgresqlWritesThem) {
  Tree t;
  Value *bin = t.value(VT_BINARY);
  static char bytes[] = {'\x01', '\xfe'};
  bin->data.string_value = bytes;
  bin->length = bin->data_size = 2;
  // The expected texts are looked for inside the printed ones, so blanks matter where an entry
  // shows them. A negative interval prints as the negation of a positive one, in parentheses, so
  // that the sign covers all of its fields.
  const std::pair<node_header *, const char *> printed[] = {
      {Dt(2024, 1, 31)(t), "DATE '2024-01-31'"},
      {Tm(10, 20, 30)(t), "TIME '10:20:30'"},
      {Ts(2024, 2, 29, 23, 59, 59, 250000000)(t), "TIMESTAMP '2024-02-29 23:59:59.25'"},
      {Tree::h(bin), "'\\x01FE'::bytea"},
      {Ym(1, 2, false)(t), "INTERVAL '1-02' YEAR TO MONTH"},
      {Ds(3, 4, 5, 6, true)(t), " ( - INTERVAL '3 04:05:06' DAY TO SECOND ) "},
      {D(2.5)(t), " CAST( 2.5 AS double precision) "},
      {D(NAN)(t), " CAST( 'NaN' AS double precision) "},
      {t.data_type(SQL_DOUBLE), " double precision "},
      {t.data_type(SQL_LONGVARBINARY), " bytea "},
      {t.data_type(SQL_BIT), " boolean "},
      {t.data_type(SQL_TYPE_TIMESTAMP, 9), " timestamp(6) "},
      {t.data_type(SQL_INTERVAL_DAY_TO_SECOND, 2, 3), " interval day to second(3) "},
  };
  for (const auto &[node, text] : printed) {
    Printed p = pg_print(node);
    EXPECT_EQ(p.rc, 0);
    EXPECT_NE(p.text.find(text), std::string::npos) << p.text << " / " << text;
  }
}

// A form that reads an argument twice computes it once: each parameter
// marker is written once, so the statement keeps its parameter count.
TEST(PgDialectPrint, EachParameterIsWrittenOnce) {
  // These are forms whose PostgreSQL expression may need an argument more than once. A marker
  // written twice would ask the application for a parameter it never bound.
  const Case calls[] = {
      {"SIGN", 0, {Param(1)}},
      {"LOCATE", 0, {Param(1), Param(2), Param(3)}},
      {"INSERT", 0, {Param(1), Param(2), Param(3), Param(4)}},
      {"SUBSTRING", 0, {Param(1), Param(2), Param(3)}},
      {"WEEK", 0, {Param(1)}},
      {"TIMESTAMPDIFF", 0, {Kw("SQL_TSI_MONTH"), Param(1), Param(2)}, 1},
  };
  for (const Case &c : calls) {
    Tree t;
    Printed p = pg_print(call(t, c));
    ASSERT_EQ(p.rc, 0) << c.name;
    size_t markers = 0;
    for (char ch : p.text) markers += ch == '?';
    // The keyword is an argument but writes no marker, so it is taken off: TIMESTAMPDIFF has three
    // arguments and two markers.
    EXPECT_EQ(markers, c.args.size() - (size_t)c.fixed_leading) << p.text;
  }
}

// Parameters arrive as typed libpq parameters (int4, int8, float8, numeric,
// text, date, time, timestamp): every form takes them as they come.
TEST_F(PgDialect, FormsTakeTypedParameters) {
  // The type numbers PostgreSQL gives its built-in types. PQexecParams is told them outright, so
  // the server does not infer the types from the expression, which could hide a form that does not
  // fit.
  constexpr Oid kInt4 = 23, kInt8 = 20, kFloat8 = 701, kNumeric = 1700, kText = 25, kDate = 1082,
                kTime = 1083, kTimestamp = 1114;
  // types and values run in parallel with the markers and must have the same length, as libpq
  // reads one entry of each per parameter. A null pointer in values is an SQL NULL. Several rows
  // show that a fraction is dropped where a whole number is wanted: LEFT with 2.7 gives two
  // characters, and POWER of 2 and 3.9 gives 2 cubed, 8.
  struct Typed {
    Case c;
    std::vector<Oid> types;
    std::vector<const char *> values;
    const char *expected;
  } typed[] = {
      {{"LOCATE", 0, {Param(1), Param(2), Param(3)}},
       {kText, kText, kInt4},
       {"b", "abcb", "3"},
       "4"},
      {{"SIGN", 0, {Param(1)}}, {kFloat8}, {"-2.5"}, "-1"},
      {{"ABS", 0, {Param(1)}}, {kInt8}, {"-5000000000"}, "5000000000"},
      {{"MOD", 0, {Param(1), Param(2)}}, {kInt8, kInt4}, {"10000000007", "10"}, "7"},
      {{"CEILING", 0, {Param(1)}}, {kNumeric}, {"2.25"}, "3"},
      {{"ROUND", 0, {Param(1), Param(2)}}, {kNumeric, kInt4}, {"2.675", "2"}, "2.68"},
      {{"POWER", 0, {Param(1), Param(2)}}, {kFloat8, kFloat8}, {"2", "3.9"}, "8"},
      {{"CONCAT", 0, {Param(1), Param(2)}}, {kText, kText}, {"ab ", "cd"}, "abcd"},
      {{"LENGTH", 0, {Param(1)}}, {kText}, {"ab  "}, "2"},
      {{"SUBSTRING", 0, {Param(1), Param(2), Param(3)}},
       {kText, kInt4, kInt4},
       {"abcdef", "2", "3"},
       "bcd"},
      {{"INSERT", 0, {Param(1), Param(2), Param(3), Param(4)}},
       {kText, kInt4, kInt4, kText},
       {"abcdef", "3", "2", "XY"},
       "abXYef"},
      {{"LEFT", 0, {Param(1), Param(2)}}, {kText, kFloat8}, {"abcdef", "2.7"}, "ab"},
      {{"DAYOFWEEK", 0, {Param(1)}}, {kDate}, {"2024-06-01"}, "7"},
      {{"WEEK", 0, {Param(1)}}, {kTimestamp}, {"2024-06-01 10:00:00"}, "22"},
      {{"HOUR", 0, {Param(1)}}, {kTime}, {"10:20:30"}, "10"},
      {{"SECOND", 0, {Param(1)}}, {kTimestamp}, {"2024-06-01 10:20:30.9"}, "30"},
      {{"TIMESTAMPADD", 0, {Kw("SQL_TSI_MONTH"), Param(1), Param(2)}, 1},
       {kInt4, kDate},
       {"1", "2024-01-31"},
       "2024-02-29 00:00:00"},
      {{"TIMESTAMPDIFF", 0, {Kw("SQL_TSI_MONTH"), Param(1), Param(2)}, 1},
       {kTimestamp, kDate},
       {"2024-01-31 00:00:00", "2024-02-29"},
       "1"},
      {{"TIMESTAMPDIFF", 0, {Kw("SQL_TSI_HOUR"), Param(1), Param(2)}, 1},
       {kDate, kTimestamp},
       {"2024-01-01", "2024-01-02 01:59:59"},
       "25"},
      {{"TIMESTAMPADD", 0, {Kw("SQL_TSI_FRAC_SECOND"), Param(1), Param(2)}, 1},
       {kInt4, kTimestamp},
       {"500000000", "2024-01-01 00:00:00"},
       "2024-01-01 00:00:00.5"},
      {{"IFNULL", 0, {Param(1), Param(2)}}, {kInt4, kInt4}, {nullptr, "3"}, "3"},
  };
  for (const Typed &c : typed) {
    Tree t;
    Printed p = pg_print(call(t, c.c));
    ASSERT_EQ(p.rc, 0) << c.c.name;
    std::string numbered;
    int n = 0;
    // libpq wants $1, $2 and so on in place of question marks. They are numbered from left to
    // right through the text, so the first type and value go to the first marker printed,
    // whichever argument it came from.
    for (char ch : p.text) numbered += ch == '?' ? "$" + std::to_string(++n) : std::string(1, ch);
    // Besides checking the print, this keeps PQexecParams from reading past the end of types,
    // since n is the count it is given.
    ASSERT_EQ((size_t)n, c.types.size()) << p.text;
    // Null lengths and formats mean that the values are sent as text, and the final 0 asks for the
    // result as text, which is what the expected strings are compared with.
    PGresult *res = PQexecParams(server->conn(), ("SELECT " + numbered).c_str(), n, c.types.data(),
                                 c.values.data(), nullptr, nullptr, 0);
    ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK)
        << c.c.name << ": " << PQresultErrorMessage(res) << numbered;
    EXPECT_STREQ(PQgetvalue(res, 0, 0), c.expected) << c.c.name << ":" << numbered;
    PQclear(res);
  }
}

TEST(PgEscapes, RenamesOnlyWhatARenameKeeps) {
  // Fatal, because the lines below call through this pointer.
  ASSERT_NE(qn_pg_escapes.function_name, nullptr);
  EXPECT_STREQ(qn_pg_escapes.function_name("UCASE", nullptr), "upper");
  EXPECT_STREQ(qn_pg_escapes.function_name("LCASE", nullptr), "lower");
  EXPECT_STREQ(qn_pg_escapes.function_name("IFNULL", nullptr), "coalesce");
  // The ODBC LOG is the natural logarithm, while PostgreSQL's log is to base 10, so keeping the
  // name would change the result without an error.
  EXPECT_STREQ(qn_pg_escapes.function_name("LOG", nullptr), "ln");
  // Different arguments or results: kept as written.
  EXPECT_EQ(qn_pg_escapes.function_name("LOCATE", nullptr), nullptr);
  // A null pointer means that there is no other name to use. LENGTH leaves trailing blanks out of
  // the count, so "ab  " gives 2 where PostgreSQL's length gives 4, and a new name alone could not
  // make up for that.
  EXPECT_EQ(qn_pg_escapes.function_name("LENGTH", nullptr), nullptr);
  EXPECT_EQ(qn_pg_escapes.function_name("SOUNDEX", nullptr), nullptr);
  // DATE '...', TIME '...' and TIMESTAMP '...' are PostgreSQL's own.
  EXPECT_EQ(qn_pg_escapes.literal_affixes, nullptr);
}

}  // namespace
