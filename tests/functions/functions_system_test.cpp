// The system and conversion functions: DATABASE and USER from the
// connection, IFNULL's lazy evaluation through the context's callback, and
// CONVERT's missing result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "functions/functions_fixture.h"
#include "internal/exec_error.h"
#include "internal/memory_impl.h"
#include "internal/sysalloc.h"
#include "qnsupp/connstr.h"
#include "qnsupp/functions.h"

namespace {

using Handler = qn_function_handler;

// What the evaluate callback was asked, in order.
struct Evaluation {
  // The argument node as the handler passed it, before evaluation; the tests compare it by
  // address.
  void *node;
  // The three words are stored as received, which lets the tests tell the first argument's call,
  // given the handler's own extra words, from the second's, given zeros.
  intptr_t word1;
  void *word2;
  intptr_t word3;
};

class SystemFunctions : public qntest::FunctionFixture {
 protected:
  // The callback is a static function without a fixture pointer, so current has to be set before a
  // handler evaluates anything. The attribute list is initialised here because the tests parse
  // connection strings into it.
  void SetUp() override {
    FunctionFixture::SetUp();
    init_con_str(&connection.connect_attributes);
    ctx.evaluate = &SystemFunctions::evaluate;
    current = this;
  }
  void TearDown() override {
    // Cleared before the base is torn down, so the static pointer does not outlive the fixture it
    // refers to.
    current = nullptr;
    FunctionFixture::TearDown();
  }

  void expect_text(Value *r, const char *text) {
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->value_type, VT_CHAR);
    EXPECT_EQ(r->null_indicator, 0);
    ASSERT_NE(r->data.string_value, nullptr);
    EXPECT_STREQ(r->data.string_value, text);
    EXPECT_EQ(r->length, static_cast<int32_t>(std::strlen(text)));
  }

  // A NULL from these handlers still holds an empty, terminated string and length 0, so a reader
  // that ignores the indicator finds a valid text.
  void expect_null_text(Value *r) {
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->value_type, VT_CHAR);
    EXPECT_EQ(r->null_indicator, SQL_NULL_DATA);
    EXPECT_EQ(r->length, 0);
    ASSERT_NE(r->data.string_value, nullptr);
    EXPECT_STREQ(r->data.string_value, "");
  }

  // The callback: a node stands for itself (the argument nodes here are
  // value nodes), except nodes listed in results, which evaluate to the
  // value given there, and fail_on, whose evaluation takes the error exit.
  static Value *evaluate(void *node, ExecContext *c, intptr_t w1, void *w2, intptr_t w3) {
    // Recorded before the possible failure, so an evaluation that takes the error exit still
    // counts as asked.
    current->asked.push_back({node, w1, w2, w3});
    // Does not come back: control returns to the enclosing run_guarded, and the lookup below is
    // not reached.
    if (node == current->fail_on) qn::eval_error_exit(c, "ODBC3.0", "42000", "%s", "bad operand");
    for (auto &r : current->results)
      if (r.first == node) return r.second;
    return static_cast<Value *>(node);
  }

  std::vector<Evaluation> asked;
  // The first entry for a node wins, so a test that goes through several cases has to empty the
  // list between them. A null value stands for an evaluation that yields nothing.
  std::vector<std::pair<void *, Value *>> results;
  void *fail_on = nullptr;

 private:
  static SystemFunctions *current;
};

SystemFunctions *SystemFunctions::current = nullptr;

TEST_F(SystemFunctions, DatabaseIsACopyOfTheConnectionsDatabase) {
  char name[] = "sales";
  connection.database_name = name;
  Value *r = call(func_database, {});
  expect_text(r, "sales");
  // The address must differ, as equal text alone would also pass if the result pointed into the
  // connection.
  EXPECT_NE(r->data.string_value, name);

  connection.database_name = nullptr;
  expect_null_text(call(func_database, {}));
}

