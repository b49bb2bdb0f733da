// A statement ready for scalar-function calls, with the argument values and
// the guarded calls the function suites share.
//
//   class MyFunctions : public qntest::FunctionFixture {};
//   TEST_F(MyFunctions, ModByZero) {
//     expect_error(func_mod, {num(7), num(0)}, "22012", "Division by zero");
//     EXPECT_EQ(call_int(func_mod, {num(7), num(3)}), 1);
//   }
//
// Argument values are nodes on memory (released with it); text() points at
// the caller's text, which must outlive the value.
#ifndef QN_TESTS_FUNCTIONS_FUNCTIONS_FIXTURE_H
#define QN_TESTS_FUNCTIONS_FUNCTIONS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "internal/memory_impl.h"
#include "qnsupp/functions.h"
#include "support/exec_fixture.h"
#include "support/failalloc.h"

namespace qntest {

class FunctionFixture : public ExecFixture {
 protected:
  using Handler = qn_function_handler;

  // A value node of the given type, all else zero.
  Value *make(int32_t type) {
    Value *v = static_cast<Value *>(newNode(sizeof(Value), NODE_VALUE, memory));
    EXPECT_NE(v, nullptr);
    v->value_type = type;
    return v;
  }
  Value *num(int32_t n) {
    Value *v = make(VT_INTEGER);
    v->data.int_value = n;
    return v;
  }
  Value *dbl(double x) {
    Value *v = make(VT_DOUBLE);
    v->data.double_value = x;
    return v;
  }
  Value *big(int64_t n) {
    Value *v = make(VT_BIGINT);
    v->data.bigint_value = n;
    return v;
  }
  Value *text(const char *s) {
    Value *v = make(VT_CHAR);
    v->data.string_value = const_cast<char *>(s);
    v->length = static_cast<int32_t>(std::strlen(s));
    return v;
  }
  Value *null_of(int32_t type) {
    Value *v = make(type);
    v->null_indicator = SQL_NULL_DATA;
    return v;
  }

  // Calls h on args (info as its descriptor) with the recovery point set.
  // With jumped, *jumped tells whether the error exit was taken; without,
  // taking it fails the test.
  Value *call(Handler h, std::vector<Value *> args, const FunctionInfo *info,
              int *jumped = nullptr) {
    args_ = std::move(args);
    Value *volatile out = nullptr;
    const int rc = run_guarded(
        [&] { out = h(&ctx, static_cast<int32_t>(args_.size()), args_.data(), 0, nullptr, info); });
    if (jumped) {
      *jumped = rc;
    } else {
      EXPECT_EQ(rc, 0) << "unexpected error " << last_sqlstate() << " " << last_message();
    }
    return out;
  }
  Value *call(Handler h, std::vector<Value *> args, int *jumped = nullptr) {
    return call(h, std::move(args), nullptr, jumped);
  }

  // Calls h with the node caches drained and the first system allocation
  // failing, so that not even the result node can be had.
  Value *call_without_memory(Handler h, std::vector<Value *> args) {
    qn::mem_cache_drain();
    FailAllocAt fail(1);
    return call(h, std::move(args));
  }

  // Checks what a handler leaves when its result node could not be had:
  // one HY001 record on the statement, whole though no memory was left,
  // and both return codes SQL_ERROR.
  void expect_no_memory_report() {
    ASSERT_EQ(header->record_count, 1);
    DiagSeen d = record(1);
    EXPECT_EQ(d.sqlstate, "HY001");
    EXPECT_EQ(d.message, "[" QN_DIAG_DEFAULT_ORIGIN "]Memory allocation error");
    EXPECT_EQ(d.subclass_origin, "ODBC3.0");
    EXPECT_EQ(header->return_code, SQL_ERROR);
    EXPECT_EQ(ctx.return_code, SQL_ERROR);
  }

  // The result of h(args), which must be a non-NULL double.
  double call_double(Handler h, std::vector<Value *> args) {
    Value *r = call(h, std::move(args));
    if (!r) {
      ADD_FAILURE() << "no result";
      return std::numeric_limits<double>::quiet_NaN();
    }
    EXPECT_EQ(r->value_type, VT_DOUBLE);
    EXPECT_EQ(r->null_indicator, 0);
    return r->data.double_value;
  }

  // The result of h(args), which must be a non-NULL integer.
  int32_t call_int(Handler h, std::vector<Value *> args) {
    Value *r = call(h, std::move(args));
    if (!r) {
      ADD_FAILURE() << "no result";
      return INT32_MIN;
    }
    EXPECT_EQ(r->value_type, VT_INTEGER);
    EXPECT_EQ(r->null_indicator, 0);
    return r->data.int_value;
  }

  // Expects h(args) to take the error exit, posting one more record with
  // sqlstate and a message that contains message, and to leave the
  // context's return code SQL_ERROR.
  void expect_error(Handler h, std::vector<Value *> args, const char *sqlstate, const char *message,
                    const FunctionInfo *info = nullptr) {
    const int before = header->record_count;
    int jumped = 0;
    call(h, std::move(args), info, &jumped);
    EXPECT_EQ(jumped, -1);
    EXPECT_EQ(header->record_count, before + 1);
    EXPECT_EQ(last_sqlstate(), sqlstate);
    EXPECT_NE(last_message().find(message), std::string::npos) << last_message();
    EXPECT_EQ(ctx.return_code, SQL_ERROR);
  }

 private:
  std::vector<Value *> args_;
};

}  // namespace qntest

#endif
