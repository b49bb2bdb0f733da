// Value nodes for the back ends' tests, made from one memory handle as the
// ODBC layer makes them: a fixture derives from ValueNodes, sets memory, and
// writes env.integer(1), env.text("a"), env.null() ... for parameters.
#ifndef QN_TESTS_DRIVER_VALUE_NODES_H
#define QN_TESTS_DRIVER_VALUE_NODES_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

extern "C" {
#include "backend.h"
}

namespace qntest {

class ValueNodes {
 public:
  mem_handle *memory = nullptr;  // where every value is made; the fixture owns it

  Value *make(int32_t type, int32_t room = 0) { return qn_new_value(memory, type, room); }
  Value *integer(int32_t i) {
    Value *v = make(VT_INTEGER);
    v->data.int_value = i;
    return v;
  }
  Value *bigint(int64_t i) {
    Value *v = make(VT_BIGINT);
    v->data.bigint_value = i;
    return v;
  }
  Value *dbl(double d) {
    Value *v = make(VT_DOUBLE);
    v->data.double_value = d;
    return v;
  }
  Value *text(const std::string &t) {
    Value *v = make(VT_CHAR, (int32_t)t.size() + 1);
    memcpy(v->data.string_value, t.data(), t.size());
    v->data.string_value[t.size()] = '\0';
    v->length = (int32_t)t.size();
    return v;
  }
  Value *bytes(const std::string &b) {
    Value *v = make(VT_BINARY, (int32_t)b.size() + 1);
    memcpy(v->data.string_value, b.data(), b.size());
    v->length = v->data_size = (int32_t)b.size();
    return v;
  }
  Value *numeric(const char *t, int precision, int scale) {
    Value *v = make(VT_NUMERIC);
    EXPECT_EQ(create_numeric(t, &v->data.numeric_value, precision, scale), 0) << t;
    v->precision = precision;
    v->scale = scale;
    return v;
  }
  Value *null() {
    Value *v = make(VT_NULL);
    v->null_indicator = SQL_NULL_DATA;
    return v;
  }
  Value *long_value(const std::string &data, int binary) {
    Value *v = make(binary ? VT_LONG_BINARY : VT_LONG_CHAR);
    v->long_buffer =
        allocate_long_buffer(memory, 0, 0, nullptr, binary ? SQL_LONGVARBINARY : SQL_LONGVARCHAR);
    EXPECT_NE(v->long_buffer, nullptr);
    EXPECT_EQ(append_to_long_buffer(v->long_buffer, data.data(), (int32_t)data.size()), QN_OK);
    return v;
  }
};

}  // namespace qntest

#endif