// The key is found in any letter case and at any place in the string. An empty UID is an empty
// text, while a missing one is NULL.
TEST_F(SystemFunctions, UserIsTheUidOfTheConnectionString) {
  struct Case {
    const char *connect;
    const char *expected;  // null: NULL
  } cases[] = {
      {"DSN=x;UID=report_user;PWD=secret", "report_user"},
      {"DSN=x;uid=report_user", "report_user"},
      {"Uid=report_user;DSN=x", "report_user"},
      {"DSN=x;UID=;PWD=p", ""},
      {"DSN=x;PWD=p", nullptr},
      {"", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.connect);
    // The same attribute list is filled again for each case, so parsing has to drop the old
    // entries: the case without a UID follows one that has it and must still give NULL.
    parse_connection_string(&connection.connect_attributes, memory, c.connect, SQL_NTS, 0);
    Value *r = call(func_user, {});
    if (c.expected)
      expect_text(r, c.expected);
    else
      expect_null_text(r);
  }
}

// The two handlers word the failure of their result text differently, so each case brings its own
// message.
TEST_F(SystemFunctions, TextsThatCannotBeAllocatedAreMemoryErrors) {
  char name[] = "sales";
  connection.database_name = name;
  parse_connection_string(&connection.connect_attributes, memory, "UID=u", SQL_NTS, 0);
  struct Case {
    Handler h;
    const char *message;
  } cases[] = {{func_database, "Memory allocation error zimp"},
               {func_user, "Memory allocation error"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    bool saw_error = false;
    qntest::sweep_alloc_failures([&](long) {
      // Empties the cache so that the result node needs a real allocation and can be hit by the
      // sweep.
      qn::mem_cache_drain();
      const int before = header->record_count;
      int jumped = 0;
      Value *r = call(c.h, {}, &jumped);
      if (jumped) {
        EXPECT_EQ(ctx.return_code, SQL_ERROR);
        // Every later allocation fails as well, so the record may be
        // missing; when it is there it names the failure.
        if (header->record_count > before) {
          EXPECT_EQ(last_sqlstate(), "HY001");
          const std::string text = last_message();
          // Only the tail is compared, since the message begins with the origin in brackets.
          EXPECT_EQ(text.substr(text.size() - std::strlen(c.message)), c.message);
        }
        saw_error = true;
        return false;
      }
      // Just a call that returned a node counts as success. An exit and a failed result node both
      // report false.
      return r != nullptr;
    });
    EXPECT_TRUE(saw_error);
  }
}

TEST_F(SystemFunctions, IfNullReturnsTheFirstValueWithoutEvaluatingTheSecond) {
  Value *one = num(1);
  Value *x = num(99);
  int marker = 0;
  // Called directly and not through call, because the test chooses the extra words, 7 and the
  // marker's address, and expects them to reach the callback unchanged.
  Value *args[] = {one, x};
  Value *volatile r = nullptr;
  ASSERT_EQ(run_guarded([&] { r = func_ifnull(&ctx, 2, args, 7, &marker, nullptr); }), 0);
  EXPECT_EQ(r, one) << "the very node the evaluation returned";
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].node, one);
  EXPECT_EQ(asked[0].word1, 7);
  EXPECT_EQ(asked[0].word2, &marker);
  EXPECT_EQ(asked[0].word3, 0);
}

// The second argument is evaluated with 0 and null, not with the words given to the handler. Its
// value is the result even when it is NULL itself, so IFNULL(NULL, NULL) returns the second's node
// with its own type, VT_DOUBLE here.
TEST_F(SystemFunctions, IfNullEvaluatesTheSecondOnlyForANullFirst) {
  int marker = 0;
  struct Case {
    const char *what;
    Value *first_value;  // what the first argument evaluates to
    bool second_null;
  } cases[] = {
      {"IFNULL(NULL, 2)", null_of(VT_INTEGER), false},
      {"IFNULL(NULL, NULL): the second's NULL value", null_of(VT_INTEGER), true},
      {"the NULL literal counts as NULL", make(VT_NULL), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    asked.clear();
    results.clear();
    // This node is not NULL itself. Only the value listed for it in results is, so a handler that
    // looked at the node without evaluating it would fail.
    Value *expr = make(VT_INTEGER);  // an expression node
    Value *second = c.second_null ? null_of(VT_DOUBLE) : num(2);
    results.push_back({expr, c.first_value});
    Value *args[] = {expr, second};
    Value *volatile r = nullptr;
    ASSERT_EQ(run_guarded([&] { r = func_ifnull(&ctx, 2, args, 1, &marker, nullptr); }), 0);
    EXPECT_EQ(r, second);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].node, expr);
    EXPECT_EQ(asked[0].word1, 1);
    EXPECT_EQ(asked[0].word2, &marker);
    EXPECT_EQ(asked[1].node, second);
    EXPECT_EQ(asked[1].word1, 0);
    EXPECT_EQ(asked[1].word2, nullptr);
    EXPECT_EQ(asked[1].word3, 0);
  }
}

