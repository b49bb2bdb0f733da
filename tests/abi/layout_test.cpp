// Layouts that cross the C interface: the value node's payloads as the ODBC
// structures, and the named node structs read through the slot view.
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

#include "qnsupp/nodes.h"

namespace {

using Data = decltype(Value::data);
static_assert(std::is_same_v<decltype(Data::date_value), SQL_DATE_STRUCT>);
static_assert(std::is_same_v<decltype(Data::time_value), SQL_TIME_STRUCT>);
static_assert(std::is_same_v<decltype(Data::timestamp_value), SQL_TIMESTAMP_STRUCT>);
static_assert(std::is_same_v<decltype(Data::numeric_value), SQL_NUMERIC_STRUCT>);
static_assert(std::is_same_v<decltype(Data::interval_value), SQL_INTERVAL_STRUCT>);
static_assert(sizeof(SQL_DATE_STRUCT) == 6 && sizeof(SQL_TIME_STRUCT) == 6);
static_assert(sizeof(SQL_TIMESTAMP_STRUCT) == 16 && sizeof(SQL_NUMERIC_STRUCT) == 19);
static_assert(sizeof(SQL_INTERVAL_STRUCT) == 28);
static_assert(sizeof(Data) == 32 && alignof(Data) == 8);

// The value node's offsets and size are asserted where it is declared
// (qnsupp/nodes.h), so every driver's build checks them too.
static_assert(std::is_standard_layout_v<Value> && std::is_trivially_copyable_v<Value>);

// The slot rule of every named struct is asserted in qnsupp/nodes.h, from
// the catalogue the structs are built from.

TEST(Layout, NamedStructsAndSlotViewAgree) {
  node_expression e = {};
  e.kind = NODE_EXPRESSION;
  e.expression_class = 4;
  e.op = QN_OP_TIMES;
  e.pass_through = 1;
  const auto *view = reinterpret_cast<const node_slots *>(&e);
  EXPECT_EQ(view->slot[0].kind, NODE_EXPRESSION);
  EXPECT_EQ(view->slot[1].code, 4);
  EXPECT_EQ(view->slot[2].code, QN_OP_TIMES);
  EXPECT_EQ(view->slot[8].code, 1);

  Value v = {};
  v.data.numeric_value.precision = 38;
  v.data.numeric_value.val[15] = 0x7F;
  EXPECT_EQ(reinterpret_cast<unsigned char *>(&v)[88], 38);
  EXPECT_EQ(reinterpret_cast<unsigned char *>(&v)[88 + 3 + 15], 0x7F);
}

}  // namespace
