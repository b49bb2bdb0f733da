// Layouts that cross the C interface: the value node field by field, its
// payloads as the ODBC structures, and the node slot views.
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

// The value node: its fields in their specified order, naturally aligned.
static_assert(offsetof(Value, kind) == 0);
static_assert(offsetof(Value, value_type) == 4);
static_assert(offsetof(Value, length) == 8);
static_assert(offsetof(Value, data_size) == 12);
static_assert(offsetof(Value, no_share) == 16);
static_assert(offsetof(Value, precision) == 20);
static_assert(offsetof(Value, scale) == 24);
static_assert(offsetof(Value, leading_precision) == 28);
static_assert(offsetof(Value, seconds_precision) == 32);
static_assert(offsetof(Value, null_indicator) == 36);
static_assert(offsetof(Value, long_buffer) == 40);
static_assert(offsetof(Value, share_count) == 48);
static_assert(offsetof(Value, memory) == 56);
static_assert(offsetof(Value, reserved) == 64);
static_assert(offsetof(Value, inline_data) == 80);
static_assert(offsetof(Value, data) == 88);
static_assert(sizeof(Value) == 120);
static_assert(std::is_standard_layout_v<Value> && std::is_trivially_copyable_v<Value>);

// Slot rule: field n of a kind at n pointer widths (the header itself checks
// every named struct; these spot-check the widest and a few mixed kinds).
static_assert(offsetof(node_column_name, outer_join_kind) == 18 * sizeof(void *));
static_assert(sizeof(node_column_name) == NODE_MAX_SLOTS * sizeof(void *));
static_assert(offsetof(node_expression, pass_through) == 8 * sizeof(void *));
static_assert(offsetof(node_identifier, text) == sizeof(void *));
static_assert(offsetof(node_in_predicate, values) == 6 * sizeof(void *));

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