// A null pointer from the evaluation is not a NULL value: it ends the call with no result instead
// of moving on to the second argument. Too few arguments or a missing callback give the same
// outcome.
TEST_F(SystemFunctions, IfNullWithoutAFirstValueHasNoResult) {
  Value *expr = num(1);
  results.push_back({expr, nullptr});
  EXPECT_EQ(call(func_ifnull, {expr, num(2)}), nullptr);
  EXPECT_EQ(asked.size(), 1u) << "the second argument is not evaluated";

  asked.clear();
  EXPECT_EQ(call(func_ifnull, {num(1)}), nullptr) << "too few arguments";
  EXPECT_TRUE(asked.empty());

  ctx.evaluate = nullptr;
  EXPECT_EQ(call(func_ifnull, {num(1), num(2)}), nullptr);
}

// The handler adds nothing to an error raised during evaluation: the record keeps its state 42000
// and the second argument is left alone.
TEST_F(SystemFunctions, IfNullPassesEvaluationErrorsThrough) {
  Value *expr = num(1);
  fail_on = expr;
  int jumped = 0;
  call(func_ifnull, {expr, num(2)}, &jumped);
  EXPECT_EQ(jumped, -1);
  EXPECT_EQ(last_sqlstate(), "42000");
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(SystemFunctions, OnlyIfNullRunsWhenAskedForIfNullOnly) {
  Value *expr = make(VT_INTEGER);
  results.push_back({expr, null_of(VT_INTEGER)});
  Value *two = num(2);
  Value *args[] = {expr, two};
  int marker = 0;
  Value *volatile r = nullptr;
  ASSERT_EQ(run_guarded([&] {
              // The 1 restricts the call to IFNULL and is also handed on, with the marker, as the
              // first evaluation's words.
              r = execute_function(sql92_get_function_info(28), &ctx, 2, args, 1, &marker);
            }),
            0);
  EXPECT_EQ(r, two);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].word1, 1);
  EXPECT_EQ(asked[0].word2, &marker);

  // DATABASE would have a result, but is not run.
  char name[] = "sales";
  connection.database_name = name;
  EXPECT_EQ(execute_function(sql92_get_function_info(17), &ctx, 0, args, 1, nullptr), nullptr);
}

TEST_F(SystemFunctions, ConvertHasNoResultAndAllocatesNothing) {
  Value *v = num(5);
  Value *t = num(SQL_VARCHAR);
  qn::alloc_fail_clear();
  // Taken after the two argument nodes are made, so a change could come only from the handler.
  const long before = qn::alloc_attempts();
  EXPECT_EQ(call(func_convert, {v, t}), nullptr);
  EXPECT_EQ(qn::alloc_attempts(), before);
  EXPECT_EQ(header->record_count, 0);
}

TEST_F(SystemFunctions, NoResultNodeGivesNullAndReportsNoMemory) {
  char name[] = "sales";
  connection.database_name = name;
  // With a database name and a UID both present, each handler has a text to return, so a null
  // result can come only from the node that was not allocated.
  parse_connection_string(&connection.connect_attributes, memory, "UID=u", SQL_NTS, 0);
  for (Handler h : {func_database, func_user}) {
    // Reset for each handler, so the report checked below cannot be one left by the handler before
    // it.
    ClearErrorHeader(header);
    ctx.return_code = 0;
    EXPECT_EQ(call_without_memory(h, {}), nullptr);
    expect_no_memory_report();
  }
}

}  // namespace
